#pragma once
// The YAML node tree: one parsed document whose nodes keep their kind, start
// position, scalar text and style, and tag. Aliases are resolved while
// parsing: an alias reads as the node its anchor names (at the alias's own
// position). Nodes and scalar texts live in an arena owned by the Document.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::yaml {

// The one error of the YAML reader: a message and the position (1-based line
// and column) of the node or character where reading stopped.
struct DecodeError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // The message followed by " at line L column C" (no suffix without a position).
    std::string text() const;

    operator platform::Error() const { return platform::Error(text()); }
};

using DecodeStatus = std::expected<void, DecodeError>;
template <class T>
using DecodeResult = std::expected<T, DecodeError>;

enum class NodeKind : std::uint8_t { scalar, sequence, mapping };
enum class ScalarStyle : std::uint8_t { plain, single_quoted, double_quoted, literal, folded };

class Node;

struct Entry {
    const Node* key;
    const Node* value;
};

class Node {
public:
    NodeKind kind() const { return kind_; }
    bool is_scalar() const { return kind_ == NodeKind::scalar; }
    bool is_sequence() const { return kind_ == NodeKind::sequence; }
    bool is_mapping() const { return kind_ == NodeKind::mapping; }

    // 1-based position of the node's first character.
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

    // Scalar text as the document gives it after unescaping and folding;
    // empty for collections.
    std::string_view text() const { return kind_ == NodeKind::scalar ? std::string_view(text_, size_) : ""; }
    ScalarStyle style() const { return style_; }
    bool is_plain() const { return kind_ == NodeKind::scalar && style_ == ScalarStyle::plain; }
    // A plain scalar with no text: nothing was written where a value could be.
    bool is_empty() const { return is_plain() && size_ == 0; }
    // An empty value or one of the plain null words ~ null Null NULL.
    bool is_null() const;
    // The node's resolved tag ("tag:yaml.org,2002:str", "!local"); empty when none was written.
    std::string_view tag() const { return tag_; }

    // Sequence items; empty for other kinds.
    std::span<const Node* const> items() const;
    // Mapping entries in document order; empty for other kinds.
    std::span<const Entry> entries() const;
    // Number of items or entries; 0 for scalars.
    std::size_t size() const { return kind_ == NodeKind::scalar ? 0 : size_; }
    // The value of the first entry whose key is a scalar with this text.
    const Node* find(std::string_view key) const;

private:
    friend class NodeBuilder;
    Node() = default;

    const void* payload_ = nullptr;  // text, item array or entry array
    std::size_t size_ = 0;
    std::string_view tag_;
    std::uint32_t line_ = 1;
    std::uint32_t column_ = 1;
    NodeKind kind_ = NodeKind::scalar;
    ScalarStyle style_ = ScalarStyle::plain;
    const char* text_ = "";
};

// One parsed YAML document. Movable; its nodes stay valid while it lives.
class Document {
public:
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // The document's node; an empty plain scalar for a document that holds
    // nothing or only comments.
    const Node& root() const { return *root_; }

private:
    friend class NodeBuilder;
    struct Arena;
    Document();

    std::unique_ptr<Arena> arena_;
    const Node* root_ = nullptr;
};

// Nesting deeper than this fails the parse, with this message.
inline constexpr std::size_t max_depth = 128;
inline constexpr std::string_view depth_exceeded = "recursion limit exceeded";

// Parses text holding at most one YAML document. Syntax errors carry
// libyaml's own text and position; a second document, an undefined or
// recursive alias, nesting beyond max_depth and aliases that would expand the
// document (in nodes or in bytes of text) far beyond its size are errors too.
DecodeResult<Document> parse(std::string_view text);

}  // namespace platform::yaml
