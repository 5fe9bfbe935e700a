/*
 * Tests map_text, which maps a file and hands back its contents as text followed by
 * MappedText::kPadding zero bytes. The tests check whole-content round trips at sizes near a page,
 * the empty file, and move construction and assignment. They also check that failures carry the
 * same error code and message a plain read would give. expect_padding is shared by the first two
 * tests and reads the bytes just past the text.
 */
#include "platform/mapped_text.hpp"

#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace {

using platform::fs::map_text;
using platform::fs::MappedText;

// Reads exactly kPadding bytes after the end of text(), so it shows only that the padding is
// present and zero. ASSERT_EQ here returns from this helper, not from the calling test.
void expect_padding(const MappedText& mapped) {
    const char* end = mapped.text().data() + mapped.text().size();
    for (std::size_t i = 0; i < MappedText::kPadding; ++i) ASSERT_EQ(end[i], '\0') << i;
}

TEST(MappedText, GivesTheWholeTextFollowedByZeroPadding) {
    test_support::TempTree tree;
    // Sizes around a page boundary, where the padding needs a page of its own.
    for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4096 - 10}, std::size_t{8192}}) {
        std::string text(size, 'x');
        text.front() = '{';
        const auto path = tree.file("f" + std::to_string(size), text);
        auto mapped = map_text(path);
        // outermost() is the error's top message; it is streamed only when the assertion fails.
        ASSERT_TRUE(mapped) << mapped.error().outermost();
        EXPECT_EQ(mapped->text(), text);
        expect_padding(*mapped);
    }
}

TEST(MappedText, AnEmptyFileIsAnEmptyText) {
    test_support::TempTree tree;
    auto mapped = map_text(tree.file("empty", ""));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->text(), "");
    expect_padding(*mapped);
}

TEST(MappedText, SurvivesAMove) {
    test_support::TempTree tree;
    auto mapped = map_text(tree.file("a", "héllo"));
    ASSERT_TRUE(mapped);
    // Move construction first, then move assignment over a live mapping, which must leave the
    // moved-to object showing the second, empty file.
    MappedText moved = std::move(*mapped);
    EXPECT_EQ(moved.text(), "héllo");
    auto small = map_text(tree.file("b", ""));
    ASSERT_TRUE(small);
    moved = std::move(*small);
    EXPECT_EQ(moved.text(), "");
}

TEST(MappedText, FailsAsReadingWould) {
    test_support::TempTree tree;
    tree.dir("folder");
    tree.file("bad", "ok \xff");
    struct Case {
        const char* name;
        std::errc code;
        const char* message;
    };
    // OS failures read "<description> (os error N)" as os_error_text renders them; a file that is
    // not UTF-8 gets illegal_byte_sequence and its own message.
    for (const Case& c : {Case{"missing", std::errc::no_such_file_or_directory, "No such file or directory (os error 2)"},
                          Case{"folder", std::errc::is_a_directory, "Is a directory (os error 21)"},
                          Case{"bad", std::errc::illegal_byte_sequence, "stream did not contain valid UTF-8"}}) {
        auto mapped = map_text(tree.path(c.name));
        ASSERT_FALSE(mapped) << c.name;
        EXPECT_EQ(mapped.error().code(), c.code) << c.name;
        EXPECT_EQ(mapped.error().outermost(), c.message) << c.name;
    }
}

}  // namespace
