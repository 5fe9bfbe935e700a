/*
 * Holds the questions init asks and the checks behind them. Each validator returns an error text,
 * or nullopt when the answer is accepted. checked_by adapts such a validator to the prompt's
 * Validator type. parse_port is used both to check a port answer and to turn the accepted text
 * into a number. split_answer_list turns a comma-separated answer into trimmed, non-blank entries.
 * start_init_spinner gives the caller an already ticking spinner.
 */
#include "commands/init/prompts.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/term/prompt.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace {

namespace term = platform::term;

constexpr std::string_view kNameHelp = "仅允许字母数字字符、破折号 (-) 和下划线 (_)";
constexpr std::string_view kPortMessage = "端口必须是 1 到 65535 之间的有效数字";

bool is_blank(std::string_view answer) { return platform::unicode::trim_white_space(answer).empty(); }

// An optional "+" and one or more ASCII digits, worth 1 to 65535; leading
// zeros are allowed. Anything else, blanks around it included, is no port.
std::optional<std::uint16_t> parse_port(std::string_view answer) {
    // For example, "+08080" gives 8080, "0" and "+" give none, and "65536" fails at its last
    // digit.
    if (answer.starts_with('+')) answer.remove_prefix(1);
    if (answer.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : answer) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the value at most 655359, so the uint32_t never
        // overflows.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

term::Validator checked_by(std::optional<std::string> (*validator)(std::string_view)) {
    // The std::string answer converts implicitly to the string_view the validator takes.
    return [validator](const std::string& answer) { return validator(answer); };
}

}  // namespace

const platform::regex::Regex& NAME_REGEX() {
    // Compiled on the first call and shared afterwards; initializing a function-local static is
    // thread-safe in C++11 and later.
    static const platform::regex::Regex regex = platform::regex::Regex::compile("^[a-zA-Z0-9_-]+$").value();
    return regex;
}

std::optional<std::string> required_text_validator(std::string_view label, std::string_view answer) {
    if (!is_blank(answer)) return std::nullopt;
    std::string subject;
    // Colons are stripped from the label, so "Host:" yields "Host 不能为空".
    for (char c : label) {
        if (c != ':') subject += c;
    }
    return subject + " 不能为空";
}

std::optional<std::string> name_validator(std::string_view answer) {
    if (is_blank(answer)) return "名称不能为空";
    // A search that gives up counts as no match: the name is refused.
    const auto matched = NAME_REGEX().is_match(answer);
    if (!matched || !*matched) return "名称必须仅包含字母数字字符、破折号 (-) 或下划线 (_)";
    return std::nullopt;
}

std::optional<std::string> password_validator(std::string_view answer) {
    if (is_blank(answer)) return "密码不能为空";
    return std::nullopt;
}

std::optional<std::string> port_validator(std::string_view answer) {
    if (!parse_port(answer)) return std::string(kPortMessage);
    return std::nullopt;
}

std::optional<std::string> credentials_path_validator(std::string_view answer) {
    std::error_code error;
    // The error_code overload does not throw; a missing path fails either through the error or
    // through the status.
    const auto status = std::filesystem::status(std::filesystem::path(answer), error);
    if (error || !std::filesystem::exists(status)) return "文件不存在";
    if (!std::filesystem::is_regular_file(status)) return "路径不是文件";
    return std::nullopt;
}

platform::Result<std::string> prompt_required_text(std::string label, std::optional<std::string> help) {
    // The lambda copies the label before the next line moves it into the prompt.
    term::Validator validator = [label](const std::string& answer) { return required_text_validator(label, answer); };
    return term::text(std::move(label), std::nullopt, std::move(help), {std::move(validator)});
}

platform::Result<std::string> prompt_validated_name(std::string label, std::optional<std::string> default_name) {
    std::string help(kNameHelp);
    if (default_name) help += ". 按回车键使用默认值 (" + *default_name + ").";
    return term::text(std::move(label), std::move(default_name), std::move(help), {checked_by(name_validator)});
}

platform::Result<std::string> prompt_password(std::string label) {
    return term::password(std::move(label), std::nullopt, {checked_by(password_validator)});
}

platform::Result<std::uint16_t> prompt_u16_with_default(std::string label, std::string default_answer,
                                                        std::optional<std::string> help) {
    auto answer =
        term::text(std::move(label), std::move(default_answer), std::move(help), {checked_by(port_validator)});
    if (!answer) return std::unexpected(std::move(answer.error()));
    // The accepted text is parsed again to get the number; anything that is not a port still ends
    // in the port message rather than a value.
    const auto port = parse_port(*answer);
    if (!port) return platform::fail(std::string(kPortMessage));
    return *port;
}

std::vector<std::string> split_answer_list(std::string_view answer) {
    std::vector<std::string> entries;
    while (true) {
        const std::size_t comma = answer.find(',');
        // With no comma left, substr takes the rest. For example, " a, ,b," yields {"a","b"}, and
        // an empty answer yields an empty list.
        const std::string_view piece = platform::unicode::trim_white_space(answer.substr(0, comma));
        if (!piece.empty()) entries.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        answer.remove_prefix(comma + 1);
    }
    return entries;
}

namespace {
// Eight braille frames, then the blank of the finished state.
constexpr std::string_view kTickChars = "⠁⠂⠄⡀⢀⠠⠐⠈ ";
}  // namespace

std::unique_ptr<platform::term::Spinner> start_init_spinner(std::string message) {
    auto spinner = std::make_unique<platform::term::Spinner>();
    spinner->set_tick_chars(kTickChars);
    spinner->set_message(std::move(message));
    // The spinner advances one frame every 100 ms, and the caller owns it through the unique_ptr.
    spinner->enable_steady_tick(std::chrono::milliseconds(100));
    return spinner;
}

}  // namespace kivi_cli::commands::init
