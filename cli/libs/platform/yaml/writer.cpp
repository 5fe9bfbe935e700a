/*
 * Writes block-style YAML into out_ while a stack of Frames tracks the open collections and open_
 * records how the current line ends. Every public call passes through begin, end or scalar. A
 * scalar goes to key_text when the innermost mapping awaits a key; otherwise before_value first
 * writes the "-" or ":" marker. string_scalar picks plain or double-quoted text, and write_owned
 * replays a read tree. The first misuse is stored in error_ for finish() to report, and done_
 * marks the single top-level value as complete.
 */
#include "platform/yaml/writer.hpp"

#include <fmt/format.h>

#include "platform/utf8.hpp"
#include "platform/yaml/scalar.hpp"

namespace platform::yaml {

namespace {

// Longest key written in the implicit "key: value" form; YAML limits
// implicit keys to 1024 characters.
constexpr std::size_t max_implicit_key = 1024;
// Tags under this prefix get the "!!" shorthand, so "tag:yaml.org,2002:str" is written as "!!str".
constexpr std::string_view core_tag_prefix = "tag:yaml.org,2002:";

// A double-quoted scalar on one line, written into `out` (emptied first).
// Printable characters, non-ASCII ones included, stay as they are; the rest
// are escaped.
void double_quoted(std::string_view text, std::string& out) {
    // The caller passes quoted_, whose buffer holds the previous quoted scalar, so it must be
    // emptied before use.
    out.clear();
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        // next_code_point moves i past the whole character, so start..i spans its bytes, and a
        // printable character is copied byte for byte below.
        const char32_t c = detail::next_code_point(text, i);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 0x00: out += "\\0"; continue;
            case 0x07: out += "\\a"; continue;
            case 0x08: out += "\\b"; continue;
            case 0x09: out += "\\t"; continue;
            case 0x0A: out += "\\n"; continue;
            case 0x0B: out += "\\v"; continue;
            case 0x0C: out += "\\f"; continue;
            case 0x0D: out += "\\r"; continue;
            case 0x1B: out += "\\e"; continue;
            case 0x85: out += "\\N"; continue;
            case 0x2028: out += "\\L"; continue;
            case 0x2029: out += "\\P"; continue;
            default: break;
        }
        // Covers the C0 controls without a short escape, DEL and the C1 range, e.g. 0x01 becomes
        // "\x01"; 0x85 never gets here because it has its own case above.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
        } else if (c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
            // The byte order mark and the two noncharacters are escaped; every other character is
            // copied unchanged.
            out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    out += '"';
}

// Percent-encodes the bytes a tag may not hold as they are.
std::string tag_chars(std::string_view text) {
    // Any other byte is written as "%XX", each byte of a multibyte UTF-8 character included, e.g.
    // a space becomes "%20" and '%' becomes "%25".
    constexpr std::string_view safe = "-;/?:@&=+$_.~*'()";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || safe.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += fmt::format("%{:02X}", u);
        }
    }
    return out;
}

std::string format_tag(std::string_view tag) {
    // A local tag such as "!x" keeps its single "!"; any other tag uses the verbatim form, e.g.
    // "urn:x" becomes "!<urn:x>".
    if (tag.starts_with(core_tag_prefix)) return "!!" + tag_chars(tag.substr(core_tag_prefix.size()));
    if (tag.starts_with('!')) return "!" + tag_chars(tag.substr(1));
    return "!<" + tag_chars(tag) + ">";
}

}  // namespace

void Writer::fail(std::string message) {
    // Only the first failure is kept, so finish() reports the root cause and not a message caused
    // by it.
    if (!error_) error_ = std::move(message);
}

bool Writer::expecting_key() const {
    return !frames_.empty() && frames_.back().kind == Kind::mapping && !frames_.back().awaiting_value;
}

void Writer::start_child_line() {
    Frame& f = frames_.back();
    // Only the first child can continue a line its collection's opener left open; each later child
    // starts at the frame's indent.
    if (!f.has_children) {
        f.has_children = true;
        if (open_ != Open::none) {
            // With inline_first the child shares the "-", "?" or ":" line, which gives "- a: 1"
            // for a mapping inside a sequence.
            if (f.inline_first) {
                out_ += ' ';
                open_ = Open::none;
                return;
            }
            out_ += '\n';
        }
    }
    out_.append(f.indent, ' ');
    open_ = Open::none;
}

bool Writer::before_value() {
    if (frames_.empty()) {
        // done_ is set once the top-level value is complete, so a second value at the root is
        // misuse.
        if (done_) {
            fail("YAML writer: more than one top-level value");
            return false;
        }
        return true;
    }
    Frame& f = frames_.back();
    if (f.kind == Kind::sequence) {
        start_child_line();
        // open_ stays marker so the value follows after a space, or, for a collection, its first
        // child shares the line.
        out_ += '-';
        open_ = Open::marker;
        return true;
    }
    // A mapping value: after "key:" on the open line, or on a line of its own
    // after an explicit "? key".
    if (f.explicit_key) {
        out_.append(f.indent, ' ');
        out_ += ':';
        open_ = Open::marker;
        f.explicit_key = false;
    }
    f.awaiting_value = false;
    return true;
}

void Writer::write_tag(std::string_view tag) {
    if (open_ != Open::none) {
        out_ += ' ';
    } else if (frames_.empty()) {
        out_ += "--- ";
    }
    out_ += format_tag(tag);
    // After an implicit key open_ stays implicit_key, so a collection that follows still starts on
    // the next line.
    if (open_ == Open::none) open_ = Open::marker;
}

void Writer::scalar(std::string_view text, std::string_view tag) {
    if (error_ || done_) {
        // If error_ is already set this fail call keeps the earlier message, so this message is
        // recorded only when done_ is set.
        fail("YAML writer: more than one top-level value");
        return;
    }
    if (expecting_key()) {
        key_text(text, tag);
        return;
    }
    if (!before_value()) return;
    if (!tag.empty()) write_tag(tag);
    // An empty plain scalar writes nothing but its tag, e.g. "key:" alone on its line.
    if (!text.empty()) {
        if (open_ != Open::none) out_ += ' ';
        out_ += text;
    }
    out_ += '\n';
    open_ = Open::none;
    if (frames_.empty()) done_ = true;
}

void Writer::key_text(std::string_view text, std::string_view tag) {
    Frame& f = frames_.back();
    start_child_line();
    // The size is counted in bytes of the formatted text, quotes included. Empty keys and
    // over-long keys take the "?" form, and before_value later writes the ":" line for them.
    if (text.empty() || text.size() > max_implicit_key) {
        // The explicit form "? key" takes keys an implicit key cannot be.
        out_ += '?';
        open_ = Open::marker;
        if (!tag.empty()) write_tag(tag);
        if (!text.empty()) {
            out_ += ' ';
            out_ += text;
        }
        out_ += '\n';
        open_ = Open::none;
        f.explicit_key = true;
    } else {
        if (!tag.empty()) {
            out_ += format_tag(tag);
            out_ += ' ';
        }
        out_ += text;
        out_ += ':';
        // implicit_key makes a collection value start on the next line, while a scalar value
        // follows after a space.
        open_ = Open::implicit_key;
        f.explicit_key = false;
    }
    f.awaiting_value = true;
}

void Writer::begin(Kind kind, std::string_view tag) {
    if (error_ || done_) {
        fail("YAML writer: more than one top-level value");
        return;
    }
    if (expecting_key()) {
        // A collection as a key: the explicit form, the key on "?" lines.
        Frame& f = frames_.back();
        start_child_line();
        out_ += '?';
        open_ = Open::marker;
        f.explicit_key = true;
        f.awaiting_value = true;
    } else if (!before_value()) {
        return;
    }
    if (!tag.empty()) write_tag(tag);
    // Children sit two columns deeper than their parent's children, so "- a: 1" is followed by "
    // b: 2".
    const std::size_t indent = frames_.empty() ? 0 : frames_.back().indent + 2;
    // After "-", "?" or ":" the first child may share the line; after
    // "key:" or a tag it starts the next one.
    const bool inline_first = open_ == Open::marker && tag.empty();
    frames_.push_back(Frame{kind, indent, inline_first});
}

void Writer::end(Kind kind) {
    if (error_) return;
    if (frames_.empty() || frames_.back().kind != kind) {
        fail(kind == Kind::mapping ? "YAML writer: end of a mapping that is not open"
                                   : "YAML writer: end of a sequence that is not open");
        return;
    }
    // A copy is kept because pop_back would leave a reference dangling.
    const Frame f = frames_.back();
    if (f.kind == Kind::mapping && f.awaiting_value) {
        fail("YAML writer: a mapping key without a value");
        return;
    }
    frames_.pop_back();
    // An empty collection is written in flow form on its opener's line, e.g. "key: {}" or "[]" at
    // the root.
    if (!f.has_children) {
        if (open_ != Open::none) out_ += ' ';
        out_ += kind == Kind::mapping ? "{}" : "[]";
        out_ += '\n';
        open_ = Open::none;
    }
    if (frames_.empty()) done_ = true;
}

void Writer::string_scalar(std::string_view text, std::string_view tag) {
    if (!utf8::is_valid(text)) {
        fail("YAML writer: text is not valid UTF-8");
        return;
    }
    if (plain_reads_as_string(text)) {
        scalar(text, tag);
    } else {
        // quoted_ outlives this call, so each quoted scalar reuses one buffer.
        double_quoted(text, quoted_);
        scalar(quoted_, tag);
    }
}

void Writer::begin_mapping() { begin(Kind::mapping, {}); }
void Writer::end_mapping() { end(Kind::mapping); }
void Writer::begin_sequence() { begin(Kind::sequence, {}); }
void Writer::end_sequence() { end(Kind::sequence); }

void Writer::key(std::string_view text) {
    // When error_ is already set the check is skipped and string() then does nothing, because
    // scalar ignores calls after an error.
    if (!error_ && !expecting_key()) {
        fail("YAML writer: a key where no key is due");
        return;
    }
    string(text);
}

void Writer::string(std::string_view text) { string_scalar(text, {}); }

void Writer::null() { scalar("null", {}); }
void Writer::boolean(bool value) { scalar(value ? "true" : "false", {}); }

void Writer::node(const OwnedNode& node) { write_owned(node); }

void Writer::write_owned(const OwnedNode& node) {
    switch (node.kind) {
        case NodeKind::scalar: {
            // A plain scalar whose text is syntactically plain is written unchanged so it keeps
            // its resolved type, e.g. "42" stays an integer; any other scalar goes through
            // string_scalar and may be quoted.
            if (node.style == ScalarStyle::plain && (node.text.empty() || plain_syntax_allows(node.text))) {
                // Written as it was read, so it keeps its meaning.
                scalar(node.text, node.tag);
            } else {
                string_scalar(node.text, node.tag);
            }
            return;
        }
        case NodeKind::sequence:
            begin(Kind::sequence, node.tag);
            for (const OwnedNode& item : node.items) write_owned(item);
            end(Kind::sequence);
            return;
        case NodeKind::mapping:
            begin(Kind::mapping, node.tag);
            // Each key goes through write_owned like any node; scalar and begin see
            // expecting_key() and write it as a key.
            for (const OwnedEntry& e : node.entries) {
                write_owned(e.key);
                write_owned(e.value);
            }
            end(Kind::mapping);
            return;
    }
}

Result<std::string> Writer::finish() {
    // A writer that never finished a top-level value is incomplete. On success out_ is moved out,
    // so the writer's text is consumed.
    if (!error_ && !done_) fail("YAML writer: the document is incomplete");
    if (error_) return platform::fail(*error_);
    return std::move(out_);
}

}  // namespace platform::yaml
