/*
 * Tests relative_to_project, which turns a directory entry into the form stored for a project.
 * Relative entries are normalised, absolute ones are made relative to an absolute project
 * directory, and nullopt means no relative form could be worked out.
 */
#include "commands/init/semantic_model_directories.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace unit_commands_init_semantic_model_directories_test {

namespace {

using kivi_cli::commands::init::relative_to_project;

struct RelativeCase {
    const char* name;
    std::string entry;
    std::string project_dir;
    std::optional<std::string> expected;
    friend void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }
};

class RelativeToProject : public testing::TestWithParam<RelativeCase> {};

// The entry is passed first and the project directory second.
TEST_P(RelativeToProject, StoresTheEntry) {
    EXPECT_EQ(relative_to_project(GetParam().entry, GetParam().project_dir), GetParam().expected);
}

// Worked case: "/srv/x" against "/work/a/p" shares only the root, so the result climbs three
// levels, one per project component, to give "../../../srv/x". A relative project directory leaves
// absolute entries untouched, and a ".." in the project directory is tolerated inside the shared
// part but gives nullopt where the two paths part.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeToProject,
    testing::Values(RelativeCase{"leading dot kept", "./semantic_layer", "/p", "./semantic_layer"},
                    RelativeCase{"plain relative", "semantic/models", "/p", "semantic/models"},
                    RelativeCase{"doubled and trailing separators", "a//b///c/", "/p", "a/b/c"},
                    RelativeCase{"inner dots dropped", "./a/./b/.", "/p", "./a/b"},
                    RelativeCase{"dot dot kept", "../shared//x/", "/p", "../shared/x"},
                    RelativeCase{"absolute inside", "/work/p/x", "/work/p", "x"},
                    RelativeCase{"absolute deeper inside", "/work/p/x//y/", "/work/p", "x/y"},
                    RelativeCase{"absolute equal", "/work/p", "/work/p", ""},
                    RelativeCase{"absolute equal with trailing separator", "/work/p/", "/work/p", ""},
                    RelativeCase{"absolute outside", "/work/other/x", "/work/p", "../other/x"},
                    RelativeCase{"absolute outside, deeper project", "/srv/x", "/work/a/p", "../../../srv/x"},
                    RelativeCase{"absolute above", "/work", "/work/p", ".."},
                    RelativeCase{"relative project dir keeps absolute", "/work/p/x", "proj", "/work/p/x"},
                    RelativeCase{"relative project dir, relative entry", "a//b/", "proj", "a/b"},
                    RelativeCase{"dot dot in project dir at the difference", "/work/x", "/work/../p", std::nullopt},
                    RelativeCase{"dot dot in project dir inside the common part", "/a/../b/x", "/a/../b", "x"}));

}  // namespace

}  // namespace unit_commands_init_semantic_model_directories_test
