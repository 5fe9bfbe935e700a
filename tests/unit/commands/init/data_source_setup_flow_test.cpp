/*
 * Drives run_data_source_setup with scripted answers and a recording registration callback. The
 * tests check which answers lead to a registration, what body that registration carries and what
 * the flow prints. ScriptedQuestions hands out the answers in order, and nullopt plays a cancelled
 * question. The callback turns each name and credential it receives into the request JSON with
 * to_json, so the tests can compare bodies as text. It then returns a preset status that stands
 * for the service's answer. Only stdout is captured, around the whole setup call.
 */
#include "commands/init/data_source_setup_flow.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "unit/commands/init/scripted_questions.hpp"
#include "utils/kivi/types.hpp"

namespace unit_commands_init_data_source_setup_flow_test {

namespace {

namespace init = kivi_cli::commands::init;
using init::DatabaseType;
using init_test::ScriptedQuestions;

// The confirmation as ScriptedQuestions records it; the Yes test checks that it is the last thing
// asked.
constexpr const char* kConfirm = "confirm|\n确认连接详细信息并创建此数据源?|y|-";

// Records each registration as its request body.
struct Registrations {
    std::vector<std::string> bodies;
    // Returned from each registration; the Yes test leaves it default-constructed and expects the
    // setup to succeed with it.
    platform::Status outcome;

    // The lambda captures this, so the Registrations must outlive every call; run keeps it alive
    // by holding it by reference for the whole setup.
    init::DataSourceRegistration callback() {
        return [this](std::string name, query_engine::credentials::Credential credential) {
            bodies.push_back(kivi_cli::utils::kivi::types::to_json(
                kivi_cli::utils::kivi::types::PostDataSourcesRequest{std::move(name), std::move(credential)}));
            return outcome;
        };
    }
};

struct SetupRun {
    // Starts as a failure so a run whose lambda never assigns a result cannot pass for a success.
    platform::Result<init::DataSourceSetup> result = platform::fail("not run");
    std::string out;
};

SetupRun run(DatabaseType type, ScriptedQuestions& questions, Registrations& registrations) {
    SetupRun r;
    r.out = test_support::captured_stdout(
        [&] { r.result = init::run_data_source_setup(type, questions, std::nullopt, registrations.callback()); });
    return r;
}

// The MySQL answers before confirmation, as the expected body reads them back: name shop, host db,
// port "3306" becoming number 3306, user root, password pw, database shop.
const std::vector<std::optional<std::string>> kMySqlAnswers = {"shop", "db", "3306", "root", "pw", "shop"};

// Takes the list by value and appends the confirmation answer (y, n or nullopt for a cancel),
// leaving the shared constants untouched.
std::vector<std::optional<std::string>> with(std::vector<std::optional<std::string>> answers,
                                             std::optional<std::string> last) {
    answers.push_back(std::move(last));
    return answers;
}

TEST(DataSourceSetupFlow, YesRegistersOnceAndGivesTheResult) {
    ScriptedQuestions questions(with(kMySqlAnswers, "y"));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_TRUE(r.result) << r.result.error().outermost();
    EXPECT_EQ(r.result->data_source_name, "shop");
    EXPECT_EQ(r.result->database, "shop");
    // Six answers with no schema among them; the result has no schema, and the body below has no
    // default_schema field.
    EXPECT_EQ(r.result->schema, std::nullopt);
    EXPECT_EQ(questions.asked().back(), kConfirm);
    EXPECT_EQ(registrations.bodies,
              (std::vector<std::string>{R"({"name":"shop","type":"mysql","host":"db","port":3306,"username":"root",)"
                                        R"("password":"pw","jump_host":null,"ssh_username":null,)"
                                        R"("ssh_private_key":null,"default_database":"shop"})"}));
    EXPECT_EQ(r.out, "设置 MySQL/MariaDB 连接...\n");
}

// Declining the confirmation still returns the collected setup; it only skips the registration and
// prints a skip line.
TEST(DataSourceSetupFlow, NoSendsNothingAndStillGivesTheResult) {
    ScriptedQuestions questions(with(kMySqlAnswers, "n"));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->data_source_name, "shop");
    EXPECT_TRUE(registrations.bodies.empty());
    EXPECT_EQ(r.out, "设置 MySQL/MariaDB 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n");
}

// Cancelling the third question, the port, ends with the cancel error after exactly three
// questions, and the confirmation is never reached.
TEST(DataSourceSetupFlow, ACancelledQuestionEndsBeforeTheConfirmation) {
    ScriptedQuestions questions({"shop", "db", std::nullopt});
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Operation was canceled by the user");
    EXPECT_EQ(questions.asked().size(), 3u);
    EXPECT_TRUE(registrations.bodies.empty());
}

// A cancelled confirmation is an error, unlike a declined one, and it registers nothing.
TEST(DataSourceSetupFlow, ACancelledConfirmationSendsNothing) {
    ScriptedQuestions questions(with(kMySqlAnswers, std::nullopt));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Operation was canceled by the user");
    EXPECT_TRUE(registrations.bodies.empty());
}

// The failing registration status becomes the setup's error unchanged, after exactly one attempt.
TEST(DataSourceSetupFlow, AFailedRegistrationIsTheError) {
    ScriptedQuestions questions(with(kMySqlAnswers, "y"));
    Registrations registrations;
    registrations.outcome = platform::fail("Failed to create data source: POST /api/v1/data_sources failed: no");
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Failed to create data source: POST /api/v1/data_sources failed: no");
    EXPECT_EQ(registrations.bodies.size(), 1u);
}

struct TextsCase {
    const char* name;
    DatabaseType type;
    std::vector<std::optional<std::string>> answers;  // up to the confirmation, answered No
    std::string out;
    friend void PrintTo(const TextsCase& c, std::ostream* os) { *os << c.name; }
};

class DataSourceSetupTexts : public testing::TestWithParam<TextsCase> {};

// Each kind, answered through to the confirmation and then declined, must succeed and print only
// its heading and the skip line.
TEST_P(DataSourceSetupTexts, HeadingAndSkipLine) {
    ScriptedQuestions questions(with(GetParam().answers, "n"));
    Registrations registrations;
    const SetupRun r = run(GetParam().type, questions, registrations);
    ASSERT_TRUE(r.result) << r.result.error().outermost();
    EXPECT_EQ(r.out, GetParam().out);
}

// Seven answers shared by the server-style kinds; Snowflake and Databricks ask a different number
// of questions, so they get their own lists.
const std::vector<std::optional<std::string>> kServer = {"n", "h", "1", "u", "p", "d", "s"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, DataSourceSetupTexts,
    testing::Values(TextsCase{"Redshift", DatabaseType::Redshift, kServer,
                              "\n设置 Redshift 连接...\nℹ️ 跳过 Kivi Cloud 中的数据源创建.\n"},
                    TextsCase{"Postgres", DatabaseType::Postgres, kServer,
                              "设置 PostgreSQL 连接...\nℹ️ 跳过 Kivi Cloud 中的数据源创建.\n"},
                    TextsCase{"SqlServer", DatabaseType::SqlServer, kServer,
                              "设置 SQL Server 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"},
                    TextsCase{"Snowflake",
                              DatabaseType::Snowflake,
                              {"n", "a", "w", "u", "p", "", "d", "s"},
                              "设置 Snowflake 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"},
                    TextsCase{"Databricks",
                              DatabaseType::Databricks,
                              {"n", "h", "t", "w", "c", "s"},
                              "设置 Databricks 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_commands_init_data_source_setup_flow_test
