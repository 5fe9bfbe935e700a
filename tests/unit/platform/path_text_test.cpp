/*
 * Table tests for the text-only path helpers: normalize, fold, join_folded, split_leading_climbs,
 * relative_to, strip_prefix and display. No case touches the file system, so each expected value
 * follows from the characters alone, which is why "..", "." and repeated slashes each get rows of
 * their own. Every row streams its inputs on failure, so a failing row is named.
 */
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace unit_platform_path_text_test {

namespace {

using platform::path_text::fold;
using platform::path_text::join_folded;
using platform::path_text::normalize;
using platform::path_text::relative_to;
using platform::path_text::strip_prefix;

TEST(PathText, Normalize) {
    struct Case {
        std::string path;
        std::string normal;
    };
    // normalize drops empty segments, "." after the first segment and a trailing slash, but keeps
    // a leading "./" and every "..": "a//b/./c/" becomes "a/b/c" while "x/../y" is left alone.
    const std::vector<Case> cases = {
        {"./semantic_layer", "./semantic_layer"},
        {"semantic//models/", "semantic/models"},
        {"a//b/./c/", "a/b/c"},
        {"a/./b", "a/b"},
        {"./x/", "./x"},
        {"././x", "./x"},
        {".", "."},
        {"a/.", "a"},
        {"x/../y", "x/../y"},
        {"../y/", "../y"},
        {"/", "/"},
        {"//a//b//", "/a/b"},
        {"/./a", "/a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize(c.path), c.normal) << c.path;
}

TEST(PathText, Fold) {
    struct Case {
        std::string path;
        std::string folded;
    };
    // fold also cancels each ".." against the name before it, keeps a trailing slash, and turns an
    // emptied relative path into ".". Climbs above the root are dropped, so "/a/../.." folds to
    // "/", while "a/../../b" keeps its one extra climb as "../b". A "*" counts as an ordinary
    // name.
    const std::vector<Case> cases = {
        {"models", "models"},
        {"models/", "models/"},
        {"models/../models", "models"},
        {"a/./b", "a/b"},
        {"./a", "a"},
        {".", "."},
        {"./", "./"},
        {"a/..", "."},
        {"a/b/..", "a"},
        {"a/b/../", "a/"},
        {"..", ".."},
        {"../a", "../a"},
        {"../../a/../b", "../../b"},
        {"a/../../b", "../b"},
        {"models/../../G2out/models", "../G2out/models"},
        {"a//b", "a/b"},
        {"a//b//", "a/b/"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/a/../..", "/"},
        {"/", "/"},
        {"//a", "/a"},
        {"/a/b/", "/a/b/"},
        {"a/*/../b", "a/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fold(c.path), c.folded) << c.path;
}

TEST(PathText, JoinFolded) {
    struct Case {
        std::string base;
        std::string path;
        std::string joined;
    };
    // The path is folded and appended to the base as written; each ".." the fold keeps takes one
    // name off the end of the base, stopping at "/". Trace: "models/../../G2out/models" folds to
    // "../G2out/models", the climb removes "proj" from "/p/proj", giving "/p/G2out/models". An
    // absolute path ignores the base, and an empty path leaves a trailing slash.
    const std::vector<Case> cases = {
        {"/p/proj", "models", "/p/proj/models"},
        {"/p/proj", "models/", "/p/proj/models/"},
        {"/p/proj", "models/../models", "/p/proj/models"},
        {"/p/proj", "./sm//x", "/p/proj/sm/x"},
        {"/p/proj", ".", "/p/proj"},
        {"/p/proj", "a/..", "/p/proj"},
        {"/p/proj", "..", "/p"},
        {"/p/proj", "../out/./m", "/p/out/m"},
        {"/p/proj", "models/../../G2out/models", "/p/G2out/models"},
        {"/p/proj", "../../../../x", "/x"},
        {"/p/proj", "/abs/../sm/", "/sm/"},
        {"/p/proj", "/..", "/"},
        {"/p/proj", "", "/p/proj/"},
        // The base's own text stays as written unless a ".." takes a name away.
        {"./proj", "models", "./proj/models"},
        {".", "models", "./models"},
        {"a/../proj", "m/../models", "a/../proj/models"},
        {"a/../proj", "../proj/models", "a/../proj/models"},
        {".", "../out", "../out"},
        {"proj/.", "../out", "out"},
        {"proj", "..", "."},
        {"../up", "../../x", "../../x"},
        {"", "../x", "../x"},
        {"/", "../x", "/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_folded(c.base, c.path).native(), c.joined) << c.base << " + " << c.path;
}

TEST(PathText, SplitLeadingClimbs) {
    struct Case {
        std::string folded;
        std::string climbs;
        std::string rest;
    };
    // The run of leading ".." segments is split from the rest, and the slash between them belongs
    // to neither part; "." gives two empty parts.
    const std::vector<Case> cases = {
        {"a/b", "", "a/b"},    {"..", "..", ""}, {"../..", "../..", ""}, {"../../a/b", "../..", "a/b"},
        {"../a/", "..", "a/"}, {".", "", ""},    {"../", "..", ""},
    };
    for (const auto& c : cases) {
        const auto split = platform::path_text::split_leading_climbs(c.folded);
        EXPECT_EQ(split.climbs, c.climbs) << c.folded;
        EXPECT_EQ(split.rest, c.rest) << c.folded;
    }
}

TEST(PathText, RelativeTo) {
    struct Case {
        std::string path;
        std::string base;
        std::optional<std::string> relative;
    };
    // Gives the way from base to path, with one ".." per base name not shared: "/q/y" from
    // "/p/proj" shares nothing, so two climbs give "../../q/y". Repeated slashes and "." segments
    // do not count, but a ".." in the path stays as text. The result is nullopt when the base
    // holds "..", or when a relative path meets an absolute base.
    const std::vector<Case> cases = {
        {"/p/proj/x", "/p/proj", "x"},
        {"/p/proj/x/y/", "/p/proj/", "x/y"},
        {"/p/proj", "/p/proj", ""},
        {"/p/proj", "/p/proj/", ""},
        {"/p/other/y", "/p/proj", "../other/y"},
        {"/q/y", "/p/proj", "../../q/y"},
        {"/", "/p/proj", "../.."},
        {"/p", "/p/proj", ".."},
        {"/p//proj/./x", "/p/proj", "x"},
        {"/p/proj/a/../b", "/p/proj", "a/../b"},
        // An absolute path with a relative base stays as written.
        {"/abs//x/", "rel/proj", "/abs//x/"},
        // What ".." in the base leads back to cannot be told from the text.
        {"/a/b", "/a/../c", std::nullopt},
        {"/a", "/a/b/..", std::nullopt},
        {"rel", "/p/proj", std::nullopt},
        {"a/b/c", "a", "b/c"},
        {"./a/b", "a/x", "../b"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_to(c.path, c.base), c.relative) << c.path << " from " << c.base;
}

TEST(PathText, StripPrefix) {
    struct Case {
        std::string path;
        std::string base;
        std::optional<std::string> rest;
    };
    // Matches whole segments, ignoring repeated slashes and inner "." segments, and returns what
    // follows, or nullopt. For example "/p/modelsx/a" does not begin with the segment "models". A
    // leading "." is a segment of its own, so "./a/b.yml" matches base "." but not "a". An
    // absolute path never matches a relative base or the reverse.
    const std::vector<Case> cases = {
        {"models/staging/a/b.yml", "models", "staging/a/b.yml"},
        {"/p/models/x.yml", "/p/models", "x.yml"},
        {"/p/models/x.yml", "/p/models/", "x.yml"},
        {"/p//models/./x.yml", "/p/models", "x.yml"},
        {"./a/b.yml", ".", "a/b.yml"},
        {"./a/b.yml", "a", std::nullopt},
        {"a/b.yml", "./a", std::nullopt},
        {"x.yml", "x.yml", ""},
        {"/p/models", "/p/models/x", std::nullopt},
        {"/p/modelsx/a", "/p/models", std::nullopt},
        {"p/a", "/p", std::nullopt},
        {"/p/a", "p", std::nullopt},
        {"../up/a", "../up", "a"},
        {"a/b", "", "a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_prefix(c.path, c.base), c.rest) << c.path << " | " << c.base;
}

TEST(PathText, DisplayShowsIllFormedBytesAsReplacementCharacters) {
    EXPECT_EQ(platform::path_text::display("models/已发货.yml"), "models/已发货.yml");
    // One ill-formed byte becomes the three bytes of a replacement character; well-formed UTF-8
    // above passes through unchanged.
    EXPECT_EQ(platform::path_text::display("bad\xff.yml"), "bad\xEF\xBF\xBD.yml");
}

}  // namespace

}  // namespace unit_platform_path_text_test
