#include "platform/yaml/top_level_keys.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

namespace platform::yaml {

namespace {

// libyaml decodes all the input it holds before it scans a token: handed the
// whole text, it would decode all of it even when the first key settles the
// question. Handed a little at a time, it reads no further than it scans.
constexpr std::size_t kChunk = 256;

// libyaml's parser over the text, and the one event it last gave.
class EventStream {
public:
    explicit EventStream(std::string_view text) : rest_(text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input(&parser_, &EventStream::read, this);
        std::memset(&event_, 0, sizeof event_);
    }
    ~EventStream() {
        yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The next event; null when the text cannot be read further.
    const yaml_event_t* next() {
        yaml_event_delete(&event_);
        if (!yaml_parser_parse(&parser_, &event_)) return nullptr;
        return &event_;
    }

private:
    static int read(void* data, unsigned char* buffer, std::size_t size, std::size_t* size_read) {
        auto* self = static_cast<EventStream*>(data);
        const std::size_t n = std::min({size, kChunk, self->rest_.size()});
        std::memcpy(buffer, self->rest_.data(), n);
        self->rest_.remove_prefix(n);
        *size_read = n;
        return 1;
    }

    std::string_view rest_;
    yaml_parser_t parser_;
    yaml_event_t event_;
};

std::string_view text_of(const yaml_char_t* text) { return reinterpret_cast<const char*>(text); }

// parse()'s error for a collection opened past max_depth.
DecodeError too_deep(const yaml_mark_t& mark) {
    return DecodeError{std::string(depth_exceeded), mark.line + 1, mark.column + 1};
}

}  // namespace

DecodeResult<TopLevelKeys> walk_top_level_keys(std::string_view text,
                                               const std::function<KeyWalk(std::string_view key)>& visit) {
    EventStream events(text);
    std::unordered_map<std::string, std::string> scalar_anchors;  // for keys written as aliases
    std::size_t depth = 0;                                        // collections open
    bool had_document = false;
    bool root_is_mapping = false;
    bool at_key = true;  // at depth 1: the next node is a key, not a value

    // A node of the top-level mapping is complete: a key (handed over when it
    // has a text) or a value.
    const auto completed = [&](const std::string_view* key_text) {
        const bool was_key = at_key;
        at_key = !at_key;
        return was_key && key_text != nullptr && visit(*key_text) == KeyWalk::stop;
    };

    while (const yaml_event_t* event = events.next()) {
        switch (event->type) {
            case YAML_NO_EVENT:
            case YAML_STREAM_START_EVENT:
            case YAML_DOCUMENT_END_EVENT: break;
            case YAML_STREAM_END_EVENT: return root_is_mapping ? TopLevelKeys::mapping : TopLevelKeys::not_a_mapping;
            case YAML_DOCUMENT_START_EVENT:
                if (had_document) return TopLevelKeys::not_a_mapping;
                had_document = true;
                break;
            case YAML_SCALAR_EVENT: {
                const auto& scalar = event->data.scalar;
                const std::string_view value(reinterpret_cast<const char*>(scalar.value), scalar.length);
                if (scalar.anchor != nullptr) scalar_anchors[std::string(text_of(scalar.anchor))] = value;
                if (depth == 0) return TopLevelKeys::not_a_mapping;
                if (depth == 1 && completed(&value)) return TopLevelKeys::stopped;
                break;
            }
            case YAML_ALIAS_EVENT: {
                if (depth == 0) return TopLevelKeys::not_a_mapping;
                if (depth > 1) break;
                const auto named = scalar_anchors.find(std::string(text_of(event->data.alias.anchor)));
                const std::string_view value = named != scalar_anchors.end() ? named->second : std::string_view();
                if (completed(named != scalar_anchors.end() ? &value : nullptr)) return TopLevelKeys::stopped;
                break;
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT:
                if (depth == 0 && event->type == YAML_SEQUENCE_START_EVENT) return TopLevelKeys::not_a_mapping;
                if (depth >= max_depth) return std::unexpected(too_deep(event->start_mark));
                if (depth == 0) root_is_mapping = true;
                ++depth;
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                --depth;
                // A collection that was a key or a value of the top-level mapping.
                if (depth == 1) completed(nullptr);
                break;
        }
    }
    return TopLevelKeys::not_a_mapping;
}

}  // namespace platform::yaml
