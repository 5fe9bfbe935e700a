#pragma once
// KiviError: the typed error of credentials-file and service access.

#include <concepts>
#include <expected>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/error.hpp"

namespace kivi_cli::error {

class KiviError {
public:
    struct InvalidCredentials {
        bool operator==(const InvalidCredentials&) const = default;
    };
    struct FileNotFound {
        std::filesystem::path path;
        bool operator==(const FileNotFound&) const = default;
    };
    struct ParseError {
        std::string error;
        bool operator==(const ParseError&) const = default;
    };
    struct FileWriteError {
        std::filesystem::path path;
        std::string error;  // the underlying failure; not part of the display text
        bool operator==(const FileWriteError&) const = default;
    };
    struct CommandError {
        std::string message;
        bool operator==(const CommandError&) const = default;
    };
    struct Other {
        std::string message;
        bool operator==(const Other&) const = default;
    };
    using Kind = std::variant<InvalidCredentials, FileNotFound, ParseError, FileWriteError, CommandError, Other>;

    // Implicit from a variant, so that a variant can stand where the error is expected.
    template <class Variant>
    requires std::constructible_from<Kind, Variant&&> KiviError(Variant&& kind)
        : kind_(std::forward<Variant>(kind)) {}  // NOLINT(google-explicit-constructor)

    // A general error becomes Other with its outermost message only.
    static KiviError from(const platform::Error& error) { return KiviError(Other{error.outermost()}); }

    const Kind& kind() const { return kind_; }
    template <class Variant>
    bool is() const {
        return std::holds_alternative<Variant>(kind_);
    }
    // The fixed text the user reads.
    std::string display() const;
    // Names the variant and its data; for diagnostics only.
    std::string debug() const;
    // Into the general error, unchanged: its message is the display text, no context added.
    platform::Error to_error() const { return platform::Error(display()); }

    bool operator==(const KiviError&) const = default;

private:
    Kind kind_;
};

template <class T>
using KiviResult = std::expected<T, KiviError>;

// Turns the result of an operation with a typed error (KiviError, AuthError)
// into a general result; a success passes through.
template <class T, class E>
platform::Result<T> to_general(std::expected<T, E> result) {
    if (result) {
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(*result);
        }
    }
    return std::unexpected(result.error().to_error());
}

// Displays a path as text, with bytes that are not valid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace kivi_cli::error
