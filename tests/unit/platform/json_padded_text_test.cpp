/*
 * Tests PaddedText, a text buffer prepared for in-place parsing, and read_padded, which loads a
 * file into one. decode_document must give the same Entry or error from a PaddedText as from a
 * plain string_view, and a string that already has spare capacity is taken over without copying.
 * outcome turns any result into one comparable string, so values and error messages are checked
 * alike.
 */
#include "platform/json_padded_text.hpp"

#include "platform/json_decode.hpp"
#include "platform/json_record_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_tree.hpp"

namespace padded_text_test {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::PaddedText;
using platform::json::RecordReader;

// sizes maps each key to an unsigned count, so a negative size such as -1 must fail to decode.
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

// Success becomes name|note|key=size..., with "-" for a missing note and keys in the map's sorted
// order; failure becomes the error text, so both cases compare as plain strings.
std::string outcome(const platform::json::DecodeResult<Entry>& result) {
    if (!result) return result.error().text();
    std::string text = result->name + "|" + result->note.value_or("-");
    for (const auto& [key, size] : result->sizes) text += "|" + key + "=" + std::to_string(size);
    return text;
}

// Text parsed in place reads exactly as text parsed from a copy: values,
// errors and their positions, also at the very end of the text.
TEST(JsonPaddedText, DecodesLikeUnpaddedText) {
    // The list includes texts cut short inside a string, empty and blank texts, and a missing
    // required name, so errors at the very end of the buffer are compared too.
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
        // Extra capacity lets PaddedText keep this buffer as it is; the check below compares
        // buffer addresses to prove no copy was made.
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
    EXPECT_EQ(outcome(platform::json::decode_document<Entry>(*text)), "from file|-|k=7");

    const auto missing = platform::json::read_padded(tree.path("missing.json"));
    ASSERT_FALSE(missing);
    // A missing file is reported through the error's code, not through its message.
    EXPECT_EQ(missing.error().code(), std::make_error_code(std::errc::no_such_file_or_directory));

    const auto invalid = platform::json::read_padded(tree.file("bad.json", "\"\xFF\""));
    ASSERT_FALSE(invalid);
    // Invalid UTF-8 in a file fails at read time, before any decoding.
    EXPECT_EQ(invalid.error().outermost(), "stream did not contain valid UTF-8");
}

}  // namespace padded_text_test
