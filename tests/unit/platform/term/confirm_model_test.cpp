/*
 * Checks ConfirmModel, a yes/no prompt that reads typed characters and resolves them on Enter.
 * Empty or blank input gives the default. Accepted words give Submit with a bool answer, and
 * anything else returns Continue with an error on the second frame line. Other tests check the
 * default hint, the help line, and the Escape and Ctrl+C reactions.
 */
#include "platform/term/confirm_model.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "support/ansi.hpp"

namespace unit_platform_term_confirm_model_test {

namespace {

using namespace platform::term;
using test_support::strip_ansi;

// One typed answer, tested against a chosen default.
struct ConfirmCase {
    const char* name;
    bool default_answer;
    std::string typed;
    std::optional<bool> answer;  // none: the answer is refused
    friend void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }
};

class ConfirmAnswers : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmAnswers, ReadsTheAnswer) {
    const auto& c = GetParam();
    // Arguments are the question, the default answer and optional help text.
    ConfirmModel model("Overwrite?", c.default_answer, std::nullopt);
    // Each byte of the typed text is handed over as its own Char key.
    for (char ch : c.typed) model.handle(Key{KeyCode::Char, std::string(1, ch)});
    const Reaction reaction = model.handle(Key{KeyCode::Enter, {}});
    // A refused answer keeps the prompt open and puts the error where the help line would be.
    if (!c.answer) {
        EXPECT_EQ(reaction, Reaction::Continue);
        EXPECT_EQ(strip_ansi(model.frame().lines.at(1)), "✗ Invalid answer, try typing 'y' for yes or 'n' for no");
        return;
    }
    EXPECT_EQ(reaction, Reaction::Submit);
    EXPECT_EQ(model.answer(), *c.answer);
    EXPECT_EQ(model.answer_summary(), *c.answer ? "Yes" : "No");
}

// Blanks around the word are ignored, and "y", "yes" and "n", "no" are read in any case. Empty or
// all-blank input gives the default. Other words such as "maybe" and "yeah" are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmAnswers,
    testing::Values(ConfirmCase{"EnterDefaultNo", false, "", false}, ConfirmCase{"EnterDefaultYes", true, "", true},
                    ConfirmCase{"BlanksGiveTheDefault", true, "  ", true}, ConfirmCase{"y", false, "y", true},
                    ConfirmCase{"Yes", false, "Yes", true}, ConfirmCase{"YES", false, "YES", true},
                    ConfirmCase{"n", true, "n", false}, ConfirmCase{"no", true, "no", false},
                    ConfirmCase{"SurroundingBlanks", false, " y ", true},
                    ConfirmCase{"Other", true, "maybe", std::nullopt}, ConfirmCase{"Yeah", true, "yeah", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The default is shown as the capital letter in the hint. The help goes on a second line only when
// given, so without help the frame has one line.
TEST(ConfirmModel, ShowsTheDefaultAsAHintAndTheHelpUnderIt) {
    ConfirmModel no("Overwrite?", false, "choose");
    EXPECT_EQ(strip_ansi(no.frame().lines.at(0)), "? Overwrite? (y/N) ");
    EXPECT_EQ(strip_ansi(no.frame().lines.at(1)), "choose");
    ConfirmModel yes("Go?", true, std::nullopt);
    EXPECT_EQ(strip_ansi(yes.frame().lines.at(0)), "? Go? (Y/n) ");
    EXPECT_EQ(yes.frame().lines.size(), 1u);
}

TEST(ConfirmModel, EscapeCancelsAndCtrlCInterrupts) {
    ConfirmModel model("Q", true, std::nullopt);
    EXPECT_EQ(model.handle(Key{KeyCode::Escape, {}}), Reaction::Cancel);
    EXPECT_EQ(model.handle(Key{KeyCode::Interrupt, {}}), Reaction::Interrupt);
}

}  // namespace

}  // namespace unit_platform_term_confirm_model_test
