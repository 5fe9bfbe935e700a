#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::path_text::normalize;
using platform::path_text::relative_to;

TEST(PathText, Normalize) {
    struct Case {
        std::string path;
        std::string normal;
    };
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

TEST(PathText, RelativeTo) {
    struct Case {
        std::string path;
        std::string base;
        std::optional<std::string> relative;
    };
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

}  // namespace
