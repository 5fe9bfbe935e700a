// Output that cannot be written is never reported as success: kivi ends with
// status 1 and, when only stdout failed, says so on stderr.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/kivi_runner.hpp"

namespace e2e_lost_output_test {

namespace {

using kivi_test::KiviRunner;
using kivi_test::RunResult;

struct LostOutputCase {
    const char* name;
    std::vector<std::string> args;
    const char* redirection;  // for the shell that starts kivi
    std::string err;
    friend void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }
};

class LostOutput : public testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, EndsWithStatusOne) {
    const auto& c = GetParam();
    KiviRunner runner;
    runner.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: shop\n");
    std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirection, KIVI_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = runner.run_program("/bin/sh", args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
}

const std::string kStdoutFull = "Error: failed to write to standard output: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(Cases, LostOutput,
                         testing::Values(LostOutputCase{"ParseToFullDisk", {"parse"}, "> /dev/full", kStdoutFull},
                                         LostOutputCase{"HelpToFullDisk", {"--help"}, "> /dev/full", kStdoutFull},
                                         LostOutputCase{
                                             "ParseToClosedStdout",
                                             {"parse"},
                                             ">&-",
                                             "Error: failed to write to standard output: Bad file descriptor\n"},
                                         LostOutputCase{"UsageErrorToFullDisk", {}, "2> /dev/full", ""}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace e2e_lost_output_test
