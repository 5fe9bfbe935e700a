#pragma once
// AuthError: the typed error of the auth command and the authentication check.

#include <concepts>
#include <string>
#include <utility>
#include <variant>

#include "platform/error.hpp"

namespace kivi_cli::commands::auth {

class AuthError {
public:
    struct MissingApiKey {
        bool operator==(const MissingApiKey&) const = default;
    };
    struct InvalidApiKey {
        bool operator==(const InvalidApiKey&) const = default;
    };
    struct ValidationError {
        std::string message;
        bool operator==(const ValidationError&) const = default;
    };
    // Shown as the carried text alone: it already is a complete message.
    struct ClearCredentialsFailed {
        std::string message;
        bool operator==(const ClearCredentialsFailed&) const = default;
    };
    struct SaveCredentialsFailed {
        std::string message;
        bool operator==(const SaveCredentialsFailed&) const = default;
    };
    struct UserInputFailed {
        std::string message;
        bool operator==(const UserInputFailed&) const = default;
    };
    using Kind = std::variant<MissingApiKey, InvalidApiKey, ValidationError, ClearCredentialsFailed,
                              SaveCredentialsFailed, UserInputFailed>;

    // Implicit from a variant, so that a variant can stand where the error is expected.
    template <class Variant>
    requires std::constructible_from<Kind, Variant&&> AuthError(Variant&& kind)
        : kind_(std::forward<Variant>(kind)) {}  // NOLINT(google-explicit-constructor)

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

    bool operator==(const AuthError&) const = default;

private:
    Kind kind_;
};

}  // namespace kivi_cli::commands::auth
