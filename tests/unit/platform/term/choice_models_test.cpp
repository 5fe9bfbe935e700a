/*
 * Checks SelectModel and MultiSelectModel: the frames they draw, the Reaction each key gives, and
 * their answers and summaries. Keys go in through handle(). Frame lines are compared after their
 * ANSI styling is stripped, except in the styled-label tests, which compare raw lines. The filter
 * cases build key sequences with small helpers and check that answers are always indices into the
 * full option list, whatever filter is showing. The styled-label fixture sets NO_COLOR or
 * CLICOLOR_FORCE and resets colour detection around each test.
 */
#include "platform/term/choice.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/term/style.hpp"
#include "support/ansi.hpp"
#include "support/scoped_env.hpp"

namespace unit_platform_term_choice_models_test {

namespace {

using namespace platform::term;
using test_support::strip_ansi;

// Builds a non-character key with no text.
Key key(KeyCode code) { return Key{code, {}}; }
// Space arrives as a Char key with text " ". In a multi-select it ticks the option under the
// cursor.
const Key kSpace{KeyCode::Char, " "};

// Strips styling so the comparisons see only the visible text of each frame line.
std::vector<std::string> shown(const Frame& frame) {
    std::vector<std::string> lines;
    for (const auto& line : frame.lines) lines.push_back(strip_ansi(line));
    return lines;
}

// Question, four options, no help text (so the model's default hint shows), and a page of three.
ChoiceOptions kinds() {
    return {"选择你的数据库类型:", {"BigQuery", "Databricks", "MySQL/MariaDB", "Postgres"}, std::nullopt, 3};
}

// The first line is "? ", the question, a space and the filter text, which is empty here. Then
// come three options, since the page is three with "> " marking the cursor, and then the hint. No
// terminal cursor position is given, and the model asks for the cursor to be hidden.
TEST(SelectModel, ShowsAPageWithTheCursorAndAHint) {
    SelectModel model(kinds());
    EXPECT_EQ(shown(model.frame()),
              (std::vector<std::string>{"? 选择你的数据库类型: ", "> BigQuery", "  Databricks", "  MySQL/MariaDB",
                                        "↑↓ to move, enter to select, type to filter"}));
    EXPECT_FALSE(model.frame().cursor.has_value());
    EXPECT_TRUE(model.hides_cursor());
}

TEST(SelectModel, EnterChoosesTheOptionUnderTheCursor) {
    SelectModel model(kinds());
    for (int i = 0; i < 3; ++i) model.handle(key(KeyCode::Down));
    EXPECT_EQ(shown(model.frame())[3], "> Postgres");
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    // The answer is the option's index, and the summary is its label.
    EXPECT_EQ(model.answer(), 3u);
    EXPECT_EQ(model.answer_summary(), "Postgres");
}

TEST(SelectModel, WithoutOptionsEnterDoesNotAnswer) {
    // An empty option list gives Enter nothing to choose, so it returns Continue. Escape still
    // cancels.
    SelectModel model({"Q", {}, std::nullopt, 7});
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Continue);
    EXPECT_EQ(model.handle(key(KeyCode::Escape)), Reaction::Cancel);
}

TEST(MultiSelectModel, SpaceTicksAndUnticks) {
    ChoiceOptions options = kinds();
    // Custom help text replaces the default hint line.
    options.help = "使用空格选择";
    MultiSelectModel model(options);
    model.handle(kSpace);
    model.handle(key(KeyCode::Down));
    // The second Space on Databricks unticks it, leaving only BigQuery ticked.
    model.handle(kSpace);
    model.handle(kSpace);
    EXPECT_EQ(shown(model.frame()),
              (std::vector<std::string>{"? 选择你的数据库类型: ", "  [x] BigQuery", "> [ ] Databricks",
                                        "  [ ] MySQL/MariaDB", "使用空格选择"}));
}

// Ticking order is 3, then 0, then 2. The answer is still sorted by list position, and the summary
// joins the labels with ", ".
TEST(MultiSelectModel, AnswerIsInListOrderWhateverTheTickingOrder) {
    MultiSelectModel model(kinds());
    model.handle(key(KeyCode::End));
    model.handle(kSpace);
    model.handle(key(KeyCode::Home));
    model.handle(kSpace);
    model.handle(key(KeyCode::Down));
    model.handle(key(KeyCode::Down));
    model.handle(kSpace);
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), (std::vector<size_t>{0, 2, 3}));
    EXPECT_EQ(model.answer_summary(), "BigQuery, MySQL/MariaDB, Postgres");
}

TEST(MultiSelectModel, NothingTickedIsAnEmptyAnswer) {
    MultiSelectModel model(kinds());
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_TRUE(model.answer().empty());
}

TEST(MultiSelectModel, ScrollsToTheCursor) {
    MultiSelectModel model(kinds());
    // Up from the first option wraps to Postgres, so the page scrolls to show the last three
    // options. The multi-select hint also mentions space.
    model.handle(key(KeyCode::Up));
    EXPECT_EQ(
        shown(model.frame()),
        (std::vector<std::string>{"? 选择你的数据库类型: ", "  [ ] Databricks", "  [ ] MySQL/MariaDB", "> [ ] Postgres",
                                  "↑↓ to move, space to select, enter to confirm, type to filter"}));
}

TEST(ChoiceModels, EscapeCancelsAndCtrlCInterrupts) {
    SelectModel select(kinds());
    MultiSelectModel multi(kinds());
    EXPECT_EQ(select.handle(key(KeyCode::Escape)), Reaction::Cancel);
    EXPECT_EQ(multi.handle(key(KeyCode::Escape)), Reaction::Cancel);
    EXPECT_EQ(select.handle(key(KeyCode::Interrupt)), Reaction::Interrupt);
    EXPECT_EQ(multi.handle(key(KeyCode::Interrupt)), Reaction::Interrupt);
}

// ---- typing filters the options ----

std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    // One key per byte, so these helpers suit only ASCII text. The multibyte tests build their
    // keys by hand.
    for (char c : text) keys.push_back(Key{KeyCode::Char, std::string(1, c)});
    return keys;
}

// Appends b to a copy of a, so sequences can be written as sums of key lists.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Key> keys(std::initializer_list<KeyCode> codes) {
    std::vector<Key> result;
    for (KeyCode code : codes) result.push_back(key(code));
    return result;
}

// Seven options, page of three, so longer match lists must scroll.
ChoiceOptions all_kinds() {
    return {"Kind:",
            {"BigQuery", "Databricks", "MySQL/MariaDB", "Postgres", "Redshift", "SQL Server", "Snowflake"},
            std::nullopt,
            3};
}

struct SelectFilterCase {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::string> shown;  // the options on the page, as displayed
    std::optional<size_t> answer;    // none: Enter does not answer
    friend void PrintTo(const SelectFilterCase& c, std::ostream* os) { *os << c.name; }
};

class SelectModelFilter : public testing::TestWithParam<SelectFilterCase> {};

TEST_P(SelectModelFilter, ShowsTheMatchesAndAnswersWithTheFullListIndex) {
    const auto& c = GetParam();
    SelectModel model(all_kinds());
    // Every key before Enter must leave the prompt open.
    for (const Key& k : c.keys) EXPECT_EQ(model.handle(k), Reaction::Continue);
    auto lines = shown(model.frame());
    // There must be at least two lines before the question line and the hint line are dropped,
    // leaving only the option rows.
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin());
    lines.pop_back();
    EXPECT_EQ(lines, c.shown);
    // Without matches, Enter is expected to keep the prompt open rather than submit.
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), c.answer ? Reaction::Submit : Reaction::Continue);
    if (c.answer) {
        EXPECT_EQ(model.answer(), *c.answer);
    }
}

// Traces: "sq" matches MySQL/MariaDB (2) and SQL Server (5). "l s" holds the blank and so matches
// only SQL Server. Up from the first of two matches wraps to the last. After two Downs the cursor
// is on MySQL/MariaDB. "s" keeps that option, and the page of matches starts at Databricks, since
// BigQuery has no "s". "sn" removes it, so the cursor falls to the only match, Snowflake (6). "s"
// matches six options, and End shows the last three.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectModelFilter,
    testing::Values(SelectFilterCase{"SubstringAnywhere", typed("sq"), {"> MySQL/MariaDB", "  SQL Server"}, 2},
                    SelectFilterCase{"IgnoresCase", typed("SNOW"), {"> Snowflake"}, 6},
                    SelectFilterCase{"BackspaceTakesOffTheLastCharacter",
                                     typed("sqx") + keys({KeyCode::Backspace}),
                                     {"> MySQL/MariaDB", "  SQL Server"},
                                     2},
                    SelectFilterCase{"BackspaceOnAnEmptyFilterChangesNothing",
                                     keys({KeyCode::Backspace}),
                                     {"> BigQuery", "  Databricks", "  MySQL/MariaDB"},
                                     0},
                    SelectFilterCase{"NoMatchLeavesNothingToChoose", typed("oracle"), {}, std::nullopt},
                    SelectFilterCase{"BlankIsPartOfTheFilter", typed("l s"), {"> SQL Server"}, 5},
                    SelectFilterCase{"ArrowsWrapWithinTheMatches",
                                     typed("sq") + keys({KeyCode::Up}),
                                     {"  MySQL/MariaDB", "> SQL Server"},
                                     5},
                    SelectFilterCase{"TheOptionUnderTheCursorStaysWhenStillShown",
                                     keys({KeyCode::Down, KeyCode::Down}) + typed("s"),
                                     {"  Databricks", "> MySQL/MariaDB", "  Postgres"},
                                     2},
                    SelectFilterCase{"TheCursorGoesToTheFirstMatchWhenItsOptionIsGone",
                                     keys({KeyCode::Down, KeyCode::Down}) + typed("sn"),
                                     {"> Snowflake"},
                                     6},
                    SelectFilterCase{"LongMatchListsScrollWithinThePage",
                                     typed("s") + keys({KeyCode::End}),
                                     {"  Redshift", "  SQL Server", "> Snowflake"},
                                     6}),
    [](const auto& info) { return info.param.name; });

TEST(SelectModelFilter, TheFilterShowsAfterTheQuestion) {
    SelectModel model(all_kinds());
    for (const Key& k : typed("Sq")) model.handle(k);
    // The question line shows the filter as typed, "Sq", not folded.
    EXPECT_EQ(shown(model.frame()).front(), "? Kind: Sq");
}

// "36m" appears only inside the label's escape sequence, so it matches nothing and Enter is
// refused. After three Backspaces empty the filter, "RED A" matches the visible "red apple"
// without regard to case.
TEST(SelectModelFilter, StyleEscapesAreNotSearched) {
    SelectModel model({"Group:", {"\x1b[36mred\x1b[0m apple", "green pear"}, std::nullopt, 7});
    for (const Key& k : typed("36m")) model.handle(k);
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Continue);
    for (int i = 0; i < 3; ++i) model.handle(key(KeyCode::Backspace));
    for (const Key& k : typed("RED A")) model.handle(k);
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), 0u);
}

TEST(SelectModelFilter, NonAsciiTextIsMatchedWithoutRegardToCase) {
    SelectModel model({"Q", {"ÉTÉ", "hiver", "模型"}, std::nullopt, 7});
    for (const Key& k : std::vector<Key>{{KeyCode::Char, "é"}}) model.handle(k);
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), 0u);
    SelectModel chinese({"Q", {"ÉTÉ", "hiver", "模型"}, std::nullopt, 7});
    chinese.handle(Key{KeyCode::Char, "型"});
    EXPECT_EQ(shown(chinese.frame())[1], "> 模型");
    chinese.handle(key(KeyCode::Backspace));
    // Clearing the filter brings back all three options: the question, three rows and the hint
    // make 5 lines, because the page of 7 is cut to the option count.
    EXPECT_EQ(shown(chinese.frame()).size(), 5u);
}

struct MultiFilterCase {
    const char* name;
    std::vector<Key> keys;
    std::string filter_line;
    std::vector<size_t> answer;
    friend void PrintTo(const MultiFilterCase& c, std::ostream* os) { *os << c.name; }
};

class MultiSelectModelFilter : public testing::TestWithParam<MultiFilterCase> {};

// Ticks are recorded against full-list indices, so they outlast filter changes and survive options
// being hidden.
TEST_P(MultiSelectModelFilter, TicksAreIndicesIntoTheFullList) {
    const auto& c = GetParam();
    MultiSelectModel model(all_kinds());
    for (const Key& k : c.keys) EXPECT_EQ(model.handle(k), Reaction::Continue);
    EXPECT_EQ(shown(model.frame()).front(), c.filter_line);
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), c.answer);
}

// Traces: "red" leaves only Redshift (4), which Space ticks. BigQuery (0) is ticked first. "sq"
// then shows MySQL/MariaDB and SQL Server, Down and Space tick SQL Server (5), and two Backspaces
// clear the filter, which leaves the answer {0, 5}. Snowflake (6) is ticked by End and Space, and
// the answer keeps it after "big" hides it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiSelectModelFilter,
    testing::Values(
        MultiFilterCase{
            "SpaceTicksTheMatchUnderTheCursor", typed("red") + std::vector<Key>{kSpace}, "? Kind: red", {4}},
        MultiFilterCase{"TicksSurviveAChangeOfFilter",
                        std::vector<Key>{kSpace} + typed("sq") + keys({KeyCode::Down}) + std::vector<Key>{kSpace} +
                            keys({KeyCode::Backspace, KeyCode::Backspace}),
                        "? Kind: ",
                        {0, 5}},
        MultiFilterCase{"SpaceWithNoMatchTicksNothing", typed("zz") + std::vector<Key>{kSpace}, "? Kind: zz", {}},
        MultiFilterCase{"TickedOptionsFilteredOutAreStillAnswered",
                        keys({KeyCode::End}) + std::vector<Key>{kSpace} + typed("big"),
                        "? Kind: big",
                        {6}}),
    [](const auto& info) { return info.param.name; });

// ---- labels with their own style ----

class StyledLabels : public testing::Test {
protected:
    // Clears colour detection after each test so the next one detects again from its own
    // environment.
    void TearDown() override { reset_color_detection(); }
    kivi_test::ScopedEnv env_;
};

// With NO_COLOR set, a label's own escapes are removed both from the raw frame line and from the
// summary, for multi-select and select alike.
TEST_F(StyledLabels, LoseTheirEscapesWithoutColour) {
    env_.set("NO_COLOR", "1").unset("CLICOLOR_FORCE");
    reset_color_detection();
    MultiSelectModel model({"Q", {"\x1b[36mmarts\x1b[0m (models/marts)", "staging"}, std::nullopt, 7});
    model.handle(kSpace);
    const Frame frame = model.frame();
    EXPECT_EQ(frame.lines[1], "> [x] marts (models/marts)");
    EXPECT_EQ(model.answer_summary(), "marts (models/marts)");
    SelectModel select({"Q", {"\x1b[36mmarts\x1b[0m"}, std::nullopt, 7});
    EXPECT_EQ(select.answer_summary(), "marts");
}

// With colour forced, the label's own style escapes survive in the drawn line and in the summary.
TEST_F(StyledLabels, KeepTheirEscapesWithColour) {
    env_.set("CLICOLOR_FORCE", "1").unset("NO_COLOR");
    reset_color_detection();
    SelectModel model({"Q", {"\x1b[36mmarts\x1b[0m (models/marts)", "staging"}, std::nullopt, 7});
    EXPECT_NE(model.frame().lines[1].find("\x1b[36mmarts\x1b[0m"), std::string::npos);
    EXPECT_EQ(model.answer_summary(), "\x1b[36mmarts\x1b[0m (models/marts)");
}

}  // namespace

}  // namespace unit_platform_term_choice_models_test
