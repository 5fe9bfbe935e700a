// `kivi init` on a terminal used roughly: a signal from outside while a
// question is open, a stop and a continue there, the escape sequences a
// terminal sends for Alt or in a paste, and a very long answer pasted at once.

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kivi_runner.hpp"
#include "support/pty_driver.hpp"
#include "support/service_double.hpp"
#include "support/text_match.hpp"

namespace e2e_init_terminal_test {

namespace {

using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

// Paths SetUp gives the service double replies for; a run that registers a data source posts to
// both, the validation first.
constexpr const char* kValidate = "/api/v1/api_keys/validate";
constexpr const char* kDataSources = "/api/v1/data_sources";

// One reply to a question: the text typed, then the keys pressed. Keys default to a single Enter,
// so most entries give only the question and the text.
struct Answer {
    std::string question;
    std::string typed;
    std::vector<PtyKey> keys = {PtyKey::Enter};
};

// The first questions of a MySQL/MariaDB data source (the third kind offered),
// as far as the tests go.
const std::vector<Answer> kMysqlQuestions = {
    {"选择你的数据库类型:", "", {PtyKey::Down, PtyKey::Down, PtyKey::Enter}},
    {"输入此数据源的唯一名称:", "shop"},
    {"输入 MySQL/MariaDB 主机:", "db.internal"},
    {"输入 MySQL/MariaDB 端口:", ""},
    {"输入 MySQL/MariaDB 用户名:", "analyst"},
    {"输入 MySQL/MariaDB 密码:", "hunter2"},
};

class InitOnTerminal : public testing::Test {
protected:
    // Each test gets its own service double that accepts any key and takes any data source with
    // 201, and a credentials file that points kivi at that double.
    void SetUp() override {
        auto started = ServiceDouble::start();
        // A fatal failure in SetUp keeps the test body from running, so server_ is never used
        // while empty.
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
        server_->answer(kDataSources, Reply::empty(201));
        runner_.write_file(runner_.home() / ".kivi" / "credentials.yml",
                           "url: " + server_->base_url() + "\napi_key: sk-terminal-test\n");
    }

    // Every run gets the runner's environment with TERM set to xterm and starts in the project
    // directory.
    PtyOptions options() const {
        PtyOptions options;
        auto env = runner_.environment();
        env["TERM"] = "xterm";
        options.env = env;
        options.cwd = runner_.project();
        return options;
    }

    // Waits for each question in turn and answers it.
    static void answer(PtyProcess& pty, const std::vector<Answer>& answers) {
        // Each question may take up to 30 seconds to appear. A failed ASSERT returns only from
        // this helper, so the caller goes on and its next wait fails too.
        for (const Answer& a : answers) {
            ASSERT_TRUE(pty.wait_for(a.question, std::chrono::seconds(30)));
            pty.type(a.typed);
            for (const PtyKey key : a.keys) pty.press(key);
        }
    }

    // One "METHOD path" entry per request the double received; tests compare the whole vector, so
    // an extra or missing request fails them.
    std::vector<std::string> request_paths() const {
        std::vector<std::string> paths;
        for (const auto& request : server_->requests()) paths.push_back(request.method + " " + request.path);
        return paths;
    }

    KiviRunner runner_;
    std::unique_ptr<ServiceDouble> server_;
};

struct SignalCase {
    const char* name;
    int signal;
    size_t answered;  // questions of kMysqlQuestions answered before the signal
    // Makes gtest print the case's name for a failing parameter.
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class InitEndedBySignal : public InitOnTerminal, public testing::WithParamInterface<SignalCase> {};

TEST_P(InitEndedBySignal, LeavesTheTerminalAsItFoundIt) {
    const auto& c = GetParam();
    // A shell runs kivi in the foreground, as a user's shell does: an inner
    // shell says its process id and becomes kivi; once kivi has ended the
    // outer one shows the exit status and the terminal's mode.
    PtyOptions shell = options();
    // "$0" inside the script is KIVI_BINARY, the argument after it. The inner shell prints its own
    // id and then execs kivi, so that id is kivi's. `ulimit -c 0` stops SIGQUIT, whose default
    // action dumps core, from leaving a core file.
    shell.argv = {"/bin/sh", "-c",
                  "ulimit -c 0; sh -c 'echo \"kivi $$.\"; exec \"$0\" init' \"$0\"; echo \"ended $?.\"; stty -a",
                  KIVI_BINARY};
    PtyProcess pty(shell);
    ASSERT_TRUE(pty.wait_for("kivi "));
    const std::string text = pty.text();
    // Takes the digits between "kivi " and the first '.' after them; for "kivi 4321." the pid is
    // 4321.
    const size_t start = text.find("kivi ") + 5;
    const int pid = std::stoi(text.substr(start, text.find('.', start) - start));
    // Answers the first c.answered questions and waits for the next one, so the signal arrives
    // while that question is open.
    answer(pty, std::vector<Answer>(kMysqlQuestions.begin(), kMysqlQuestions.begin() + c.answered));
    ASSERT_TRUE(pty.wait_for(kMysqlQuestions[c.answered].question));
    // The signal goes to kivi's pid only, not to the terminal's foreground group, so the outer
    // shell survives and can report.
    ASSERT_EQ(::kill(pid, c.signal), 0);
    // A shell reports a process ended by a signal as 128 plus its number: SIGINT (2) gives "ended
    // 130.". A plain exit code from kivi would not match.
    ASSERT_TRUE(pty.wait_for("ended " + std::to_string(128 + c.signal) + "."));
    // In `stty -a` a flag printed without a leading '-' is on. These words show the line-editing
    // and echo modes that kivi switches off are back on.
    ASSERT_TRUE(pty.wait_for("icrnl ixon"));
    ASSERT_TRUE(pty.wait_for("isig icanon iexten echo "));
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status && status->success()) << pty.text();
    const std::string& output = pty.output();
    // Only output after the last cursor-hide sequence matters: a show sequence must follow it.
    if (const size_t hidden = output.rfind("\x1b[?25l"); hidden != std::string::npos) {
        EXPECT_NE(output.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stays hidden";
    }
    // Only the key check reached the service; no data source was registered.
    EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
}

INSTANTIATE_TEST_SUITE_P(Cases, InitEndedBySignal,
                         testing::Values(SignalCase{"IntAtTheKindOfDatabase", SIGINT, 0},
                                         SignalCase{"Usr1AtTheName", SIGUSR1, 1},
                                         SignalCase{"QuitAtThePassword", SIGQUIT, 5}),
                         [](const auto& info) { return info.param.name; });

struct SuspendCase {
    const char* name;
    size_t answered;  // questions of kMysqlQuestions answered before the stop
    friend void PrintTo(const SuspendCase& c, std::ostream* os) { *os << c.name; }
};

class InitSuspended : public InitOnTerminal, public testing::WithParamInterface<SuspendCase> {};

TEST_P(InitSuspended, GivesTheTerminalBackWhileStoppedAndAsksOnOnceContinued) {
    const auto& c = GetParam();
    PtyOptions kivi = options();
    kivi.argv = {KIVI_BINARY, "init"};
    kivi.job_control = true;
    PtyProcess pty(kivi);
    answer(pty, std::vector<Answer>(kMysqlQuestions.begin(), kMysqlQuestions.begin() + c.answered));
    const Answer& stopped_at = kMysqlQuestions[c.answered];
    ASSERT_TRUE(pty.wait_for(stopped_at.question));

    // With job control on, SIGTSTP goes to the foreground group, as Ctrl-Z would send it.
    pty.signal_foreground(SIGTSTP);
    ASSERT_TRUE(pty.wait_stopped());
    // While kivi is stopped, the terminal's local and input flags must equal those of a freshly
    // opened terminal.
    const termios start = test_support::new_terminal_mode();
    EXPECT_EQ(pty.terminal_mode().c_lflag, start.c_lflag);
    EXPECT_EQ(pty.terminal_mode().c_iflag, start.c_iflag);

    // After the continue, kivi asks the same question again with echo and canonical input off, the
    // mode its prompt reads keys in.
    pty.resume();
    ASSERT_TRUE(pty.wait_for(stopped_at.question)) << "not asked again";
    EXPECT_EQ(pty.terminal_mode().c_lflag & static_cast<tcflag_t>(ECHO | ICANON), 0u);
    pty.type(stopped_at.typed);
    for (const PtyKey key : stopped_at.keys) pty.press(key);
    // The rest of the dialogue runs from the question after the stopped one to the model paths,
    // where Escape cancels. That gives exit code 1 even though the data source was already posted.
    std::vector<Answer> rest(kMysqlQuestions.begin() + c.answered + 1, kMysqlQuestions.end());
    rest.push_back({"输入默认 MySQL/MariaDB 数据库名称:", "shopdb"});
    rest.push_back({"确认连接详细信息并创建此数据源?", "y"});
    rest.push_back({"输入您的 dbt 模型路径（逗号分隔）:", "", {PtyKey::Escape}});
    answer(pty, rest);
    const auto status = pty.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << pty.text();
    EXPECT_EQ(status->code, 1);

    ASSERT_EQ(request_paths(),
              (std::vector<std::string>{"POST /api/v1/api_keys/validate", "POST /api/v1/data_sources"}));
    // The port question was answered with Enter, and the body carries 3306 for it.
    EXPECT_EQ(
        server_->requests()[1].body,
        R"({"name":"shop","type":"mysql","host":"db.internal","port":3306,"username":"analyst","password":"hunter2",)"
        R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"shopdb"})");
    // The password typed at the prompt never shows up in the terminal output.
    EXPECT_FALSE(contains(pty.output(), "hunter2")) << pty.output();
}

INSTANTIATE_TEST_SUITE_P(Cases, InitSuspended,
                         testing::Values(SuspendCase{"AtTheKindOfDatabase", 0}, SuspendCase{"AtThePassword", 5}),
                         [](const auto& info) { return info.param.name; });

TEST_F(InitOnTerminal, AltKeysAndPastedEscapesAreIgnoredAndALongPastedPasswordIsTakenWhole) {
    std::string password;
    // 100000 letters cycling a to z: index 0 is 'a', 25 is 'z', 26 is 'a' again.
    for (size_t i = 0; i < 100000; ++i) password += static_cast<char>('a' + i % 26);
    PtyOptions kivi = options();
    kivi.argv = {KIVI_BINARY, "init"};
    PtyProcess pty(kivi);
    // ESC written \033: a hex escape would take the letters after it along.
    answer(pty, {
                    kMysqlQuestions[0],
                    {"输入此数据源的唯一名称:", "sh\033bop"},
                    {"输入 MySQL/MariaDB 主机:", "db.internal\033]0;title\007"},
                    kMysqlQuestions[3],
                    {"输入 MySQL/MariaDB 用户名:", "analyst\033\177"},
                    {"输入 MySQL/MariaDB 密码:", password},
                    {"输入默认 MySQL/MariaDB 数据库名称:", "shop\033]8;;http://example.test\033\\db"},
                    {"确认连接详细信息并创建此数据源?", "y"},
                    // A lone Esc still cancels.
                    {"输入您的 dbt 模型路径（逗号分隔）:", "", {PtyKey::Escape}},
                });
    const auto status = pty.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << pty.text();
    EXPECT_EQ(status->code, 1);
    // The cancel message is checked on the drawn screen, not in the raw output.
    EXPECT_TRUE(contains(pty.screen().text(), "Operation was canceled by the user")) << pty.screen().text();
    ASSERT_EQ(request_paths(),
              (std::vector<std::string>{"POST /api/v1/api_keys/validate", "POST /api/v1/data_sources"}));
    // Each escape sequence is dropped and the text around it kept. "sh\033bop" becomes "shop", and
    // the title and hyperlink sequences vanish from the host and the database name. The
    // 100000-letter password arrives whole, without being cut short.
    EXPECT_EQ(server_->requests()[1].body,
              R"({"name":"shop","type":"mysql","host":"db.internal","port":3306,"username":"analyst","password":")" +
                  password +
                  R"(","jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"shopdb"})");
}

}  // namespace

}  // namespace e2e_init_terminal_test
