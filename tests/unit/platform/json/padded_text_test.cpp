/*
 * Tests PaddedText, text followed by zero bytes that the parser may read past the end. Each
 * document must decode to the same values and errors whether it comes from a string_view, a padded
 * copy, or a string already roomy enough to be adopted without copying. read_padded loads files
 * into memory and appends the zero padding. It reports missing paths, directories, non-regular
 * files and invalid UTF-8 with error codes and messages. Moving the text or later truncating the
 * file leaves it intact.
 */
#include "platform/json/decode.hpp"

#include "platform/json/record_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/temp_tree.hpp"

namespace padded_text_test {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::PaddedText;
using platform::json::RecordReader;

struct Entry {
    std::string name;
    std::optional<std::string> note;
    std::map<std::string, std::uint32_t> sizes;
};

DecodeStatus decode(Cursor value, Entry& entry) {
    RecordReader r(value, "struct Entry");
    r.required("name", entry.name);
    r.optional("note", entry.note);
    r.optional("sizes", entry.sizes);
    return r.finish();
}

// Flattens a result into one string so values and errors compare alike. For example, name a"b with
// a null note and sizes x=1, y=2 gives a"b|-|x=1|y=2, with keys in map order.
std::string outcome(const platform::json::DecodeResult<Entry>& result) {
    if (!result) return result.error().text();
    std::string text = result->name + "|" + result->note.value_or("-");
    for (const auto& [key, size] : result->sizes) text += "|" + key + "=" + std::to_string(size);
    return text;
}

// Text parsed in place reads exactly as text parsed from a copy: values,
// errors and their positions, also at the very end of the text.
TEST(JsonPaddedText, DecodesLikeUnpaddedText) {
    // Covers a good entry, a negative size for a u32, a bad literal inside an unknown field,
    // trailing text, strings cut off at the end, empty and blank input, and a missing name.
    const std::vector<std::string> documents = {
        R"({"name": "a\"b", "note": null, "sizes": {"x": 1, "y": 2}})",
        "{\"name\": \"n\",\n \"sizes\": {\"x\": -1}}",
        R"({"name": "n", "extra": [1, {"deep": tru}]})",
        R"({"name": "n"} x)",
        R"({"name": "n)",
        R"({"name": "n", "note": "unterminated)",
        "",
        "   ",
        R"({"sizes": {}})",
    };
    for (const auto& json : documents) {
        const auto expected = outcome(platform::json::decode_document<Entry>(std::string_view(json)));
        EXPECT_EQ(outcome(platform::json::decode_document<Entry>(PaddedText(json))), expected) << json;
        // Text whose buffer already has room is taken as it is.
        std::string roomy = json;
        // Capacity beyond the text lets PaddedText use this buffer as it is; buffer records the
        // address to show that no copy was made.
        roomy.reserve(json.size() + 1000);
        const char* buffer = roomy.data();
        const PaddedText taken(std::move(roomy));
        EXPECT_EQ(taken.view().data(), buffer) << json;
        EXPECT_EQ(outcome(platform::json::decode_document<Entry>(taken)), expected) << json;
    }
}

TEST(JsonPaddedText, ReadsFilesWithTheErrorsOfTextReads) {
    test_support::TempTree tree;
    const auto file = tree.file("catalog.json", R"({"name": "from file", "sizes": {"k": 7}})");
    const auto text = platform::json::read_padded(file);
    ASSERT_TRUE(text) << text.error().outermost();
    // The note is absent, so outcome prints a dash in its place.
    EXPECT_EQ(outcome(platform::json::decode_document<Entry>(*text)), "from file|-|k=7");

    const auto missing = platform::json::read_padded(tree.path("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), std::make_error_code(std::errc::no_such_file_or_directory));

    const auto invalid = platform::json::read_padded(tree.file("bad.json", "\"\xFF\""));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().outermost(), "stream did not contain valid UTF-8");
}

void expect_zero_padding(const PaddedText& text) {
    const char* end = text.view().data() + text.view().size();
    // Every one of the padding bytes after the view's end must be zero, whatever the text length.
    for (std::size_t i = 0; i < PaddedText::padding; ++i) ASSERT_EQ(end[i], '\0') << i;
}

TEST(JsonPaddedText, ReadsTheWholeFileFollowedByZeroPadding) {
    test_support::TempTree tree;
    // Sizes around a page boundary.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096 - 10}, std::size_t{8192}}) {
        std::string json(size, ' ');
        if (size > 0) json.front() = '{';
        const auto text = platform::json::read_padded(tree.file("f" + std::to_string(size), json));
        ASSERT_TRUE(text) << text.error().outermost();
        EXPECT_EQ(text->view(), json);
        expect_zero_padding(*text);
    }
}

TEST(JsonPaddedText, KeepsTheTextAndItsRoomAcrossMoves) {
    test_support::TempTree tree;
    auto read = platform::json::read_padded(tree.file("a.json", "\"héllo\""));
    ASSERT_TRUE(read);
    // The padding must travel with the buffer on both move construction and move assignment, also
    // for an empty text.
    PaddedText moved = std::move(*read);
    EXPECT_EQ(moved.view(), "\"héllo\"");
    expect_zero_padding(moved);
    auto empty = platform::json::read_padded(tree.file("b.json", ""));
    ASSERT_TRUE(empty);
    moved = std::move(*empty);
    EXPECT_EQ(moved.view(), "");
    expect_zero_padding(moved);
}

TEST(JsonPaddedText, FailsAsReadingWould) {
    test_support::TempTree tree;
    tree.dir("folder");
    // A symlink to a character device with no end, which read_padded must refuse as not a regular
    // file instead of reading it.
    tree.symlink("device", "/dev/zero");
    struct Case {
        const char* name;
        std::errc code;
        const char* message;
    };
    for (const Case& c :
         {Case{"missing", std::errc::no_such_file_or_directory, "No such file or directory (os error 2)"},
          Case{"folder", std::errc::is_a_directory, "Is a directory (os error 21)"},
          Case{"device", std::errc::invalid_argument, "not a regular file"}}) {
        // In a bounded child: a device read without end must fail the test, not fill the memory.
        const auto seen = test_support::run_bounded([&] {
            const auto text = platform::json::read_padded(tree.path(c.name));
            if (text) return std::string("read");
            // Message and numeric code are joined so both come back from the bounded child as one
            // string.
            return text.error().outermost() + " / " + std::to_string(text.error().code().value());
        });
        EXPECT_EQ(seen, std::string(c.message) + " / " + std::to_string(std::make_error_code(c.code).value()))
            << c.name;
    }
}

// The catalog is rewritten in place while kivi may hold its text: what was
// read stays readable, since it is a copy in memory and not a mapping of the
// file (where the cut-off pages would end the program with SIGBUS).
TEST(JsonPaddedText, TheTextReadStaysWhenTheFileIsCutShort) {
    test_support::TempTree tree;
    // Three 4096-byte pages of spaces between brackets, so the text spans several pages that the
    // truncation removes.
    std::string json = "[" + std::string(3 * 4096, ' ') + "]";
    const auto file = tree.file("catalog.json", json);
    const auto seen = test_support::run_bounded([&] {
        const auto text = platform::json::read_padded(file);
        if (!text) return text.error().outermost();
        // The file is cut to zero bytes only after the read, while text is still alive and
        // compared below.
        std::filesystem::resize_file(file, 0);
        return std::string(text->view() == json ? "the text as read" : "another text");
    });
    EXPECT_EQ(seen, "the text as read");
}

}  // namespace padded_text_test
