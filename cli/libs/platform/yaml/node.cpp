#include "platform/yaml/node.hpp"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::yaml {

std::string DecodeError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

bool Node::is_null() const {
    if (!is_plain()) return false;
    const std::string_view t = text();
    return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

std::span<const Node* const> Node::items() const {
    if (kind_ != NodeKind::sequence) return {};
    return {static_cast<const Node* const*>(payload_), size_};
}

std::span<const Entry> Node::entries() const {
    if (kind_ != NodeKind::mapping) return {};
    return {static_cast<const Entry*>(payload_), size_};
}

const Node* Node::find(std::string_view key) const {
    for (const Entry& e : entries()) {
        if (e.key->is_scalar() && e.key->text() == key) return e.value;
    }
    return nullptr;
}

// The memory of one document (nodes, texts, child arrays): handed out by
// moving a pointer through blocks, given back all at once with the Document.
// The allocation is inline: a document of thousands of nodes makes as many
// calls.
struct Document::Arena {
    explicit Arena(std::size_t first_block) : next_block_(first_block) {}

    // `align` is a power of two.
    void* allocate(std::size_t size, std::size_t align) {
        std::size_t pad = padding(align);
        if (pad + size > left_) [[unlikely]] {
            add_block(size + align);
            pad = padding(align);
        }
        std::byte* where = cursor_ + pad;
        cursor_ = where + size;
        left_ -= pad + size;
        return where;
    }

private:
    std::size_t padding(std::size_t align) const {
        return (0 - reinterpret_cast<std::uintptr_t>(cursor_)) & (align - 1);
    }
    [[gnu::noinline]] void add_block(std::size_t at_least) {
        const std::size_t size = std::max(next_block_, at_least);
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        cursor_ = blocks_.back().get();
        left_ = size;
        next_block_ = size * 2;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* cursor_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_block_;
};

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

// What a document may expand to through its aliases, in nodes and in bytes of
// text: this much whatever its size, and more only in proportion to it. Beyond
// that it is an alias bomb, which would cost its readers (every alias becomes a
// copy of the text it names) and a rewrite of the file far more than the file.
// Real files share a few snippets a few times and stay far below either bound.
constexpr std::size_t expansion_floor_nodes = std::size_t{1} << 20;
constexpr std::size_t expansion_floor_bytes = std::size_t{32} << 20;
constexpr std::size_t expansion_factor = 16;

// The size a node of the tree stands for, with the nodes and text of aliased
// subtrees counted each time they are used.
struct Expanded {
    std::size_t nodes = 0;
    std::size_t bytes = 0;

    static std::size_t saturating_add(std::size_t a, std::size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }
    Expanded& operator+=(const Expanded& other) {
        nodes = saturating_add(nodes, other.nodes);
        bytes = saturating_add(bytes, other.bytes);
        return *this;
    }
};

std::uint32_t to_position(std::size_t zero_based) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(zero_based + 1, UINT32_MAX));
}

ScalarStyle to_style(yaml_scalar_style_t style) {
    switch (style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::single_quoted;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::double_quoted;
        case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::literal;
        case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::folded;
        default: return ScalarStyle::plain;
    }
}

// Position of a byte offset, for reader errors that libyaml reports by offset
// only. Columns count characters, as libyaml's marks do.
std::pair<std::size_t, std::size_t> position_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event, or the parser's error.
    DecodeStatus next(yaml_event_t& event) {
        if (yaml_parser_parse(&parser_, &event)) return {};
        DecodeError error;
        error.message = parser_.problem != nullptr ? parser_.problem : "out of memory";
        if (parser_.error == YAML_READER_ERROR) {
            std::tie(error.line, error.column) = position_of(text_, parser_.problem_offset);
        } else {
            error.line = parser_.problem_mark.line + 1;
            error.column = parser_.problem_mark.column + 1;
        }
        return std::unexpected(std::move(error));
    }

private:
    std::string_view text_;
    yaml_parser_t parser_;
};

// Owns one event until the next is read.
class Event {
public:
    Event() { std::memset(&event_, 0, sizeof event_); }
    ~Event() { yaml_event_delete(&event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    yaml_event_t& reset() {
        yaml_event_delete(&event_);
        return event_;
    }
    const yaml_event_t* operator->() const { return &event_; }

private:
    yaml_event_t event_;
};

DecodeError error_at(std::string message, const yaml_mark_t& mark) {
    return DecodeError{std::move(message), mark.line + 1, mark.column + 1};
}

}  // namespace

// Builds the tree from libyaml's events. Items of open collections collect on
// one scratch stack and move into the arena as one array when the collection
// ends.
class NodeBuilder {
public:
    explicit NodeBuilder(std::string_view text) : parser_(text), source_size_(text.size()) {
        doc_.arena_ = std::make_unique<Document::Arena>(std::max<std::size_t>(4096, text.size() * 2));
        memory_ = doc_.arena_.get();
    }

    DecodeResult<Document> run() {
        bool had_document = false;
        while (true) {
            yaml_event_t& event = event_.reset();
            if (auto ok = parser_.next(event); !ok) return std::unexpected(std::move(ok.error()));
            switch (event.type) {
                case YAML_STREAM_START_EVENT:
                case YAML_NO_EVENT: break;
                case YAML_STREAM_END_EVENT:
                    if (doc_.root_ == nullptr) doc_.root_ = empty_root();
                    return std::move(doc_);
                case YAML_DOCUMENT_START_EVENT:
                    if (had_document) {
                        return std::unexpected(
                            error_at("expected a single document, found another document", event.start_mark));
                    }
                    had_document = true;
                    break;
                case YAML_DOCUMENT_END_EVENT: break;
                case YAML_ALIAS_EVENT:
                    if (auto ok = on_alias(event); !ok) return std::unexpected(std::move(ok.error()));
                    break;
                case YAML_SCALAR_EVENT:
                    if (auto ok = on_scalar(event); !ok) return std::unexpected(std::move(ok.error()));
                    break;
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT:
                    if (auto ok = on_collection_start(event); !ok) return std::unexpected(std::move(ok.error()));
                    break;
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT: on_collection_end(); break;
            }
        }
    }

private:
    struct Frame {
        Node* node;
        std::size_t first_child;  // index into scratch_
        Expanded expanded;        // the subtree with aliases expanded
        std::string_view anchor;
    };
    struct Anchor {
        const Node* node = nullptr;
        Expanded expanded;
        bool complete = false;
    };

    Node* new_node(NodeKind kind, const yaml_mark_t& mark, const yaml_char_t* tag) {
        void* where = memory_->allocate(sizeof(Node), alignof(Node));
        Node* node = ::new (where) Node();
        node->kind_ = kind;
        node->line_ = to_position(mark.line);
        node->column_ = to_position(mark.column);
        if (tag != nullptr) node->tag_ = copy_c_string(tag);
        ++real_nodes_;
        return node;
    }

    std::string_view copy(const char* data, std::size_t size) {
        if (size == 0) return {};
        char* where = static_cast<char*>(memory_->allocate(size, 1));
        std::memcpy(where, data, size);
        return {where, size};
    }

    std::string_view copy_c_string(const yaml_char_t* text) {
        const auto* chars = reinterpret_cast<const char*>(text);
        return copy(chars, std::strlen(chars));
    }

    const Node* empty_root() {
        yaml_mark_t start{};
        return new_node(NodeKind::scalar, start, nullptr);
    }

    // Counts the document with aliases expanded: each node once, and each
    // alias as the whole subtree it names. Fails as soon as the document
    // outgrows both the floor and its share of the source.
    DecodeStatus count_expanded(const Expanded& more, const yaml_mark_t& mark) {
        expanded_total_ += more;
        const bool too_many_nodes =
            expanded_total_.nodes > expansion_floor_nodes && expanded_total_.nodes / expansion_factor > real_nodes_;
        const bool too_much_text =
            expanded_total_.bytes > expansion_floor_bytes && expanded_total_.bytes / expansion_factor > source_size_;
        if (too_many_nodes || too_much_text) return std::unexpected(error_at("alias expansion limit exceeded", mark));
        return {};
    }

    // Adds a finished child (standing for `expanded`) to the open collection
    // or makes it the root.
    void add_child(const Node* child, const Expanded& expanded) {
        if (frames_.empty()) {
            doc_.root_ = child;
            return;
        }
        frames_.back().expanded += expanded;
        scratch_.push_back(child);
    }

    void remember_anchor(const yaml_char_t* anchor, const Node* node, const Expanded& expanded, bool complete) {
        if (anchor == nullptr) return;
        Anchor& slot = anchors_[std::string(reinterpret_cast<const char*>(anchor))];
        slot = Anchor{node, expanded, complete};
    }

    DecodeStatus on_scalar(const yaml_event_t& event) {
        const auto& s = event.data.scalar;
        Node* node = new_node(NodeKind::scalar, event.start_mark, s.tag);
        node->style_ = to_style(s.style);
        const std::string_view text = copy(reinterpret_cast<const char*>(s.value), s.length);
        node->text_ = text.empty() ? "" : text.data();
        node->size_ = text.size();
        const Expanded own{1, text.size() + node->tag_.size()};
        remember_anchor(s.anchor, node, own, true);
        add_child(node, own);
        return count_expanded(own, event.start_mark);
    }

    DecodeStatus on_alias(const yaml_event_t& event) {
        const auto it = anchors_.find(reinterpret_cast<const char*>(event.data.alias.anchor));
        if (it == anchors_.end()) return std::unexpected(error_at("found undefined alias", event.start_mark));
        if (!it->second.complete) return std::unexpected(error_at("found recursive alias", event.start_mark));
        // A shallow copy at the alias's position; the children stay shared.
        void* where = memory_->allocate(sizeof(Node), alignof(Node));
        Node* node = ::new (where) Node(*it->second.node);
        node->line_ = to_position(event.start_mark.line);
        node->column_ = to_position(event.start_mark.column);
        ++real_nodes_;
        add_child(node, it->second.expanded);
        return count_expanded(it->second.expanded, event.start_mark);
    }

    DecodeStatus on_collection_start(const yaml_event_t& event) {
        if (frames_.size() >= max_depth)
            return std::unexpected(error_at(std::string(depth_exceeded), event.start_mark));
        const bool sequence = event.type == YAML_SEQUENCE_START_EVENT;
        const yaml_char_t* tag = sequence ? event.data.sequence_start.tag : event.data.mapping_start.tag;
        const yaml_char_t* anchor = sequence ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
        Node* node = new_node(sequence ? NodeKind::sequence : NodeKind::mapping, event.start_mark, tag);
        const Expanded own{1, node->tag_.size()};
        remember_anchor(anchor, node, Expanded{}, false);
        frames_.push_back(Frame{node, scratch_.size(), own, anchor ? copy_c_string(anchor) : std::string_view()});
        return count_expanded(own, event.start_mark);
    }

    void on_collection_end() {
        const Frame frame = frames_.back();
        frames_.pop_back();
        const std::size_t count = scratch_.size() - frame.first_child;
        const Node* const* children = scratch_.data() + frame.first_child;
        Node* node = frame.node;
        if (node->kind_ == NodeKind::sequence) {
            node->size_ = count;
            if (count > 0) {
                auto* items =
                    static_cast<const Node**>(memory_->allocate(count * sizeof(const Node*), alignof(const Node*)));
                std::copy(children, children + count, items);
                node->payload_ = static_cast<const void*>(items);
            }
        } else {
            node->size_ = count / 2;
            if (count > 0) {
                auto* entries = static_cast<Entry*>(memory_->allocate(node->size_ * sizeof(Entry), alignof(Entry)));
                for (std::size_t i = 0; i < node->size_; ++i) {
                    ::new (&entries[i]) Entry{children[2 * i], children[2 * i + 1]};
                }
                node->payload_ = entries;
            }
        }
        scratch_.resize(frame.first_child);
        if (!frame.anchor.empty()) {
            Anchor& slot = anchors_[std::string(frame.anchor)];
            // A later anchor of the same name may have replaced this one meanwhile.
            if (slot.node == node) slot = Anchor{node, frame.expanded, true};
        }
        add_child(node, frame.expanded);
    }

    Parser parser_;
    Event event_;
    Document doc_;
    Document::Arena* memory_ = nullptr;
    std::vector<Frame> frames_;
    std::vector<const Node*> scratch_;
    std::unordered_map<std::string, Anchor> anchors_;
    std::size_t source_size_;
    std::size_t real_nodes_ = 0;
    Expanded expanded_total_;
};

DecodeResult<Document> parse(std::string_view text) { return NodeBuilder(text).run(); }

}  // namespace platform::yaml
