#pragma once
// An owning copy of a YAML node, for values that must outlive their Document
// (keys a record does not manage, kept to be written back).

#include <string>
#include <vector>

#include "platform/yaml/node.hpp"

namespace platform::yaml {

struct OwnedEntry;

struct OwnedNode {
    NodeKind kind = NodeKind::scalar;
    ScalarStyle style = ScalarStyle::plain;
    std::string text;                 // scalars
    std::string tag;                  // empty when none was written
    std::vector<OwnedNode> items;     // sequences
    std::vector<OwnedEntry> entries;  // mappings, in document order

    // A deep copy of the node, with aliases expanded.
    static OwnedNode copy_of(const Node& node);

    bool operator==(const OwnedNode&) const;
};

struct OwnedEntry {
    OwnedNode key;
    OwnedNode value;

    bool operator==(const OwnedEntry&) const = default;
};

}  // namespace platform::yaml
