#pragma once
// How `kivi parse` words the selection of semantic-model files, and the files
// it keeps: the paths it searches, listed under one heading; a configured
// semantic-model directory that is missing, or whose search fails, recorded
// as an error of the run, as deploy records it.

#include <filesystem>
#include <utility>
#include <vector>

#include "commands/parse_progress.hpp"
#include "model_files/exclusion.hpp"
#include "model_files/project_selection.hpp"
#include "model_files/selection.hpp"
#include "platform/error.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::parse {

class ParseSelection final : public model_files::SelectionListener {
public:
    ParseSelection(const std::filesystem::path& base, const model_files::ExclusionManager& rules,
                   ParseProgress& progress)
        : base_(base), rules_(rules), progress_(progress) {}

    // The files selected, in order.
    std::vector<model_files::SelectedModelFile> take() && { return std::move(selected_); }

    const model_files::ExclusionManager& exclusion_rules() override { return rules_; }
    void place_starts(const utils::config::ModelPlace& place) override;
    void place_not_a_directory(const utils::config::ModelPlace& place) override;
    void place_search_failed(const utils::config::ModelPlace& place, const platform::Error& error) override;
    void place_empty(const utils::config::ModelPlace& /*place*/) override {}
    void place_files(const utils::config::ModelPlace& /*place*/,
                     std::vector<model_files::SelectedModelFile> files) override {
        keep(files);
    }
    void fallback_starts(model_files::FallbackReason reason) override;
    void fallback_paths(model_files::FallbackReason reason,
                        const std::vector<utils::config::EffectivePath>& paths) override;
    void fallback_path(const utils::config::EffectivePath& path) override;
    void fallback_files(std::vector<model_files::SelectedModelFile> files) override { keep(files); }
    void scope_starts(const std::filesystem::path& scope) override;
    void scope_files(std::vector<model_files::SelectedModelFile> files) override { keep(files); }

private:
    void keep(std::vector<model_files::SelectedModelFile>& files);

    const std::filesystem::path& base_;
    const model_files::ExclusionManager& rules_;
    ParseProgress& progress_;
    std::vector<model_files::SelectedModelFile> selected_;
    bool places_listed_ = false;
};

}  // namespace kivi_cli::commands::parse
