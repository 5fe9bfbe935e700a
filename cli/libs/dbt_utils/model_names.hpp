#pragma once
// dbt's own names of model nodes. dbt names a model after its SQL file's stem
// and keeps that name as the last segment of the node's unique id, while the
// catalog's relation name is whatever the warehouse reports (in upper case on
// some). A SQL file can always be matched to its model by the former.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dbt_utils/models.hpp"

namespace dbt_utils {

// The last segment of a model node's unique id; none for other nodes and for
// an id that ends in a dot.
std::optional<std::string_view> dbt_model_name(const models::CatalogNode& node);

// Model nodes by their dbt model name. Refers to the nodes it was given, which
// must outlive it.
class ModelsByDbtName {
public:
    // Nodes that are not models are passed over.
    void add(const models::CatalogNode& node);

    // The one model node of that name; null when there is none or more than one,
    // since models of the same name in two packages cannot be told apart by a
    // file's stem.
    const models::CatalogNode* unique(std::string_view name) const;

private:
    struct Holders {
        const models::CatalogNode* first = nullptr;
        std::size_t count = 0;
    };
    std::unordered_map<std::string, Holders> holders_;
};

}  // namespace dbt_utils
