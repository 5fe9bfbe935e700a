#include "platform/write_guard.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace unit_platform_write_guard_test {

namespace {

namespace stdfs = std::filesystem;
using platform::WriteGuard;

// A project with links of every kind beside it:
//   project/                      the directory of kiv.yml
//     kiv.yml -> outside file     dangling -> missing outside file
//     models/marts/orders.sql     models/out -> outside directory
//     models/in -> ../semantic    file_in -> models/marts/orders.sql
//     models/round -> out of the project and back into project/semantic
//     sibling -> ../project-out   (its name begins with the project's)
//     loop_a <-> loop_b
//   outside/kiv.yml, outside/shared/ (a directory the user names),
//     shared/in -> sub, shared/out -> ../../elsewhere, file_out -> ../elsewhere/a.yml
//   alias_project -> project, alias_outside -> outside
class WriteGuardTest : public testing::Test {
protected:
    void SetUp() override {
        tree_.file("project/models/marts/orders.sql", "select 1");
        tree_.dir("project/semantic");
        tree_.file("outside/kiv.yml", "mine");
        tree_.dir("outside/shared/sub");
        tree_.dir("elsewhere");
        tree_.dir("project-out");
        tree_.symlink("project/kiv.yml", "../outside/kiv.yml");
        tree_.symlink("project/dangling", "../outside/nothing.yml");
        tree_.symlink("project/models/out", "../../outside");
        tree_.symlink("project/models/in", "../semantic");
        tree_.symlink("project/file_in", "models/marts/orders.sql");
        tree_.symlink("outside/back_in", "../project/semantic");
        tree_.symlink("project/models/round", "../../outside/back_in");
        tree_.symlink("project/sibling", "../project-out");
        tree_.symlink("project/loop_a", "loop_b");
        tree_.symlink("project/loop_b", "loop_a");
        tree_.symlink("outside/shared/in", "sub");
        tree_.symlink("outside/shared/out", "../../elsewhere");
        tree_.symlink("outside/file_out", "../elsewhere/a.yml");
        tree_.symlink("alias_project", "project");
        tree_.symlink("alias_outside", "outside");
    }

    stdfs::path at(const std::string& relative) const { return tree_.path(relative); }
    std::string shown(const std::string& relative) const { return at(relative).string(); }

    test_support::TempTree tree_;
};

struct GuardCase {
    const char* name;
    const char* project;
    std::optional<const char*> named;
    const char* target;
    // The step named as leading out, and whether it is itself a link; none when allowed.
    std::optional<const char*> refused_at = std::nullopt;
    bool refused_at_link = true;
};

TEST_F(WriteGuardTest, RefusesOnlyWhereALinkLeadsOut) {
    const std::vector<GuardCase> cases = {
        // Allowed: no link, or links that stay inside.
        {"plain file", "project", {}, "project/models/marts/orders.yml"},
        {"folders still to make", "project", {}, "project/models/marts/new/deeper/orders.yml"},
        {"folder linked inside", "project", {}, "project/models/in/orders.yml"},
        {"file linked inside", "project", {}, "project/file_in"},
        {"link that ends inside after leaving", "project", {}, "project/models/round/orders.yml"},
        {"project reached through a link", "alias_project", {}, "alias_project/models/marts/orders.yml"},
        {"named folder outside", "project", "project/../outside/shared", "project/../outside/shared/x.yml"},
        {"link inside the named folder", "project", "project/../outside/shared", "project/../outside/shared/in/x.yml"},
        {"named folder spelled through a link", "project", "alias_outside/shared", "alias_outside/shared/x.yml"},
        {"file in a folder the user gave whole", "project", {}, "outside/new.yml"},
        // Refused: a link on the way, or the file itself, leads out.
        {"file linked out", "project", {}, "project/kiv.yml", "project/kiv.yml"},
        {"dangling link out", "project", {}, "project/dangling", "project/dangling"},
        {"folder linked out", "project", {}, "project/models/out/orders.yml", "project/models/out"},
        {"the linked folder itself", "project", {}, "project/models/out", "project/models/out"},
        {"folders to make below a link out", "project", {}, "project/models/out/a/b.yml", "project/models/out"},
        {"link to a sibling named like the project", "project", {}, "project/sibling/x.yml", "project/sibling"},
        {"up from a folder linked out", "project", {}, "project/models/out/../x.yml", "project/models/out"},
        {"project reached through a link", "alias_project", {}, "alias_project/kiv.yml", "alias_project/kiv.yml"},
        {"link out of the named folder", "project", "project/../outside/shared", "project/../outside/shared/out/x.yml",
         "project/../outside/shared/out"},
        {"named folder inside, linked out", "project", "project/models/out", "project/models/out/x.yml",
         "project/models/out"},
        {"file link out of a folder the user gave whole", "project", {}, "outside/file_out", "outside/file_out"},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<stdfs::path> named;
        if (c.named) named = at(*c.named);
        WriteGuard guard(at(c.project), named);
        const auto checked = guard.check(at(c.target));
        if (!c.refused_at) {
            EXPECT_TRUE(checked.has_value()) << checked.error().outermost();
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().outermost(),
                  "symbolic link '" + shown(*c.refused_at) + "' leads out of the project directory");
        EXPECT_EQ(checked.error().code(), std::errc::operation_not_permitted);
    }
}

// "self" stays inside, but ".." from it is the project's own parent, though
// the text still reads as inside the project.
TEST_F(WriteGuardTest, AStepThatIsNoLinkItselfIsNamedAsGoingThroughOne) {
    tree_.symlink("project/self", ".");
    const auto checked = WriteGuard(at("project")).check(at("project/self/../outside/x.yml"));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().outermost(),
              "'" + shown("project/self/..") + "' leads out of the project directory through a symbolic link");
}

TEST_F(WriteGuardTest, RelativePathsAreNamedAsWritten) {
    test_support::CurrentDir cwd(at("project"));
    WriteGuard guard(".");
    const auto checked = guard.check("models/out/orders.yml");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().outermost(), "symbolic link 'models/out' leads out of the project directory");
    EXPECT_TRUE(guard.check("models/in/orders.yml").has_value());
    EXPECT_TRUE(WriteGuard("../project").check("../project/models/marts/orders.yml").has_value());
}

TEST_F(WriteGuardTest, ALoopOfLinksIsTheSystemsError) {
    const auto checked = WriteGuard(at("project")).check(at("project/loop_a/x.yml"));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().outermost(), "Too many levels of symbolic links (os error 40)");
}

// A guard serves a whole run: folders made after its first check, and links
// that appear in them, are judged as they are when each file is checked.
TEST_F(WriteGuardTest, FoldersMadeAfterTheFirstCheckAreStillLookedInto) {
    WriteGuard guard(at("project"), at("outside/fresh"));
    EXPECT_TRUE(guard.check(at("project/semantic/new")).has_value());
    EXPECT_TRUE(guard.check(at("outside/fresh/x.yml")).has_value());
    tree_.symlink("project/semantic/new", "../../elsewhere");
    tree_.dir("outside/fresh");
    tree_.symlink("outside/fresh/out", "../../elsewhere");
    EXPECT_FALSE(guard.check(at("project/semantic/new/x.yml")).has_value());
    EXPECT_FALSE(guard.check(at("outside/fresh/out/x.yml")).has_value());
}

// Files come folder by folder: each file of a folder already walked is
// still looked at itself.
TEST_F(WriteGuardTest, EachFileOfAFolderIsLookedAt) {
    tree_.symlink("project/models/marts/linked.yml", "../../../outside/kiv.yml");
    WriteGuard guard(at("project"));
    EXPECT_TRUE(guard.check(at("project/models/marts/a.yml")).has_value());
    EXPECT_TRUE(guard.check(at("project/models/marts/b.yml")).has_value());
    const auto linked = guard.check(at("project/models/marts/linked.yml"));
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().outermost(),
              "symbolic link '" + shown("project/models/marts/linked.yml") + "' leads out of the project directory");
    EXPECT_FALSE(guard.check(at("project/models/out/c.yml")).has_value());
    EXPECT_TRUE(guard.check(at("project/models/marts/c.yml")).has_value());
}

}  // namespace

}  // namespace unit_platform_write_guard_test
