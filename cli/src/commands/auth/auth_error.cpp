/*
 * Renders an AuthError in two ways by visiting its variant. display gives the text the user reads,
 * and debug gives the alternative's name with its message quoted and escaped by fmt's {:?}. Each
 * visitor has exactly one overload per alternative. std::visit needs every alternative handled, so
 * a new alternative without overloads here does not compile.
 */
#include "commands/auth/auth_error.hpp"

#include <fmt/format.h>

namespace kivi_cli::commands::auth {

std::string AuthError::display() const {
    struct Visitor {
        std::string operator()(const MissingApiKey&) const { return "需要 API 密钥"; }
        std::string operator()(const InvalidApiKey&) const { return "API 密钥无效"; }
        std::string operator()(const ValidationError& v) const { return "验证凭据失败: " + v.message; }
        // No prefix is added, unlike the other message-carrying alternatives.
        std::string operator()(const ClearCredentialsFailed& v) const { return v.message; }
        std::string operator()(const SaveCredentialsFailed& v) const { return "保存凭据失败: " + v.message; }
        std::string operator()(const UserInputFailed& v) const { return "获取用户输入失败: " + v.message; }
    };
    return std::visit(Visitor{}, kind_);
}

std::string AuthError::debug() const {
    struct Visitor {
        std::string operator()(const MissingApiKey&) const { return "MissingApiKey"; }
        std::string operator()(const InvalidApiKey&) const { return "InvalidApiKey"; }
        std::string operator()(const ValidationError& v) const {
            // {:?} quotes the message and escapes special characters, so it stays a single
            // readable token in the debug output.
            return fmt::format("ValidationError({:?})", v.message);
        }
        std::string operator()(const ClearCredentialsFailed& v) const {
            return fmt::format("ClearCredentialsFailed({:?})", v.message);
        }
        std::string operator()(const SaveCredentialsFailed& v) const {
            return fmt::format("SaveCredentialsFailed({:?})", v.message);
        }
        std::string operator()(const UserInputFailed& v) const {
            return fmt::format("UserInputFailed({:?})", v.message);
        }
    };
    return std::visit(Visitor{}, kind_);
}

}  // namespace kivi_cli::commands::auth
