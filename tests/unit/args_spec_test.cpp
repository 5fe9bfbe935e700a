#include "args_spec.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace unit_args_spec_test {

namespace {

using kivi_cli::Commands;
using kivi_cli::args_spec::command_specs;
using kivi_cli::args_spec::CommandSpec;
using kivi_cli::args_spec::find_command;
using kivi_cli::args_spec::flag_option;
using kivi_cli::args_spec::OptionSpec;
using kivi_cli::args_spec::OptionValues;
using kivi_cli::args_spec::value_option;

const OptionSpec& option_of(std::string_view command, std::string_view id) {
    for (const OptionSpec& option : find_command(command)->options) {
        if (option.id == id) return option;
    }
    throw std::invalid_argument(std::string(id));
}

// The rows find their options while compiling; a mistyped id does not build.
constexpr OptionSpec kSomeOptions[] = {
    {.id = "path", .long_name = "path", .value_name = "PATH"},
    {.id = "dry_run", .long_name = "dry-run"},
};
static_assert(&value_option(kSomeOptions, "path") == &kSomeOptions[0]);
static_assert(&flag_option(kSomeOptions, "dry_run") == &kSomeOptions[1]);

// Each row reads its options as it builds; running every builder once finds
// one that reads another command's option.
TEST(CommandTable, EachRowBuildsItsOwnCommandInVariantOrder) {
    const auto& specs = command_specs();
    ASSERT_EQ(specs.size(), std::variant_size_v<Commands>);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(std::string(specs[i].name));
        ASSERT_NE(specs[i].build, nullptr);
        EXPECT_EQ(specs[i].build(OptionValues(specs[i])).index(), i);
    }
}

TEST(CommandTable, ReadingAnOptionTheCommandLacksStopsAtOnce) {
    const OptionValues values(*find_command("deploy"));
    // Another command's option, though its id is the same as one of deploy's.
    EXPECT_DEATH(values.text(option_of("parse", "path")), "command table: 'deploy' has no value option 'path'");
    EXPECT_DEATH(values.text(option_of("init", "destination_path")),
                 "command table: 'deploy' has no value option 'destination_path'");
    EXPECT_DEATH(values.flag(option_of("auth", "local")), "command table: 'deploy' has no flag 'local'");
    // A flag read as a value, and a value read as a flag.
    EXPECT_DEATH(values.text(option_of("deploy", "dry_run")), "'deploy' has no value option 'dry_run'");
    EXPECT_DEATH(values.flag(option_of("deploy", "path")), "'deploy' has no flag 'path'");
}

}  // namespace

}  // namespace unit_args_spec_test
