/*
 * Defines the command table: one constexpr option array per command, and a static list of
 * CommandSpec entries whose build functions turn parsed values into the Commands variant. Each
 * build looks up its options by id through consteval value_option and flag_option, so a wrong id
 * stops compilation. OptionValues holds one slot per option of a single command, in the same
 * order. It finds the slot by the address of the OptionSpec, so a lookup with another command's
 * option, or with the wrong kind, aborts through table_fault.
 */
#include "args_spec.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace kivi_cli::args_spec {
namespace {

// Reports a table fault and ends the process; it never returns, which index_of relies on.
[[noreturn]] void table_fault(const CommandSpec& command, std::string_view what, std::string_view id) {
    // Flushes stdout first so that output already buffered there comes out before the message on
    // stderr.
    std::fflush(stdout);  // what was printed before comes before the message
    // Uses %.*s with explicit lengths because string_view data need not be null-terminated.
    std::fprintf(stderr, "command table: '%.*s' has no %.*s '%.*s'\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(what.size()), what.data(), static_cast<int>(id.size()),
                 id.data());
    std::abort();
}

// Each command's options, in the order the help lists them.

constexpr OptionSpec kInitOptions[] = {
    {.id = "destination_path",
     .long_name = "destination-path",
     .value_name = "DESTINATION_PATH",
     .help = "创建 kiv.yml 文件的路径（默认为当前目录）"},
};

// local and cloud share the group "api_mode", so the parser accepts at most one of them. host and
// api_key name KIVI_HOST and KIVI_API_KEY as fallback variables.
constexpr OptionSpec kAuthOptions[] = {
    {.id = "host",
     .long_name = "host",
     .value_name = "HOST",
     .help = "KivAI API 服务端地址（URL）",
     .env = "KIVI_HOST"},
    {.id = "api_key",
     .long_name = "api-key",
     .value_name = "API_KEY",
     .help = "你的 KivAI API 密钥",
     .env = "KIVI_API_KEY"},
    {.id = "no_save", .long_name = "no-save", .help = "不将凭据保存到磁盘"},
    {.id = "clear", .long_name = "clear", .help = "清除保存的凭据"},
    {.id = "local", .long_name = "local", .help = "使用本地 KivAI API", .group = "api_mode"},
    {.id = "cloud", .long_name = "cloud", .help = "使用云端 KivAI API", .group = "api_mode"},
};

// Options without a value_name are flags. default_text only changes what the help shows, not the
// stored value.
constexpr OptionSpec kDeployOptions[] = {
    {.id = "path", .long_name = "path", .value_name = "PATH"},
    {.id = "dry_run", .long_name = "dry-run", .default_text = "false"},
    {.id = "recursive", .long_name = "recursive", .help = "递归搜索子目录中的模型文件", .default_text = "true"},
};

// The second option's id "output-file" differs from its long name, and build looks it up by that
// id.
constexpr OptionSpec kGenerateOptions[] = {
    {.id = "path",
     .long_name = "path",
     .value_name = "PATH",
     .help = "可选路径到特定的 dbt 模型 .sql 文件或要处理的 dbt 模型目录。 "
             "如果未提供，则根据 kiv.yml 中的 'model_paths' 处理模型。"},
    {.id = "output-file",
     .short_name = "o",
     .long_name = "target-semantic-file",
     .value_name = "output-file",
     .help = "生成的语义模型文件所在的基础目录（不存在时创建；相对路径相对于项目目录）。 "
             "如果未提供，则使用 kiv.yml 中第一个项目的 'semantic_model_paths' 的第一项；"
             "两者都没有时，文件写在其 SQL 文件旁边。"},
};

constexpr OptionSpec kParseOptions[] = {
    {.id = "path",
     .long_name = "path",
     .value_name = "PATH",
     .help = "可选路径到特定的模型 .yml 文件或要处理的模型目录。 "
             "如果未提供，则根据 kiv.yml 或当前工作目录处理模型。"},
};

}  // namespace

// One row per command, in the order of the help and of the Commands variant.
const std::vector<CommandSpec>& command_specs() {
    // Built once, on the first call. The spans point at arrays with static storage, so they stay
    // valid. The build lambdas capture nothing, which lets them convert to the plain function
    // pointer in CommandSpec.
    static const std::vector<CommandSpec> specs = {
        {.name = "init",
         .description = "初始化一个新的 KivAI 项目",
         .options = kInitOptions,
         .build = [](const OptionValues& v) -> Commands {
             // value_option runs at compile time. The returned reference is the array element
             // itself, which is what index_of compares against.
             return Init{.destination_path = v.text(value_option(kInitOptions, "destination_path"))};
         }},
        {.name = "auth",
         .description = "使用 KivAI API 进行身份验证",
         .options = kAuthOptions,
         .build = [](const OptionValues& v) -> Commands {
             return Auth{.args = {.host = v.text(value_option(kAuthOptions, "host")),
                                  .api_key = v.text(value_option(kAuthOptions, "api_key")),
                                  .no_save = v.flag(flag_option(kAuthOptions, "no_save")),
                                  .clear = v.flag(flag_option(kAuthOptions, "clear")),
                                  .local = v.flag(flag_option(kAuthOptions, "local")),
                                  .cloud = v.flag(flag_option(kAuthOptions, "cloud"))}};
         }},
        {.name = "deploy",
         .description = "",
         .options = kDeployOptions,
         .build = [](const OptionValues& v) -> Commands {
             return Deploy{.path = v.text(value_option(kDeployOptions, "path")),
                           .dry_run = v.flag(flag_option(kDeployOptions, "dry_run")),
                           .recursive = v.flag(flag_option(kDeployOptions, "recursive"))};
         }},
        {.name = "generate",
         .description = "从 dbt 项目生成或更新语义模型 YAML 定义",
         .options = kGenerateOptions,
         .build = [](const OptionValues& v) -> Commands {
             return Generate{.path = v.text(value_option(kGenerateOptions, "path")),
                             .target_semantic_file = v.text(value_option(kGenerateOptions, "output-file"))};
         }},
        {.name = "parse",
         .description = "解析和验证语义模型 YAML 定义",
         .options = kParseOptions,
         .build = [](const OptionValues& v) -> Commands {
             return Parse{.path = v.text(value_option(kParseOptions, "path"))};
         }},
    };
    return specs;
}

// A linear search over the table. The returned pointer points into the static vector and stays
// valid. "help" yields null because the help command is not in the table.
const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_specs()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

// One slot per option, each starting with no text and the flag off, so an option never set reads
// as absent or false.
OptionValues::OptionValues(const CommandSpec& command) : command_(&command), values_(command.options.size()) {}

void OptionValues::set_text(const OptionSpec& option, std::optional<std::string> value) {
    values_[index_of(option, Kind::value)].text = std::move(value);
}

void OptionValues::set_flag(const OptionSpec& option, bool on) { values_[index_of(option, Kind::flag)].on = on; }

std::optional<std::string> OptionValues::text(const OptionSpec& option) const {
    return values_[index_of(option, Kind::value)].text;
}

bool OptionValues::flag(const OptionSpec& option) const { return values_[index_of(option, Kind::flag)].on; }

// Matches by object identity, not by id. A copy of an OptionSpec with equal fields is not found,
// and neither is a flag asked for as a value, or the reverse.
std::size_t OptionValues::index_of(const OptionSpec& option, Kind kind) const {
    const auto& options = command_->options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (&options[i] == &option && option.is_flag() == (kind == Kind::flag)) return i;
    }
    // Reached only when no slot matched. table_fault aborts, so the function needs no return after
    // it.
    table_fault(*command_, kind == Kind::flag ? "flag" : "value option", option.id);
}

}  // namespace kivi_cli::args_spec
