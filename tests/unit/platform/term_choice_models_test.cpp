/*
 * Tests SelectModel, which picks one option, and MultiSelectModel, which ticks several. Both take
 * Key events through handle and render a Frame. The tests build ChoiceOptions as question,
 * options, an optional help text and the number of options shown at once. Without help, each
 * model's last line is its own key hint. The frame shows a page of options that scrolls to keep
 * the cursor row, marked "> ", in view. Answers are option indices, and answer_summary gives the
 * chosen option texts.
 */
#include "platform/term_choice_models.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "support/ansi.hpp"

namespace {

using namespace platform::term;
using test_support::strip_ansi;

Key key(KeyCode code) { return Key{code, {}}; }
// Space arrives as a Char key with text " ", which ticks or unticks the option under the cursor in
// the multi-select model.
const Key kSpace{KeyCode::Char, " "};

std::vector<std::string> shown(const Frame& frame) {
    std::vector<std::string> lines;
    for (const auto& line : frame.lines) lines.push_back(strip_ansi(line));
    return lines;
}

ChoiceOptions kinds() {
    // There are four options but a page of three, so Postgres shows only after scrolling.
    return {"选择你的数据库类型:", {"BigQuery", "Databricks", "MySQL/MariaDB", "Postgres"}, std::nullopt, 3};
}

TEST(SelectModel, ShowsAPageWithTheCursorAndAHint) {
    SelectModel model(kinds());
    EXPECT_EQ(shown(model.frame()), (std::vector<std::string>{"? 选择你的数据库类型: ", "> BigQuery", "  Databricks",
                                                              "  MySQL/MariaDB", "↑↓ to move, enter to select"}));
    EXPECT_FALSE(model.frame().cursor.has_value());
    EXPECT_TRUE(model.hides_cursor());
}

TEST(SelectModel, EnterChoosesTheOptionUnderTheCursor) {
    SelectModel model(kinds());
    for (int i = 0; i < 3; ++i) model.handle(key(KeyCode::Down));
    EXPECT_EQ(shown(model.frame())[3], "> Postgres");
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    // The answer is the option's index; its text is in the summary.
    EXPECT_EQ(model.answer(), 3u);
    EXPECT_EQ(model.answer_summary(), "Postgres");
}

TEST(SelectModel, WithoutOptionsEnterDoesNotAnswer) {
    // With no options, Enter has nothing to choose, so the prompt stays open until Escape.
    SelectModel model({"Q", {}, std::nullopt, 7});
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Continue);
    EXPECT_EQ(model.handle(key(KeyCode::Escape)), Reaction::Cancel);
}

TEST(MultiSelectModel, SpaceTicksAndUnticks) {
    ChoiceOptions options = kinds();
    options.help = "使用空格选择";
    MultiSelectModel model(options);
    model.handle(kSpace);
    model.handle(key(KeyCode::Down));
    model.handle(kSpace);
    // The second and third spaces hit Databricks and cancel each other, so only BigQuery stays
    // ticked. The help text replaces the default hint line.
    model.handle(kSpace);
    EXPECT_EQ(shown(model.frame()), (std::vector<std::string>{"? 选择你的数据库类型: ", "  [x] BigQuery",
                                                              "> [ ] Databricks", "  [ ] MySQL/MariaDB", "使用空格选择"}));
}

TEST(MultiSelectModel, AnswerIsInListOrderWhateverTheTickingOrder) {
    MultiSelectModel model(kinds());
    // Options are ticked in the order 3, 0, 2, yet the answer comes back sorted by index.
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
    // Up from the first option moves to the last. The page scrolls so the cursor's row is the last
    // one shown.
    model.handle(key(KeyCode::Up));
    EXPECT_EQ(shown(model.frame()), (std::vector<std::string>{"? 选择你的数据库类型: ", "  [ ] Databricks",
                                                              "  [ ] MySQL/MariaDB", "> [ ] Postgres",
                                                              "↑↓ to move, space to select, enter to confirm"}));
}

TEST(ChoiceModels, EscapeCancelsAndCtrlCInterrupts) {
    SelectModel select(kinds());
    MultiSelectModel multi(kinds());
    EXPECT_EQ(select.handle(key(KeyCode::Escape)), Reaction::Cancel);
    EXPECT_EQ(multi.handle(key(KeyCode::Escape)), Reaction::Cancel);
    EXPECT_EQ(select.handle(key(KeyCode::Interrupt)), Reaction::Interrupt);
    EXPECT_EQ(multi.handle(key(KeyCode::Interrupt)), Reaction::Interrupt);
}

}  // namespace
