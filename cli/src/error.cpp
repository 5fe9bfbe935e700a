/*
 * Renders a KiviError in two ways, each by visiting its variant: display gives the fixed text the
 * user reads, and debug names the variant and its fields for diagnostics. Paths in both go through
 * display_path, so a path that is not valid UTF-8 still yields text.
 */
#include "error.hpp"

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace kivi_cli::error {

// The path's native string goes through lossy conversion, so invalid byte sequences are replaced
// instead of failing the display.
std::string display_path(const std::filesystem::path& path) { return platform::utf8::lossy(path.native()); }

std::string KiviError::display() const {
    struct Visitor {
        // InvalidCredentials carries no data, so its text never varies.
        std::string operator()(const InvalidCredentials&) const { return "无效的凭证"; }
        std::string operator()(const FileNotFound& v) const { return "文件未找到: " + display_path(v.path); }
        std::string operator()(const ParseError& v) const { return "解析文件失败: " + v.error; }
        // The underlying error is left out here; only debug() shows it.
        std::string operator()(const FileWriteError& v) const { return "写入文件失败: " + display_path(v.path); }
        std::string operator()(const CommandError& v) const { return "命令执行失败: " + v.message; }
        std::string operator()(const Other& v) const { return "其他错误: " + v.message; }
    };
    return std::visit(Visitor{}, kind_);
}

std::string KiviError::debug() const {
    struct Visitor {
        std::string operator()(const InvalidCredentials&) const { return "InvalidCredentials"; }
        std::string operator()(const FileNotFound& v) const {
            // Doubled braces print literal braces; {:?} prints the value quoted and escaped, so
            // empty or control-laden text stays visible.
            return fmt::format("FileNotFound {{ path: {:?} }}", display_path(v.path));
        }
        std::string operator()(const ParseError& v) const {
            return fmt::format("ParseError {{ error: {:?} }}", v.error);
        }
        std::string operator()(const FileWriteError& v) const {
            return fmt::format("FileWriteError {{ path: {:?}, error: {:?} }}", display_path(v.path), v.error);
        }
        std::string operator()(const CommandError& v) const { return fmt::format("CommandError({:?})", v.message); }
        std::string operator()(const Other& v) const { return fmt::format("Other({:?})", v.message); }
    };
    return std::visit(Visitor{}, kind_);
}

}  // namespace kivi_cli::error
