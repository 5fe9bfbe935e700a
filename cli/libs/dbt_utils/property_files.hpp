#pragma once
// dbt's property files (schema.yml, _sources.yml and the like: `version: 2`
// with `models:`, `sources:`, ...) lie among the SQL models and, like the
// semantic models kept there, are YAML mappings. Telling them apart lets the
// model commands pass over dbt's own files instead of failing on them.

#include <string_view>

namespace dbt_utils {

// True when the YAML text's document is a mapping without a `name` key that
// holds at least one of dbt's top-level property keys (`version`, `models`,
// `sources`, `seeds`, `snapshots`, `analyses`, `macros`, `exposures`,
// `metrics`, `groups`, `semantic_models`, `saved_queries`, `unit_tests`,
// `data_tests`). Decided from the parsed document alone, never from the file's
// name; text that is not one readable YAML mapping, or that nests deeper than
// the YAML reader allows, is no property file (read as a model, it fails with
// the reader's error).
bool is_property_file(std::string_view yaml_text);

// What the start of a file's text tells of is_property_file: a start whose
// top-level keys reach `name` settles it (no property file, whatever
// follows), and so does a start that is the whole text.
enum class PropertyFileVerdict { property_file, not_property_file, undecided };
PropertyFileVerdict property_file_verdict(std::string_view start, bool whole_text);

}  // namespace dbt_utils
