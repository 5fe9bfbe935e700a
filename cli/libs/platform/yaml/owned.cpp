#include "platform/yaml/owned.hpp"

namespace platform::yaml {

OwnedNode OwnedNode::copy_of(const Node& node) {
    // Depth is bounded by the parser's nesting limit and size by its alias
    // expansion limit, so plain recursion is safe here.
    OwnedNode out;
    out.kind = node.kind();
    out.style = node.style();
    out.tag = std::string(node.tag());
    switch (node.kind()) {
        case NodeKind::scalar: out.text = std::string(node.text()); break;
        case NodeKind::sequence:
            out.items.reserve(node.size());
            for (const Node* item : node.items()) out.items.push_back(copy_of(*item));
            break;
        case NodeKind::mapping:
            out.entries.reserve(node.size());
            for (const Entry& e : node.entries()) out.entries.push_back(OwnedEntry{copy_of(*e.key), copy_of(*e.value)});
            break;
    }
    return out;
}

bool OwnedNode::operator==(const OwnedNode&) const = default;

}  // namespace platform::yaml
