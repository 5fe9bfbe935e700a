#include "platform/json/piecewise.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/json/document.hpp"
#include "platform/json/syntax.hpp"
#include "platform/utf8.hpp"

namespace platform::json::detail {
namespace {

// Bytes that end a scalar at the top level.
constexpr std::array<bool, 256> scalar_ends() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view(",}] \t\n\r")) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kScalarEnds = scalar_ends();

// Finds the top level's members and the entries of its large maps without
// parsing their values: strings are followed to their closing quote and
// brackets counted, no more. The values are parsed afterwards, each on its own,
// so whatever is wrong inside them is found then. Anything unusual where the
// splitter itself reads (escapes or control characters in the keys it reads,
// anything but white space, ':' and ',' between the parts, a large map that is
// not an object) ends the split: such a document is decoded whole.
class Splitter {
public:
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    struct LargeMap {
        std::size_t index;  // of its key
        std::vector<Entry> entries;
    };

    Splitter(std::string_view text, const std::vector<std::string_view>& keys) : text_(text), keys_(keys) {}

    // True when the text was split; then the parts are below.
    bool run() {
        skip_white_space();
        if (peek() != '{') return false;
        ++pos_;
        skip_white_space();
        std::size_t copied = 0;
        for (bool more = true; more;) {
            std::string_view key;
            if (!member_key(key)) return false;
            const auto large = std::find(keys_.begin(), keys_.end(), key);
            if (large != keys_.end()) {
                const std::size_t value_start = pos_;
                LargeMap map{static_cast<std::size_t>(large - keys_.begin()), {}};
                if (!entries(map.entries)) return false;
                top_level_.append(text_.substr(copied, value_start - copied));
                top_level_ += "{}";
                copied = pos_;
                maps_.push_back(std::move(map));
            } else if (!skip_value()) {
                return false;
            }
            if (!after_member(more)) return false;
        }
        if (maps_.empty()) return false;
        // The closing brace and what follows are left to the parser of the top level.
        top_level_.append(text_.substr(copied));
        return true;
    }

    // The text with each large map written "{}".
    const std::string& top_level() const { return top_level_; }
    const std::vector<LargeMap>& maps() const { return maps_; }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skip_white_space() {
        while (pos_ < text_.size() && is_json_whitespace(text_[pos_])) ++pos_;
    }

    // Where the string that starts here ends, just past its closing quote;
    // npos when it does not end.
    std::size_t string_end() const {
        const std::size_t length = string_length(text_.substr(pos_));
        return length == 0 ? std::string_view::npos : pos_ + length;
    }

    // A key read by the splitter: no escapes, no control characters, UTF-8.
    bool plain_string(std::string_view& out) {
        if (peek() != '"') return false;
        const std::size_t end = string_end();
        if (end == std::string_view::npos) return false;
        out = text_.substr(pos_ + 1, end - pos_ - 2);
        bool ascii = true;
        for (const char c : out) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || c == '\\') return false;
            ascii = ascii && byte < 0x80;
        }
        if (!ascii && !utf8::is_valid(out)) return false;
        pos_ = end;
        return true;
    }

    // Passes over the value that starts here.
    bool skip_value() {
        const char first = peek();
        if (first == '"') {
            const std::size_t end = string_end();
            if (end == std::string_view::npos) return false;
            pos_ = end;
            return true;
        }
        if (first == '{' || first == '[') return skip_container();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !kScalarEnds[static_cast<unsigned char>(text_[pos_])]) ++pos_;
        return pos_ > start;
    }

    // Passes over the object or array that starts here.
    bool skip_container() {
        const std::size_t length = container_length(text_.substr(pos_));
        pos_ += length;
        return length != 0;
    }

    // The entries of a large map, each an object.
    bool entries(std::vector<Entry>& out) {
        if (peek() != '{') return false;
        ++pos_;
        skip_white_space();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        for (bool more = true; more;) {
            std::string_view key;
            if (!member_key(key) || peek() != '{') return false;
            const std::size_t start = pos_;
            if (!skip_container()) return false;
            out.push_back(Entry{key, text_.substr(start, pos_ - start)});
            if (!after_member(more)) return false;
        }
        return true;
    }

    // A member's key and the ':' after it, with the white space around.
    bool member_key(std::string_view& key) {
        if (!plain_string(key)) return false;
        skip_white_space();
        if (peek() != ':') return false;
        ++pos_;
        skip_white_space();
        return true;
    }

    // What follows a member: ',' and another member (`more`), or the
    // object's closing brace, which is passed over.
    bool after_member(bool& more) {
        skip_white_space();
        const char next = peek();
        if (next != ',' && next != '}') return false;
        ++pos_;
        more = next == ',';
        if (more) skip_white_space();
        return true;
    }

    std::string_view text_;
    const std::vector<std::string_view>& keys_;
    std::size_t pos_ = 0;
    std::string top_level_;
    std::vector<LargeMap> maps_;
};

// The depth of a large map's entries: inside the root object and the map.
constexpr int kEntryDepth = 2;

}  // namespace

bool decode_large_maps(HeldText& text, const std::vector<std::string_view>& keys, FunctionRef<DecodeStatus(Cursor)> top,
                       FunctionRef<DecodeStatus(std::size_t map, std::string_view key, Cursor)> entry) {
    Splitter splitter(text.view(), keys);
    if (!splitter.run()) return false;
    // One parser for every piece: its index is made for the largest and reused.
    od::parser parser;
    const std::string_view top_level = text.keep(splitter.top_level(), PaddedText::padding);
    Document top_document{top_level.data(), top_level.size()};
    top_document.held = &text;
    top_document.strings = Document::Strings::borrowed;
    if (!decode_text(top_document, parser, top)) return false;
    for (const Splitter::LargeMap& map : splitter.maps()) {
        for (const Splitter::Entry& item : map.entries) {
            // The rest of the text, and its padding, follow each piece.
            Document piece{item.value.data(), item.value.size()};
            piece.held = &text;
            piece.strings = Document::Strings::borrowed;
            piece.depth = kEntryDepth;
            const auto each = [&](Cursor value) { return entry(map.index, item.key, value); };
            if (!decode_text(piece, parser, each)) return false;
        }
    }
    return true;
}

}  // namespace platform::json::detail
