// The standalone service double, run as the README and the benchmarks run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/http/client.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

// Declared so posix_spawn below hands the child this process's environment, including any changes
// ScopedEnv made.
extern char** environ;

namespace e2e_service_double_program_test {

namespace {

namespace http = platform::http;

// Runs the program with its stdout on a pipe; stops it with SIGTERM.
class ServiceDoubleProgram {
public:
    // The child's stdout goes to the pipe's write end and its stderr to /dev/null. argv[0] is the
    // program path. If pipe fails, pid_ stays -1 and out_ stays null, so first_line returns empty.
    // If the spawn fails, pid_ is set to -1.
    explicit ServiceDoubleProgram(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        args.insert(args.begin(), KIVI_SERVICE_DOUBLE);
        std::vector<char*> argv;
        // These pointers point into the strings of the local copy `args`, which lives until the
        // spawn call has returned.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KIVI_SERVICE_DOUBLE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end, so a read from out_ reaches end of file once the child
        // has exited.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    // Stops a program the test left running, so no child outlives the test.
    ~ServiceDoubleProgram() {
        if (pid_ > 0 && !stopped_) stop();
        if (out_ != nullptr) std::fclose(out_);
    }

    std::string first_line() {
        char line[256] = {};
        if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr) return {};
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The exit status after SIGTERM, or -1.
    int stop() {
        // A program killed by the signal, rather than exiting, gives -1. The tests expect 0, so
        // the program must handle SIGTERM and exit normally.
        stopped_ = true;
        kill(pid_, SIGTERM);
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
    std::FILE* out_ = nullptr;
};

TEST(ServiceDoubleProgram, AnswersTheThreeServiceCalls) {
    kivi_test::ScopedEnv env;
    env.unset_network();
    // The key the double accepts, which the cases below send as "Bearer key-1".
    ServiceDoubleProgram program({"--api-key", "key-1"});
    const std::string base = program.first_line();
    ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
    auto client = http::Client::create({std::chrono::seconds(10)});
    ASSERT_TRUE(client);

    struct Case {
        std::string path;
        http::Headers headers;
        std::string body;
        int status;
        std::string answer;
    };
    const http::Headers json = {{"Content-Type", "application/json"}};
    const http::Headers authorized = {{"Content-Type", "application/json"}, {"Authorization", "Bearer key-1"}};
    // Run in order against one server. validate needs no Authorization and compares the posted
    // key. data_sources answers 401 without a bearer and 201 with an empty body when one is sent.
    // deploy reports each posted item back as a success.
    const std::vector<Case> cases = {
        {"/api/v1/api_keys/validate", json, R"({"api_key":"key-1"})", 200, R"({"valid":true})"},
        {"/api/v1/api_keys/validate", json, R"({"api_key":"other"})", 200, R"({"valid":false})"},
        {"/api/v1/data_sources", json, R"({"name":"pg","type":"postgres"})", 401, R"({"error":"invalid api key"})"},
        {"/api/v1/data_sources", authorized, R"({"name":"pg","type":"postgres"})", 201, ""},
        {"/api/v1/datasets/deploy", authorized,
         R"([{"name":"orders","data_source_name":"pg","schema":"shop"},)"
         R"({"name":"users","data_source_name":"pg","schema":"crm"}])",
         200,
         R"({"results":[{"success":true,"model_name":"orders","data_source_name":"pg","schema":"shop","errors":[]},)"
         R"({"success":true,"model_name":"users","data_source_name":"pg","schema":"crm","errors":[]}]})"},
    };
    for (const auto& c : cases) {
        auto response = client->post(base + c.path, c.headers, c.body);
        // A transport failure stops the test. A wrong status or body is reported with its path,
        // and the loop goes on.
        ASSERT_TRUE(response) << response.error().text();
        EXPECT_EQ(response->status, c.status) << c.path;
        EXPECT_EQ(response->body, c.answer) << c.path;
    }
    EXPECT_EQ(program.stop(), 0);
}

TEST(ServiceDoubleProgram, AnswersEveryDeploymentWithTheGivenFile) {
    kivi_test::ScopedEnv env;
    env.unset("http_proxy").unset("HTTP_PROXY").unset("all_proxy").unset("ALL_PROXY");
    kivi_test::TempDir dir;
    const std::string answer =
        R"({"results":[{"success":true,"model_name":"a","data_source_name":"pg","schema":"s","errors":[]}]})";
    const auto answer_file = dir.path() / "answer.json";
    std::ofstream(answer_file) << answer;
    // With --deploy-answer, the file's content becomes the body of every authorized deploy reply.
    ServiceDoubleProgram program({"--api-key", "key-1", "--deploy-answer", answer_file.string()});
    const std::string base = program.first_line();
    ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
    auto client = http::Client::create({std::chrono::seconds(10)});
    ASSERT_TRUE(client);

    const std::string deploy = base + "/api/v1/datasets/deploy";
    // The body is not read as JSON: anything goes.
    auto response = client->post(deploy, {{"Authorization", "Bearer key-1"}}, "not json at all");
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, answer);

    // The bearer key is still checked when an answer file is given.
    response = client->post(deploy, {{"Authorization", "Bearer other"}}, "[]");
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 401);
    EXPECT_EQ(response->body, R"({"error":"invalid api key"})");
    EXPECT_EQ(program.stop(), 0);
}

}  // namespace

}  // namespace e2e_service_double_program_test
