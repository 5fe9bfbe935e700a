#include "args_spec.hpp"

namespace kivi_cli::args_spec {

const std::vector<CommandSpec>& command_specs() {
    static const std::vector<CommandSpec> specs = {
        {"init",
         "初始化一个新的 KivAI 项目",
         {
             {.id = "destination_path",
              .long_name = "destination-path",
              .value_name = "DESTINATION_PATH",
              .help = "创建 kiv.yml 文件的路径（默认为当前目录）"},
         }},
        {"auth",
         "使用 KivAI API 进行身份验证",
         {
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
         }},
        {"deploy",
         "",
         {
             {.id = "path", .long_name = "path", .value_name = "PATH"},
             {.id = "dry_run", .long_name = "dry-run", .default_text = "false"},
             {.id = "recursive",
              .long_name = "recursive",
              .help = "递归搜索子目录中的模型文件",
              .default_text = "true"},
         }},
        {"generate",
         "从 dbt 项目生成或更新语义模型 YAML 定义",
         {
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
         }},
        {"parse",
         "解析和验证语义模型 YAML 定义",
         {
             {.id = "path",
              .long_name = "path",
              .value_name = "PATH",
              .help = "可选路径到特定的模型 .yml 文件或要处理的模型目录。 "
                      "如果未提供，则根据 kiv.yml 或当前工作目录处理模型。"},
         }},
    };
    return specs;
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_specs()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

}  // namespace kivi_cli::args_spec
