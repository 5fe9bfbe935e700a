// `kivi auth` as a user runs it: on a terminal answering its questions, and
// with options only. The service double stands in for the service.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_summaries.hpp"
#include "support/file_facts.hpp"
#include "support/kivi_runner.hpp"
#include "support/pty_driver.hpp"
#include "support/service_double.hpp"

namespace e2e_auth_test {

namespace {

namespace stdfs = std::filesystem;
using kivi_test::auth_summary;
using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::RunResult;
using kivi_test::ServiceDouble;
using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

constexpr const char* kValidate = "/api/v1/api_keys/validate";
constexpr const char* kDefaultUrl = "https://api.kivai.cloud";
constexpr const char* kLocalUrl = "http://localhost:3001";

using test_support::mode_of;

// Fixture for the auth tests. Each test gets a freshly started service double and its own
// KiviRunner, which has its own home and project folders, so saved credentials and recorded
// requests never carry over from one test to the next.
class AuthCommand : public testing::Test {
protected:
    // If the double fails to start, the ASSERT ends SetUp here, before server_ and url_ are set.
    void SetUp() override {
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        // url_ is the double's base address. Tests pass it as --host or save it in the file, so
        // kivi's validation requests land on the double.
        url_ = server_->base_url();
    }

    stdfs::path folder() const { return runner_.home() / ".kivi"; }
    stdfs::path file() const { return folder() / "credentials.yml"; }
    // Writes the credentials file in exactly the shape kivi writes it, without running kivi, so a
    // test starts from a known saved state. A folder this creates gets write_file's default mode,
    // 0755.
    void save(const std::string& url, const std::string& key) const {
        runner_.write_file(file(), "url: " + url + "\napi_key: " + key + "\n");
    }
    std::string saved() const { return runner_.read_file(file()); }
    // Makes every validation request succeed. Tests that expect a refusal or a failure register
    // their own reply for kValidate instead.
    void accept_keys() const { server_->answer(kValidate, Reply::json(200, R"({"valid":true})")); }
    // The file as kivi writes it, private. A folder kivi made is private
    // too; one that was there keeps its permissions (0755 from write_file).
    void expect_saved(const std::string& url, const std::string& key, unsigned folder_mode = 0755) const {
        // Checks three things separately: the exact text, the owner-only file mode, and the folder
        // mode. The folder is 0700 when kivi created it and 0755 when an earlier save() created
        // it.
        EXPECT_EQ(saved(), "url: " + url + "\napi_key: " + key + "\n");
        EXPECT_EQ(mode_of(file()), 0600u);
        EXPECT_EQ(mode_of(folder()), folder_mode);
    }
    // Returns the body of every recorded request, in order of arrival. A test that served only the
    // validation path gets one JSON key object per request, such as {"api_key":"k"}.
    std::vector<std::string> validated_keys() const {
        std::vector<std::string> bodies;
        for (const auto& request : server_->requests()) bodies.push_back(request.body);
        return bodies;
    }

    // kivi auth on a pseudo-terminal: questions and standard error on the
    // screen, standard output in a file.
    std::unique_ptr<PtyProcess> on_terminal(std::vector<std::string> args = {}) const {
        PtyOptions options;
        options.argv = {KIVI_BINARY, "auth"};
        // Extra arguments go after "auth", so on_terminal({"--host", url_}) runs kivi auth --host
        // followed by the double's address.
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        // Starts from the runner's environment, so the terminal run sees the same home folder and
        // therefore the same credentials file as save() and saved().
        auto env = runner_.environment();
        env["TERM"] = "xterm";
        options.env = env;
        options.cwd = runner_.project();
        // Standard output goes to a file kept apart from the screen. Tests can then compare the
        // summary exactly while the screen holds only questions and errors.
        options.stdout_file = runner_.project() / "stdout.txt";
        return std::make_unique<PtyProcess>(options);
    }
    // Returns -1 when wait_exit gives nothing or the process did not exit normally. The case where
    // wait_exit gives nothing is also recorded as a failure, together with the screen text.
    static int exit_code(PtyProcess& pty) {
        const auto status = pty.wait_exit();
        EXPECT_TRUE(status.has_value()) << pty.text();
        return status && status->exited ? status->code : -1;
    }

    KiviRunner runner_;
    std::unique_ptr<ServiceDouble> server_;
    std::string url_;
};

// ---- clearing ----

TEST_F(AuthCommand, ClearDeletesTheFileAndIgnoresEverythingElse) {
    // --clear wins over every other option. The file is deleted, the folder is kept, and the
    // double never receives a request.
    save(url_, "old-key");
    const RunResult result = runner_.run({"auth", "--clear", "--host", url_, "--api-key", "new", "--local"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Saved credentials cleared successfully.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(stdfs::exists(file()));
    EXPECT_TRUE(stdfs::is_directory(folder()));
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(AuthCommand, ClearWithoutAFileStillSucceeds) {
    // With nothing saved, clearing still reports success and does not create the folder.
    const RunResult result = runner_.run({"auth", "--clear"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Saved credentials cleared successfully.\n");
    EXPECT_FALSE(stdfs::exists(folder()));
}

TEST_F(AuthCommand, ClearThatCannotDeleteFailsWithTheFileError) {
    // A folder where the file should be cannot be deleted as a file.
    stdfs::create_directories(file());
    // Deleting a directory as a file fails. The status is 1, stdout stays empty, and the error
    // names the credentials file path.
    const RunResult result = runner_.run({"auth", "--clear"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "写入文件失败: " + file().string() + "\n");
}

// ---- on the terminal ----

TEST_F(AuthCommand, FirstSetupAsksForTheAddressAndTheKey) {
    // A first setup with no saved file asks for the address, offering the default in brackets. The
    // key question then shows Not Set and a hint built from the typed address plus
    // /app/settings/api-keys.
    accept_keys();
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen(std::string("? 输入您的 KivAI API 的 URL [") + kDefaultUrl + "]"));
    ASSERT_TRUE(pty->wait_for_screen("按 Enter 使用显示的默认/当前 URL"));
    pty->type(url_);
    pty->press(PtyKey::Enter);
    ASSERT_TRUE(pty->wait_for_screen("? 输入 API 密钥 (当前: [Not Set]):"));
    ASSERT_TRUE(
        pty->wait_for_screen("您的 API 密钥可以在 " + url_ + "/app/settings/api-keys 找到。留空以保持当前密钥。"));
    pty->type("sk-0123456789");
    pty->press(PtyKey::Enter);
    EXPECT_EQ(exit_code(*pty), 0);

    // Once answered, each question line keeps only its answer. The 13-character key sk-0123456789
    // is shown as 13 asterisks.
    EXPECT_EQ(pty->screen().text(),
              "? 输入您的 KivAI API 的 URL " + url_ + "\n? 输入 API 密钥 (当前: [Not Set]): *************");
    // The summary masks the key as four asterisks followed by its last six characters:
    // sk-0123456789 becomes ****456789.
    EXPECT_EQ(pty->stdout_text(), auth_summary(url_, "****456789") + "\n凭据保存成功!\n");
    EXPECT_EQ(validated_keys(), std::vector<std::string>{R"({"api_key":"sk-0123456789"})"});
    // The folder is 0700 because kivi created it in this run.
    expect_saved(url_, "sk-0123456789", 0700);
}

// Enter at the address question keeps the default address. An empty key then fails with status 1
// and an error naming that default host. Nothing is validated, and no folder is made.
TEST_F(AuthCommand, EmptyKeyAnswerFailsWithTheHostUsed) {
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen("输入您的 KivAI API 的 URL"));
    pty->press(PtyKey::Enter);  // keeps the default address
    ASSERT_TRUE(pty->wait_for_screen("(当前: [Not Set]):"));
    ASSERT_TRUE(pty->wait_for_screen(std::string("您的 API 密钥可以在 ") + kDefaultUrl + "/app/settings/api-keys"));
    pty->press(PtyKey::Enter);
    EXPECT_EQ(exit_code(*pty), 1);
    // clang-format off
    EXPECT_EQ(pty->screen().text(), std::string("? 输入您的 KivAI API 的 URL ") + kDefaultUrl +
                                         "\n? 输入 API 密钥 (当前: [Not Set]):\n在凭据输入过程中失败。\n"
                                         "用于配置的主机: " + kDefaultUrl + "\n需要 API 密钥");
    // clang-format on
    EXPECT_EQ(pty->stdout_text(), "");
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(stdfs::exists(folder()));
}

// With a saved address that is not the default, kivi asks only whether to overwrite. Enter at the
// key question keeps the saved key, and that key is still validated. The preview shows its first
// four characters plus "...", and the summary shows its last six, both counted in characters
// rather than bytes.
TEST_F(AuthCommand, OverwriteAnsweredYesKeepsTheSavedKeyOnEnter) {
    accept_keys();
    // A saved address of one's own: no address question. A non-ASCII key is
    // previewed and masked by characters.
    save(url_, "密钥一二三四五六七");
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen("? 发现已存在的凭据。您要覆盖它们吗? (y/N)"));
    ASSERT_TRUE(pty->wait_for_screen("选择 'y' 继续配置凭据，或 'n' 取消。"));
    pty->type("y");
    pty->press(PtyKey::Enter);
    ASSERT_TRUE(pty->wait_for_screen("? 输入 API 密钥 (当前: 密钥一二...):"));
    ASSERT_TRUE(pty->wait_for_screen("您的 API 密钥可以在 " + url_ + "/app/settings/api-keys 找到。"));
    pty->press(PtyKey::Enter);
    EXPECT_EQ(exit_code(*pty), 0);

    EXPECT_EQ(pty->screen().text(), "? 发现已存在的凭据。您要覆盖它们吗? Yes\n? 输入 API 密钥 (当前: 密钥一二...):");
    EXPECT_EQ(pty->stdout_text(), auth_summary(url_, "****二三四五六七") + "\n凭据保存成功!\n");
    EXPECT_EQ(validated_keys(), std::vector<std::string>{R"({"api_key":"密钥一二三四五六七"})"});
    expect_saved(url_, "密钥一二三四五六七");
}

// "yes" is accepted as well as "y". The preview of old-key-000000 is old-..., and typing four CJK
// characters shows four asterisks, one per character.
TEST_F(AuthCommand, TypedKeyIsMaskedByCharacters) {
    accept_keys();
    save(url_, "old-key-000000");
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen("您要覆盖它们吗?"));
    pty->type("yes");
    pty->press(PtyKey::Enter);
    ASSERT_TRUE(pty->wait_for_screen("(当前: old-...):"));
    pty->type("新的密钥");
    ASSERT_TRUE(pty->wait_for_screen("(当前: old-...): ****"));
    pty->press(PtyKey::Enter);
    EXPECT_EQ(exit_code(*pty), 0);
    EXPECT_EQ(pty->stdout_text(), auth_summary(url_, "****新的密钥") + "\n凭据保存成功!\n");
    expect_saved(url_, "新的密钥");
}

// A saved address equal to the default counts as no address of one's own. After "y" the address
// question comes back, and the new address is saved together with the kept key.
TEST_F(AuthCommand, SavedDefaultAddressIsAskedAgain) {
    accept_keys();
    save(kDefaultUrl, "saved-key-123456");
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen("您要覆盖它们吗?"));
    pty->type("y");
    pty->press(PtyKey::Enter);
    ASSERT_TRUE(pty->wait_for_screen(std::string("输入您的 KivAI API 的 URL [") + kDefaultUrl + "]"));
    pty->type(url_);
    pty->press(PtyKey::Enter);
    ASSERT_TRUE(pty->wait_for_screen("(当前: save...):"));
    pty->press(PtyKey::Enter);
    EXPECT_EQ(exit_code(*pty), 0);
    expect_saved(url_, "saved-key-123456");
}

struct CancelCase {
    const char* name;
    std::string typed;
};

// A typed "n" and a bare Enter (the N default) both cancel with status 0 and leave the file as it
// was. No validation request is sent in either run.
TEST_F(AuthCommand, OverwriteAnsweredNoCancels) {
    for (const CancelCase& c : {CancelCase{"typed no", "n"}, CancelCase{"default", ""}}) {
        save(url_, "old-key");
        auto pty = on_terminal();
        ASSERT_TRUE(pty->wait_for_screen("您要覆盖它们吗? (y/N)")) << c.name;
        pty->type(c.typed);
        pty->press(PtyKey::Enter);
        EXPECT_EQ(exit_code(*pty), 0) << c.name;
        EXPECT_EQ(pty->screen().text(), "? 发现已存在的凭据。您要覆盖它们吗? No") << c.name;
        EXPECT_EQ(pty->stdout_text(), "认证已取消。\n") << c.name;
        EXPECT_EQ(saved(), "url: " + url_ + "\napi_key: old-key\n") << c.name;
    }
    EXPECT_TRUE(server_->requests().empty());
}

// Escape ends with status 1 and an input error. Unlike a failure at the key question, no "failed
// during credential input" or host lines are printed. The saved file stays as it was.
TEST_F(AuthCommand, EscapeAtTheOverwriteQuestionFailsWithoutTheInputLines) {
    save(url_, "old-key");
    auto pty = on_terminal();
    ASSERT_TRUE(pty->wait_for_screen("您要覆盖它们吗?"));
    pty->press(PtyKey::Escape);
    EXPECT_EQ(exit_code(*pty), 1);
    EXPECT_EQ(pty->screen().text(),
              "? 发现已存在的凭据。您要覆盖它们吗? <canceled>\n获取用户输入失败: Operation was canceled by the user");
    EXPECT_EQ(saved(), "url: " + url_ + "\napi_key: old-key\n");
}

// With --host given there is no overwrite question, so the key question comes first. Ctrl-C there
// fails with status 1 and an error that names the host given, and no folder is created.
TEST_F(AuthCommand, InterruptAtTheKeyQuestionNamesTheHost) {
    auto pty = on_terminal({"--host", url_});
    ASSERT_TRUE(pty->wait_for_screen("(当前: [Not Set]):"));
    pty->press(PtyKey::CtrlC);
    EXPECT_EQ(exit_code(*pty), 1);
    // clang-format off
    EXPECT_EQ(pty->screen().text(), "? 输入 API 密钥 (当前: [Not Set]): <interrupted>\n在凭据输入过程中失败。\n"
                                    "用于配置的主机: " + url_ + "\n获取用户输入失败: Operation was interrupted by the user");
    // clang-format on
    EXPECT_FALSE(stdfs::exists(folder()));
}

// ---- with options only ----

TEST_F(AuthCommand, WithoutATerminalTheFirstQuestionFails) {
    // Runs without a terminal fail at the first question. Because no address was given, the error
    // names the default host.
    const RunResult result = runner_.run({"auth"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("在凭据输入过程中失败。\n用于配置的主机: ") + kDefaultUrl +
                              "\n获取用户输入失败: The input device is not a TTY\n");
}

// With both --host and --api-key given, no question is asked, not even whether to overwrite. The
// old file is replaced and stays 0600.
TEST_F(AuthCommand, HostAndKeyOverwriteWithoutAnyQuestion) {
    accept_keys();
    save("http://old.test", "old-key");
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "new-key-abcdef"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, auth_summary(url_, "****abcdef") + "\n凭据保存成功!\n");
    EXPECT_EQ(validated_keys(), std::vector<std::string>{R"({"api_key":"new-key-abcdef"})"});
    EXPECT_EQ(saved(), "url: " + url_ + "\napi_key: new-key-abcdef\n");
    EXPECT_EQ(mode_of(file()), 0600u);
}

// KIVI_HOST and KIVI_API_KEY act as the two options, while KIV_HOST is not read at all. The
// summary shows ****nv-key, the last six characters of env-key.
TEST_F(AuthCommand, HostAndKeyFromTheEnvironmentCountAsGiven) {
    accept_keys();
    save("http://old.test", "old-key");
    runner_.set_env("KIVI_HOST", url_);
    runner_.set_env("KIVI_API_KEY", "env-key");
    runner_.set_env("KIV_HOST", "http://ignored.test");
    const RunResult result = runner_.run({"auth"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, auth_summary(url_, "****nv-key") + "\n凭据保存成功!\n");
    EXPECT_EQ(saved(), "url: " + url_ + "\napi_key: env-key\n");
}

// A key alone is not enough: with a saved file, the overwrite question is still asked. Without a
// terminal it fails before any host line is printed, and the file is kept.
TEST_F(AuthCommand, KeyWithoutAnAddressStillAsksToOverwrite) {
    save(url_, "old-key");
    const RunResult result = runner_.run({"auth", "--api-key", "new"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "获取用户输入失败: The input device is not a TTY\n");
    EXPECT_EQ(saved(), "url: " + url_ + "\napi_key: old-key\n");
}

// --no-save still validates the key and prints the summary with a note, but the file keeps its old
// contents.
TEST_F(AuthCommand, NoSaveLeavesTheFileAsItWas) {
    accept_keys();
    save("http://old.test", "old-key");
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "other-key", "--no-save"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, auth_summary(url_, "****er-key") + "\n注意: 凭据未保存，因为使用了 --no-save 标志\n");
    EXPECT_EQ(saved(), "url: http://old.test\napi_key: old-key\n");
}

TEST_F(AuthCommand, EmptyKeyOptionIsMissingApiKey) {
    // An empty --api-key counts as a missing key. The run fails before any request is sent.
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", ""});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "在凭据输入过程中失败。\n用于配置的主机: " + url_ + "\n需要 API 密钥\n");
    EXPECT_TRUE(server_->requests().empty());
}

// A {"valid":false} answer ends with status 1 and two blank lines on stdout. Standard error gives
// the reason, then the host, then the reason again. The saved file is not touched.
TEST_F(AuthCommand, RefusedKeyIsReportedAndNothingSaved) {
    server_->answer(kValidate, Reply::json(200, R"({"valid":false})"));
    save("http://old.test", "old-key");
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "bad"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\n\n");
    EXPECT_EQ(result.err, "认证失败: API 密钥无效\n尝试连接到主机: " + url_ + "\nAPI 密钥无效\n");
    EXPECT_EQ(saved(), "url: http://old.test\napi_key: old-key\n");
}

TEST_F(AuthCommand, FailedValidationPrintsTheReasonAndTheHost) {
    // The error for a non-success reply quotes both the status line and the body of the reply.
    server_->answer(kValidate, Reply::text(500, "boom", "text/plain"));
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "k"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\n\n");
    const std::string reason =
        "验证凭据失败: Failed to validate API key. Status: 500 Internal Server Error, Response: boom";
    EXPECT_EQ(result.err, "认证失败: " + reason + "\n尝试连接到主机: " + url_ + "\n" + reason + "\n");
    EXPECT_FALSE(stdfs::exists(folder()));
}

TEST_F(AuthCommand, ControlCharactersOfTheAnswerAreShownEscaped) {
    // An answer that would set the window title, clear the screen and
    // overwrite the line with a fake success, were it printed as it is.
    server_->answer(kValidate, Reply::text(401, "\x1b]0;owned\x07\x1b[2J\x1b[Hdenied\r\x1b[32m✅ credentials saved OK",
                                           "text/plain"));
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "k"});
    EXPECT_EQ(result.status, 1);
    const std::string reason =
        "验证凭据失败: Failed to validate API key. Status: 401 Unauthorized, Response: "
        "\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\u{1b}[Hdenied\\u{d}\\u{1b}[32m✅ credentials saved OK";
    EXPECT_EQ(result.err, "认证失败: " + reason + "\n尝试连接到主机: " + url_ + "\n" + reason + "\n");
}

TEST_F(AuthCommand, AnEchoedKeyIsMaskedInEveryForm) {
    // A quote, a backslash and characters beyond ASCII: each escaped form is
    // met. The mark must not show, whatever piece of the key comes back.
    const std::string key = "Zq9k\xC3\xA9y-\"\\\xF0\x9F\x98\x80Zq9";
    const std::string start =
        "认证失败: 验证凭据失败: Failed to validate API key. Status: 422 Unprocessable Entity, Response: ";
    // Each echo shape sends the key back in a different form. Because "Zq9" sits at both the start
    // and the end of the key, finding it anywhere in the output means some piece of the key went
    // unmasked.
    for (const Reply::Echo shape : {Reply::Echo::raw, Reply::Echo::json_string, Reply::Echo::validation}) {
        SCOPED_TRACE(testing::PrintToString(shape));
        server_->answer(kValidate,
                        [shape](const kivi_test::RecordedRequest& request) { return Reply::echo(request, shape); });
        const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", key});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\n\n");
        EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
        EXPECT_NE(result.err.find("********"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Zq9"), std::string::npos) << result.err;
    }
    // One request per shape, three shapes, three requests in all.
    EXPECT_EQ(server_->requests().size(), 3u);
    EXPECT_FALSE(stdfs::exists(folder()));
}

TEST_F(AuthCommand, AnEchoedKeyIsMaskedUnderALatin1LabelAndPathEscaped) {
    struct Case {
        const char* name;
        std::string key;
        Reply reply;
    };
    // Masking also catches the key as its UTF-8 bytes would read under a latin-1 charset label,
    // and the key percent-escaped with / as %2F. Both cases lead to the same masked reason.
    const std::vector<Case> cases = {
        // Decoded by the label, the key's UTF-8 would read "pÃ¤sswÃ¶rd1".
        {"UTF-8 under a latin-1 label", "p\xC3\xA4ssw\xC3\xB6rd1",
         Reply::text(401, "key p\xC3\xA4ssw\xC3\xB6rd1 refused", "text/plain; charset=iso-8859-1")},
        // As a path escapes it: "/" escaped, "+" left as it is.
        {"%-escaped with + as it is",
         "Zm9v+YmFy/YmF6==", Reply::text(401, "key Zm9v+YmFy%2FYmF6== refused", "text/plain")},
    };
    const std::string reason =
        "验证凭据失败: Failed to validate API key. Status: 401 Unauthorized, Response: key ******** refused";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->answer(kValidate, c.reply);
        const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", c.key});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\n\n");
        EXPECT_EQ(result.err, "认证失败: " + reason + "\n尝试连接到主机: " + url_ + "\n" + reason + "\n");
    }
    EXPECT_FALSE(stdfs::exists(folder()));
}

TEST_F(AuthCommand, RedirectsAreFollowedWithinTheServiceOnly) {
    auto other = ServiceDouble::start();
    ASSERT_TRUE(other) << other.error().outermost();
    (*other)->answer("/moved", Reply::json(200, R"({"valid":true})"));
    server_->answer("/moved", Reply::json(200, R"({"valid":true})"));
    struct Case {
        const char* name;
        std::string location;
        bool followed;
    };
    // A 307 redirect is followed only to the same service. Naming the same port through the
    // localhost host name counts as another origin, and so does the other double's port.
    const std::vector<Case> cases = {
        {"same service", "/moved", true},
        {"another host name", "http://localhost:" + std::to_string(server_->port()) + "/moved", false},
        {"another port", (*other)->base_url() + "/moved", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clear_requests();
        server_->answer(kValidate, Reply::redirect(c.location, 307));
        const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "key-abcdef", "--no-save"});
        if (c.followed) {
            EXPECT_EQ(result.status, 0) << result.err;
            const auto requests = server_->requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].path, "/moved");
            // The request after the redirect repeats the body at the new path.
            EXPECT_EQ(requests[1].body, R"({"api_key":"key-abcdef"})");
            continue;
        }
        const std::string reason =
            "验证凭据失败: Request failed: redirect to another origin refused for url (" + c.location + ")";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\n\n");
        EXPECT_EQ(result.err, "认证失败: " + reason + "\n尝试连接到主机: " + url_ + "\n" + reason + "\n");
        // A refused redirect leaves only the first request on the double.
        EXPECT_EQ(server_->requests().size(), 1u);
    }
    // The other double receives nothing, so a refused redirect is never sent to it.
    EXPECT_TRUE((*other)->requests().empty());
}

// A plain file where the folder should be makes the save fail after validation has passed. The
// summary is already on stdout, no success line follows it, and the error names the credentials
// file.
TEST_F(AuthCommand, SaveThatFailsReportsTheFile) {
    accept_keys();
    runner_.write_file(folder(), "a file where the folder should be");
    const RunResult result = runner_.run({"auth", "--host", url_, "--api-key", "k"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, auth_summary(url_, "****k"));
    EXPECT_EQ(result.err, "保存凭据失败: 写入文件失败: " + file().string() + "\n");
}

// Which address wins. The local and hosted addresses are reached through a
// proxy (the double), so nothing leaves this machine.
struct AddressCase {
    const char* name;
    std::vector<std::string> options;
    std::string expected_host;
    // Lets gtest print each case by its name in failure messages.
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class AddressChoice : public AuthCommand, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressChoice, LocalAndCloudWinOverHost) {
    const auto& c = GetParam();
    // Both proxy variables point at the double, so every request reaches it. A plain-HTTP request
    // made through a proxy carries the whole URL as its target, which is why answers are
    // registered under full URLs.
    runner_.set_env("http_proxy", url_);
    runner_.set_env("https_proxy", url_);
    // Through the proxy a plain-HTTP request names its whole URL.
    server_->answer(std::string(kLocalUrl) + kValidate, Reply::json(200, R"({"valid":true})"));
    server_->answer("http://direct.test" + std::string(kValidate), Reply::json(200, R"({"valid":true})"));
    std::vector<std::string> args = {"auth", "--api-key", "k"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = runner_.run(args);

    // When the hosted address wins, the request cannot succeed here. The error then shows which
    // address was chosen.
    if (c.expected_host.starts_with("https://")) {
        // The hosted service is not reachable from here: the failure names it.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "认证失败: 验证凭据失败: Request failed: error sending request for url (" +
                                  c.expected_host + kValidate + ")\n尝试连接到主机: " + c.expected_host + "\n" +
                                  "验证凭据失败: Request failed: error sending request for url (" + c.expected_host +
                                  kValidate + ")\n");
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, auth_summary(c.expected_host, "****k") + "\n凭据保存成功!\n");
        ASSERT_EQ(server_->requests().size(), 1u);
        // The recorded target shows which address won.
        EXPECT_EQ(server_->requests()[0].target, c.expected_host + kValidate);
        expect_saved(c.expected_host, "k", 0700);
    }
}

// --local wins over --host in either order, and --cloud wins over --host. --host alone is used as
// given. Test names come from each case's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressChoice,
    testing::Values(AddressCase{"LocalOverHost", {"--local", "--host", "http://direct.test"}, kLocalUrl},
                    AddressCase{"Local", {"--local"}, kLocalUrl},
                    AddressCase{"CloudOverHost", {"--host", "http://direct.test", "--cloud"}, kDefaultUrl},
                    AddressCase{"HostAlone", {"--host", "http://direct.test"}, "http://direct.test"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace e2e_auth_test
