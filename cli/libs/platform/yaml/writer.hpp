#pragma once
// Writes one YAML document in block style, keys in the order they are given.
// Strings are written plain where a plain scalar reads back as the same
// string in YAML 1.1 and 1.2 readers, double-quoted otherwise; UTF-8 text is
// written as it is, only non-printable characters are escaped.
//
//     Writer w;
//     w.begin_mapping();
//     w.key("name");
//     w.string(model.name);
//     w.end_mapping();
//     Result<std::string> text = w.finish();
//
// Misuse (a value where a key is due, unbalanced ends, a second top-level
// value) and text that is not UTF-8 are reported by finish(); calls after the
// first error are ignored.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/yaml/owned.hpp"

namespace platform::yaml {

class Writer {
public:
    void begin_mapping();
    void end_mapping();
    void begin_sequence();
    void end_sequence();
    // A mapping key (written like a string).
    void key(std::string_view text);
    void string(std::string_view text);
    void null();
    void boolean(bool value);

    // One entry: the key, then the value by its kind (text, optional text as
    // null when absent, or boolean).
    template <class T>
    void field(std::string_view name, const T& v) {
        key(name);
        if constexpr (std::same_as<T, bool>) {
            boolean(v);
        } else if constexpr (std::same_as<T, std::optional<std::string>>) {
            if (v) {
                string(*v);
            } else {
                null();
            }
        } else {
            string(std::string_view(v));
        }
    }
    // An owned tree as read: plain scalars keep their text as written (a
    // number stays a number), other scalars are written as strings, tags are
    // kept, collections are written in block style.
    void node(const OwnedNode& node);

    // The document text, ending in a newline.
    Result<std::string> finish();

private:
    enum class Kind { mapping, sequence };
    struct Frame {
        Kind kind;
        std::size_t indent;  // column of the children
        bool inline_first;   // the first child continues the open line
        bool has_children = false;
        bool awaiting_value = false;
        bool explicit_key = false;  // the pending key was written with "?"
    };

    // What the current, unfinished output line ends with.
    enum class Open { none, implicit_key, marker };

    void fail(std::string message);
    bool expecting_key() const;
    // Opens the line of the next child of the innermost collection.
    void start_child_line();
    // Writes what precedes a value that is not a key; false on misuse.
    bool before_value();
    // `text` is already formatted: plain text, a double-quoted literal or
    // empty for an empty plain scalar.
    void scalar(std::string_view text, std::string_view tag);
    void key_text(std::string_view text, std::string_view tag);
    void begin(Kind kind, std::string_view tag);
    void end(Kind kind);
    void write_tag(std::string_view tag);
    void write_owned(const OwnedNode& node);
    // The string as a scalar: plain where that reads back the same, else
    // double-quoted; a failure when it is not UTF-8.
    void string_scalar(std::string_view text, std::string_view tag);

    std::string out_;
    // The last double-quoted scalar; its buffer is reused for the next.
    std::string quoted_;
    std::vector<Frame> frames_;
    Open open_ = Open::none;
    bool done_ = false;
    std::optional<std::string> error_;
};

}  // namespace platform::yaml
