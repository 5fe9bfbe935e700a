#pragma once
// Typing the model directories of kiv.yml by hand, when no dbt model group was
// taken: a question with a suggestion from dbt_project.yml, the answer split
// into a path list.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace kivi_cli::commands::init {

// The answer as a list (split_answer_list). None when the whole answer is
// blank; an answer of only commas gives an empty list.
std::optional<std::vector<std::string>> split_model_paths_answer(std::string_view answer);

// Asks for the model directories, suggesting the model-paths of the
// dbt_project.yml in `dbt_project_dir`, and warns on stderr about absolute
// ones. Fails only when the question does.
platform::Result<std::optional<std::vector<std::string>>> ask_model_paths(const std::filesystem::path& dbt_project_dir);

}  // namespace kivi_cli::commands::init
