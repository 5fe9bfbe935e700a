/*
 * Checks that ChoiceFilter keeps the indices of the options containing the typed text, compared
 * without regard to case across Unicode. Each case types its text one UTF-8 character per Char key
 * and then compares the stored text and the matching indices. A second test checks that Backspace
 * widens the match set again.
 */
#include "platform/term/choice.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf8.hpp"

namespace unit_platform_term_choice_filter_test {

namespace {

using platform::term::ChoiceFilter;
using platform::term::Key;
using platform::term::KeyCode;

// One filter scenario. `matches` lists indices into `options`, in list order.
struct FilterCase {
    const char* name;
    std::vector<std::string> options;
    std::string typed;  // typed one character at a time
    std::vector<size_t> matches;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

class ChoiceFilterCase : public testing::TestWithParam<FilterCase> {};

TEST_P(ChoiceFilterCase, KeepsTheOptionsThatHoldTheTypedTextWithoutRegardToCase) {
    const auto& c = GetParam();
    ChoiceFilter filter(c.options);
    // The loop steps by the UTF-8 length of each character, so a multibyte character such as "é"
    // or "𐐨" goes in as one key, never as a fragment.
    for (size_t i = 0; i < c.typed.size(); i += platform::utf8::char_length(c.typed, i)) {
        // Every typed character must be accepted by apply.
        ASSERT_TRUE(filter.apply(Key{KeyCode::Char, c.typed.substr(i, platform::utf8::char_length(c.typed, i))}));
    }
    // The text is kept exactly as typed. Case folding applies only to the comparison.
    EXPECT_EQ(filter.text(), c.typed);
    EXPECT_EQ(filter.matches(), c.matches);
}

// Folding beyond ASCII: "ß" matches "ss", so "strass" finds "Straße" and "STRASSE" but not
// "Strasbourg". Final and medial sigma are the same letter, and the Kelvin sign matches "k". The
// "ﬁ" ligature matches "FI", and the title-case and capital forms of a digraph match each other.
// Dotless ı stays a different letter, so "IL" finds only "ilik". Text without case, such as
// Chinese, must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceFilterCase,
    testing::Values(FilterCase{"Ascii", {"BigQuery", "Snowflake", "SQL Server"}, "sNoW", {1}},
                    FilterCase{"AccentedCapitals", {"ÉTÉ", "hiver"}, "été", {0}},
                    FilterCase{"CapitalSigmaTypedBeforeTheWordGoesOn", {"ΑΣΤΡΑ", "ΑΛΛΟ"}, "ΑΣ", {0}},
                    FilterCase{"FinalSigmaMatchesTheOtherForms", {"ΟΔΟΣ", "οδοσ_x"}, "οδος", {0, 1}},
                    FilterCase{"SharpSMatchesDoubleS", {"Straße", "Strasbourg", "STRASSE"}, "strass", {0, 2}},
                    FilterCase{"CapitalSharpS", {"Straße"}, "STRAẞE", {0}},
                    FilterCase{"Ligature", {"ﬁle", "other"}, "FI", {0}},
                    FilterCase{"KelvinSign", {"\u212Aelvin", "Celsius"}, "kel", {0}},
                    FilterCase{"TitleCaseDigraph", {"ǅemal"}, "Ǆ", {0}},
                    FilterCase{"OutsideTheBasicPlane", {"𐐀𐐁", "ab"}, "𐐨", {0}},
                    FilterCase{"DotlessIIsAnotherLetter", {"ılık", "ilik"}, "IL", {1}},
                    FilterCase{"NoCaseInChinese", {"模型", "数据"}, "数", {1}}),
    [](const auto& info) { return info.param.name; });

// Trace: "marts_fx" matches nothing. One Backspace gives "marts_f", which matches only
// "Marts_Finance". Three more Backspaces give "mart", which matches both marts entries again but
// never "staging".
TEST(ChoiceFilter, BackspaceBringsBackWhatTheLongerTextLeftOut) {
    ChoiceFilter filter({"marts", "Marts_Finance", "staging"});
    for (const char* typed : {"m", "a", "r", "t", "s", "_", "f", "x"}) filter.apply(Key{KeyCode::Char, typed});
    EXPECT_TRUE(filter.matches().empty());
    filter.apply(Key{KeyCode::Backspace, {}});
    EXPECT_EQ(filter.matches(), std::vector<size_t>{1});
    for (int i = 0; i < 3; ++i) filter.apply(Key{KeyCode::Backspace, {}});
    EXPECT_EQ(filter.text(), "mart");
    EXPECT_EQ(filter.matches(), (std::vector<size_t>{0, 1}));
}

}  // namespace

}  // namespace unit_platform_term_choice_filter_test
