/*
 * Tests the credentials file under a temporary HOME: its location, reading and YAML parse errors,
 * writing with private permissions, clearing, and key validation against a local service double.
 * The CredentialsFile fixture points HOME at a fresh tree and calls unset_network on the scoped
 * environment. It sets the umask to 022 for the test and restores the old value in TearDown.
 * Permission and file-size failures run through run_unprivileged, which returns a string
 * describing the outcome. ValidatedCredentials adds a started ServiceDouble whose base URL is
 * written into the file and whose recorded requests show what was sent.
 */
#include "utils/file/kivi_credentials.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/file_facts.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kivi_cli::error {
// Failures show the variant and its data.
void PrintTo(const KiviError& error, std::ostream* os) { *os << error.debug(); }
}  // namespace kivi_cli::error

namespace unit_utils_file_kivi_credentials_test {

namespace {

namespace stdfs = std::filesystem;
namespace creds = kivi_cli::utils::file::kivi_credentials;
using creds::KiviCredentials;
using kivi_cli::error::KiviError;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
using test_support::mode_of;

// Gives each test its own HOME inside a temporary tree, so real credentials are never touched.
class CredentialsFile : public testing::Test {
protected:
    // Fixing the umask makes the created modes independent of the test runner's umask. umask
    // returns the previous value, which TearDown puts back.
    void SetUp() override {
        old_umask_ = ::umask(022);
        env_.set("HOME", home_.string());
        env_.unset_network();
    }
    void TearDown() override { ::umask(old_umask_); }

    stdfs::path file() const { return home_ / ".kivi" / "credentials.yml"; }
    // Writes through the tree using a path relative to its root, which is the same file as file()
    // because home_ is the tree's home folder.
    void write(const std::string& text) const { tree_.file("home/.kivi/credentials.yml", text); }
    std::string content() const { return test_support::file_content(file()); }

    test_support::TempTree tree_;
    // Initialised from tree_, which works only because tree_ is declared first and so constructed
    // first.
    stdfs::path home_ = tree_.dir("home");
    kivi_test::ScopedEnv env_;
    mode_t old_umask_ = 022;
};

TEST_F(CredentialsFile, PathIsInTheHomeFolder) { EXPECT_EQ(creds::credentials_path(), file()); }

// The error carries the full path, and its display text is a fixed prefix followed by that path.
TEST_F(CredentialsFile, MissingFileIsFileNotFoundWithTheFullPath) {
    const auto read = creds::get_kivi_credentials();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), KiviError(KiviError::FileNotFound{file()}));
    EXPECT_EQ(read.error().display(), "文件未找到: " + file().string());
}

// Invalid UTF-8 content and a directory at the file's path both come back as FileNotFound, not as
// a parse error.
TEST_F(CredentialsFile, UnreadableTextIsFileNotFound) {
    write("url: \xFF\napi_key: k\n");
    EXPECT_EQ(creds::get_kivi_credentials().error(), KiviError(KiviError::FileNotFound{file()}));
    stdfs::remove(file());
    tree_.dir("home/.kivi/credentials.yml");
    EXPECT_EQ(creds::get_kivi_credentials().error(), KiviError(KiviError::FileNotFound{file()}));
}

// Parameter for ReadCredentials. An empty error means reading must succeed with these credentials;
// PrintTo shows the case by name in gtest output.
struct ReadCase {
    const char* name;
    std::string text;
    // The credentials read, or the ParseError text.
    KiviCredentials credentials;
    std::string error;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// Adds a parameter to the HOME fixture, so each case writes its text into a fresh file.
class ReadCredentials : public CredentialsFile, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCredentials, ReadsTheRecordOrNamesTheProblem) {
    const auto& c = GetParam();
    write(c.text);
    const auto read = creds::get_kivi_credentials();
    if (c.error.empty()) {
        ASSERT_TRUE(read) << read.error().display();
        EXPECT_EQ(*read, c.credentials);
    } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), KiviError(KiviError::ParseError{c.error}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCredentials,
    testing::Values(
        ReadCase{"Plain", "url: https://h.test\napi_key: abc\n", {"https://h.test", "abc"}, ""},
        ReadCase{"ExtraKeysSkipped", "extra: [1, {a: b}]\nurl: u\napi_key: k\nmore: ~\n", {"u", "k"}, ""},
        ReadCase{"NumbersReadAsText", "url: ''\napi_key: 0123\n", {"", "0123"}, ""},
        ReadCase{"AliasesFollowed", "url: &u https://h.test\napi_key: *u\n", {"https://h.test", "https://h.test"}, ""},
        ReadCase{"EmptyFile", "", {}, "missing field `url` at line 1 column 1"},
        ReadCase{"OnlyComments", "# nothing\n\n", {}, "missing field `url` at line 1 column 1"},
        ReadCase{"OnlyUrl", "url: u\n", {}, "missing field `api_key` at line 1 column 1"},
        ReadCase{"UrlTwice", "url: a\nurl: b\napi_key: k\n", {}, "duplicate field `url` at line 2 column 1"},
        ReadCase{
            "Sequence", "- url\n", {}, "invalid type: sequence, expected struct KiviCredentials at line 1 column 1"}),
    [](const auto& info) { return info.param.name; });

// A fresh set writes url then api_key, with the folder at 0700 and the file at 0600.
TEST_F(CredentialsFile, SetCreatesThePrivateFolderAndFile) {
    ASSERT_TRUE(creds::set_kivi_credentials("https://h.test", "key-1"));
    EXPECT_EQ(content(), "url: https://h.test\napi_key: key-1\n");
    EXPECT_EQ(mode_of(home_ / ".kivi"), 0700u);
    EXPECT_EQ(mode_of(file()), 0600u);
}

// Even a missing HOME folder is created, down to the file.
TEST_F(CredentialsFile, SetCreatesAMissingHomeFolderToo) {
    env_.set("HOME", (home_ / "not" / "there").string());
    ASSERT_TRUE(creds::set_kivi_credentials("u", "k"));
    EXPECT_EQ(mode_of(home_ / "not" / "there" / ".kivi" / "credentials.yml"), 0600u);
}

// The existing folder keeps 0755 while the file is reset to 0600. The whole file is rewritten, so
// the extra key is dropped.
TEST_F(CredentialsFile, SetLeavesAnExistingFolderAsItIsAndMakesTheFilePrivate) {
    write("url: old\napi_key: old\nextra: kept?\n");
    stdfs::permissions(home_ / ".kivi", stdfs::perms(0755));
    stdfs::permissions(file(), stdfs::perms(0644));
    ASSERT_TRUE(creds::set_kivi_credentials("new", "key"));
    EXPECT_EQ(content(), "url: new\napi_key: key\n");
    EXPECT_EQ(mode_of(home_ / ".kivi"), 0755u);
    EXPECT_EQ(mode_of(file()), 0600u);
}

// Plain YAML would read these values as other types or syntax (empty, a leading zero, true, null,
// ~, a float, a leading dash, a hash, non-ASCII text, surrounding spaces). Each must read back as
// the same string.
TEST_F(CredentialsFile, WrittenValuesReadBackAsTheSameStrings) {
    for (const auto& [url, key] : std::vector<std::pair<std::string, std::string>>{
             {"", "0123456789"}, {"true", "null"}, {"~", "1.5e3"}, {"- x", "#k: v"}, {"密钥", " spaced "}}) {
        ASSERT_TRUE(creds::set_kivi_credentials(url, key));
        const auto read = creds::get_kivi_credentials();
        ASSERT_TRUE(read) << read.error().display() << "\n" << content();
        EXPECT_EQ(*read, (KiviCredentials{url, key})) << content();
    }
}

// .kivi is a regular file, so the FileWriteError names the credentials file with the
// not-a-directory reason.
TEST_F(CredentialsFile, KiviFolderThatIsAFileFailsAtTheWrite) {
    tree_.file("home/.kivi", "not a folder");
    const auto written = creds::set_kivi_credentials("u", "k");
    ASSERT_FALSE(written);
    ASSERT_TRUE(written.error().is<KiviError::FileWriteError>());
    const auto& failure = std::get<KiviError::FileWriteError>(written.error().kind());
    EXPECT_EQ(failure.path, file());
    EXPECT_EQ(failure.error, "Not a directory (os error 20)");
}

TEST_F(CredentialsFile, FolderThatCannotBeCreatedIsAWriteErrorOnTheFolder) {
    tree_.file("home/blocker", "");
    env_.set("HOME", (home_ / "blocker" / "inside").string());
    const auto written = creds::set_kivi_credentials("u", "k");
    ASSERT_FALSE(written);
    const auto& failure = std::get<KiviError::FileWriteError>(written.error().kind());
    EXPECT_EQ(failure.path, home_ / "blocker" / "inside" / ".kivi");
    EXPECT_EQ(failure.error, "Not a directory (os error 20)");
}

// Everything is opened to all users so the unprivileged child could write, and the file-size limit
// then makes the write fail part way. The old content must remain, and no other file may be left
// in the folder.
TEST_F(CredentialsFile, FailedWriteKeepsThePreviousFile) {
    write("url: old\napi_key: old-key\n");
    stdfs::permissions(home_, stdfs::perms(0777));
    stdfs::permissions(home_ / ".kivi", stdfs::perms(0777));
    stdfs::permissions(file(), stdfs::perms(0666));
    // A file-size limit makes the write fail part way, in a child process.
    const auto seen = test_support::run_unprivileged([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are 4 bytes. With SIGXFSZ ignored, exceeding the limit makes the
        // write fail with an error instead of ending the child.
        const rlimit limit{4, 4};
        // If the limit cannot be set, this string makes the comparison below fail rather than
        // pass.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const auto written = creds::set_kivi_credentials("https://new.test", "new-key");
        if (written) return std::string("written");
        const auto& failure = std::get<KiviError::FileWriteError>(written.error().kind());
        return written.error().display() + " / " + failure.error;
    });
    EXPECT_EQ(seen, "写入文件失败: " + file().string() + " / File too large (os error 27)");
    EXPECT_EQ(content(), "url: old\napi_key: old-key\n");
    std::vector<std::string> names;
    // Lists the folder to prove that only credentials.yml remains.
    for (const auto& entry : stdfs::directory_iterator(home_ / ".kivi")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"credentials.yml"});
}

// Clear removes only the file; the .kivi folder stays.
TEST_F(CredentialsFile, ClearDeletesTheFileAndKeepsTheFolder) {
    write("url: u\napi_key: k\n");
    ASSERT_TRUE(creds::clear_kivi_credentials());
    EXPECT_FALSE(stdfs::exists(file()));
    EXPECT_TRUE(stdfs::is_directory(home_ / ".kivi"));
}

// Clearing with no file succeeds and does not create the folder.
TEST_F(CredentialsFile, ClearWithoutAFileChangesNothing) {
    ASSERT_TRUE(creds::clear_kivi_credentials());
    EXPECT_FALSE(stdfs::exists(home_ / ".kivi"));
}

// The child cannot delete the file. The error prefixes the OS reason with a delete message, and
// the file keeps its content.
TEST_F(CredentialsFile, ClearThatCannotDeleteNamesTheFileAndTheReason) {
    write("url: u\napi_key: k\n");
    const auto seen = test_support::run_unprivileged([] {
        const auto cleared = creds::clear_kivi_credentials();
        if (cleared) return std::string("cleared");
        const auto& failure = std::get<KiviError::FileWriteError>(cleared.error().kind());
        return cleared.error().display() + " / " + failure.error;
    });
    EXPECT_EQ(seen, "写入文件失败: " + file().string() +
                        " / Failed to delete credentials file: Permission denied (os error 13)");
    EXPECT_EQ(content(), "url: u\napi_key: k\n");
}

// SetUp asserts that the double started; a fatal failure there stops the test body from running.
class ValidatedCredentials : public CredentialsFile {
protected:
    void SetUp() override {
        CredentialsFile::SetUp();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }
    std::unique_ptr<ServiceDouble> server_;
};

// Validation sends the key as a JSON body to the validate route and returns the stored credentials
// when the reply says valid is true, after exactly one request.
TEST_F(ValidatedCredentials, AcceptedKeyGivesTheCredentials) {
    write("url: " + server_->base_url() + "\napi_key: good\n");
    server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    const auto read = creds::get_and_validate_kivi_credentials();
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, (KiviCredentials{server_->base_url(), "good"}));
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0].body, R"({"api_key":"good"})");
}

TEST_F(ValidatedCredentials, RefusedKeyIsInvalidCredentials) {
    write("url: " + server_->base_url() + "\napi_key: bad\n");
    server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":false})"));
    EXPECT_EQ(creds::get_and_validate_kivi_credentials().error(), KiviError(KiviError::InvalidCredentials{}));
}

// An empty key is rejected before any request is made.
TEST_F(ValidatedCredentials, EmptyKeyIsInvalidWithoutAnyRequest) {
    write("url: " + server_->base_url() + "\napi_key: ''\n");
    EXPECT_EQ(creds::get_and_validate_kivi_credentials().error(), KiviError(KiviError::InvalidCredentials{}));
    EXPECT_TRUE(server_->requests().empty());
}

// An empty url fails while the request is built and is reported as Other. A reply with status 500
// is Other, carrying the status and body in its message.
TEST_F(ValidatedCredentials, FailedRequestIsOtherWithItsMessage) {
    write("url: ''\napi_key: k\n");
    EXPECT_EQ(creds::get_and_validate_kivi_credentials().error().display(), "其他错误: Request failed: builder error");
    write("url: " + server_->base_url() + "\napi_key: k\n");
    server_->answer("/api/v1/api_keys/validate", Reply::text(500, "boom", "text/plain"));
    EXPECT_EQ(
        creds::get_and_validate_kivi_credentials().error(),
        KiviError(KiviError::Other{"Failed to validate API key. Status: 500 Internal Server Error, Response: boom"}));
}

// With no file, the validating read returns the same FileNotFound as the plain read.
TEST_F(ValidatedCredentials, FileErrorsComeBackUnchanged) {
    EXPECT_EQ(creds::get_and_validate_kivi_credentials().error(), KiviError(KiviError::FileNotFound{file()}));
}

}  // namespace

}  // namespace unit_utils_file_kivi_credentials_test
