#pragma once
// The semantic-model file as the generators write it and read it back: a
// model's name, description and location with its dimensions and measures.
// Absent values and empty lists are left out of the file, `searchable` is
// written only when true. Keys these records do not define are kept as they
// were read and written back after the record's own keys, so rewriting a
// file loses nothing the user put there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/yaml/node.hpp"
#include "platform/yaml/owned.hpp"

namespace kivi_cli::generation {

struct YamlDimension {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    bool searchable = false;
    std::optional<std::vector<std::string>> options;
    std::vector<platform::yaml::OwnedEntry> other_keys;

    bool operator==(const YamlDimension&) const = default;
};

struct YamlMeasure {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::vector<platform::yaml::OwnedEntry> other_keys;

    bool operator==(const YamlMeasure&) const = default;
};

struct YamlModel {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> data_source_name;
    std::optional<std::string> database;
    std::optional<std::string> schema;
    std::vector<YamlDimension> dimensions;
    std::vector<YamlMeasure> measures;
    std::vector<platform::yaml::OwnedEntry> other_keys;  // "metrics", "entities", ...

    // Reads one YAML document.
    static platform::yaml::DecodeResult<YamlModel> from_yaml(std::string_view text);
    // The model as one YAML document, keys in declaration order.
    platform::Result<std::string> to_yaml() const;

    bool operator==(const YamlModel&) const = default;
};

}  // namespace kivi_cli::generation
