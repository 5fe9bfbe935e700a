#pragma once
// The keys of a document's top-level mapping, read from the parser's events
// without building the tree. A question about a file's top-level keys is
// often settled by its first key; the rest of the text is then never parsed.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/yaml/node.hpp"

namespace platform::yaml {

enum class KeyWalk : std::uint8_t { go_on, stop };

enum class TopLevelKeys : std::uint8_t {
    stopped,        // the visitor stopped the walk; the rest of the text was not read
    mapping,        // the text holds one document, a mapping, and every key was visited
    not_a_mapping,  // another kind of document, no document, a second one, or a syntax error
};

// Hands the text of each key of the document's top-level mapping to `visit`,
// in document order. A key written as an alias of a scalar is handed over as
// that scalar's text; a key that is a collection is passed over. Nesting is
// bounded as in parse(): a collection nested deeper than max_depth fails the
// walk with parse()'s error, and nothing after it is read (libyaml's time
// grows with the square of the depth of flow collections).
DecodeResult<TopLevelKeys> walk_top_level_keys(std::string_view text,
                                               const std::function<KeyWalk(std::string_view key)>& visit);

}  // namespace platform::yaml
