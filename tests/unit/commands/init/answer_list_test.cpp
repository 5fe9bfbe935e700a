#include "commands/init/answer_list.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_commands_init_answer_list_test {

namespace {

using kivi_cli::commands::init::split_answer_list;

struct SplitCase {
    const char* name;
    std::string answer;
    std::vector<std::string> expected;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitAnswerList : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAnswerList, KeepsTrimmedNonEmptyEntriesInOrder) {
    EXPECT_EQ(split_answer_list(GetParam().answer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAnswerList,
                         testing::Values(SplitCase{"empty answer", "", {}}, SplitCase{"blanks only", "  \t ", {}},
                                         SplitCase{"commas only", " , ,, ", {}},
                                         SplitCase{"one entry", "./semantic_layer", {"./semantic_layer"}},
                                         SplitCase{"blanks around and an empty piece", "  a ,, b/c  ,", {"a", "b/c"}},
                                         SplitCase{"inner blanks kept", " my models , x", {"my models", "x"}},
                                         // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE are white space too.
                                         SplitCase{"unicode white space", "\u3000a\u00a0,\u3000", {"a"}}));

}  // namespace

}  // namespace unit_commands_init_answer_list_test
