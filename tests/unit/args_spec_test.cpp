#include "args_spec.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

namespace unit_args_spec_test {

namespace {

using kivi_cli::Commands;
using kivi_cli::args_spec::command_specs;
using kivi_cli::args_spec::CommandSpec;
using kivi_cli::args_spec::find_command;
using kivi_cli::args_spec::OptionValues;

// Each row reads its options by id as it builds; running every builder once
// finds an id that names no option of its command.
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
    const CommandSpec& deploy = *find_command("deploy");
    const OptionValues values(deploy);
    EXPECT_DEATH(values.text("pth"), "command table: 'deploy' has no value option 'pth'");
    EXPECT_DEATH(values.flag("dry-run"), "command table: 'deploy' has no flag 'dry-run'");
    // A flag read as a value, and a value read as a flag.
    EXPECT_DEATH(values.text("dry_run"), "has no value option 'dry_run'");
    EXPECT_DEATH(values.flag("path"), "has no flag 'path'");
    // Another command's option.
    EXPECT_DEATH(values.text("destination_path"), "'deploy' has no value option 'destination_path'");
}

}  // namespace

}  // namespace unit_args_spec_test
