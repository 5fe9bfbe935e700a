#pragma once
// The progress of one `kivi parse` run: the counts, each model that passed and
// each file or model that failed, and the lines that report them. It also
// counts and prints the files the model-file search leaves out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/progress.hpp"

namespace kivi_cli::commands::parse {

struct ParseError {
    std::string file;   // label of the file
    std::string model;  // the model's name, or "<解析错误>" / "<文件级解析错误>" for the whole file
    std::vector<std::string> messages;
};

struct ParseSuccess {
    std::string file;
    std::string model;
};

struct ParseProgress : utils::progress::ProgressTracker {
    // The file being processed: its path relative to the base directory, or
    // the full path when it lies elsewhere; empty until the first file.
    std::string current_file;
    std::vector<ParseError> errors;
    std::vector<ParseSuccess> successes;
    std::uint64_t total = 0;      // files selected
    std::uint64_t processed = 0;  // files taken up so far
    std::uint64_t excluded = 0;   // files left out by pattern or tag, and dbt property files

    // "[processed/total] 解析: {current_file}", when there is a current file.
    void log_status() const;
    // The counts, the models that passed, the failures with their messages, and the verdict.
    void log_summary() const;

    void log_excluded_file(std::string_view file, std::string_view pattern) override;
    void log_excluded_tag(std::string_view file, std::string_view tag) override;
    void log_dbt_property_file(std::string_view file) override;
};

}  // namespace kivi_cli::commands::parse
