#pragma once
// KiviError: the typed error of credentials-file and service access.

#include <filesystem>
#include <string>
#include <variant>

#include "platform/error.hpp"

namespace kivi_cli::error {

class KiviError {
public:
    struct InvalidCredentials {};
    struct FileNotFound { std::filesystem::path path; };
    struct ParseError { std::string error; };
    struct FileWriteError { std::filesystem::path path; std::string error; };
    struct CommandError { std::string message; };
    struct Other { std::string message; };
    using Kind = std::variant<InvalidCredentials, FileNotFound, ParseError, FileWriteError, CommandError, Other>;

    KiviError(Kind kind) : kind_(std::move(kind)) {}  // NOLINT: implicit on purpose, like the variants

    // A general error becomes Other with its outermost message only.
    static KiviError from(const platform::Error& error) { return KiviError(Other{error.outermost()}); }

    const Kind& kind() const { return kind_; }
    // The fixed text the user reads.
    std::string display() const;
    // Names the variant and its data; for diagnostics only.
    std::string debug() const;
    // Into the general error, unchanged: its message is the display text.
    platform::Error to_error() const { return platform::Error(display()); }

private:
    Kind kind_;
};

// Displays a path as text, with bytes that are not valid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace kivi_cli::error
