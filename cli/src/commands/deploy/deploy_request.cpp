/*
 * Turns one completed semantic model and its SQL into the dataset request the deploy service
 * takes. A model that arrives without a data source or schema stops the process with a message,
 * since resolution should have filled both. Fixed fields are set as given, entities become the
 * relationship list, and dimensions and measures become one column list. The whole model is
 * written as YAML last; if that fails, the run only warns and leaves the field empty.
 */
#include "commands/deploy/deploy_request.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "platform/term/output.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::deploy::deploy {

namespace types = utils::kivi::types;
using semantic_layer::models::Model;

namespace {

// Only completed models reach request building; a missing value is a bug here, not an input case.
[[noreturn]] void program_fault(const char* message) {
    // Flushing stdout first keeps earlier progress lines ahead of the fault message when both
    // streams go to one terminal.
    std::fflush(stdout);  // what was printed before comes before the message
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// The model as YAML; the empty string, after a warning, when it cannot be written.
std::string yaml_text(const Model& model) {
    auto text = semantic_layer::models::model_to_yaml(model);
    std::string error;
    // A serialisation error and text that is not valid UTF-8 both lead to the same warning; only
    // valid text is returned.
    if (!text) {
        error = text.error().outermost();
    } else if (!platform::utf8::is_valid(*text)) {
        error = "output is not valid UTF-8";
    } else {
        return std::move(*text);
    }
    platform::term::eprint_line(
        fmt::format("将模型 {} 序列化为 YAML 用于部署请求时出错: {}. 使用空字符串.", model.name, error));
    return {};
}

}  // namespace

types::DeployDatasetsRequest to_deploy_request(const Model& model, std::string sql) {
    if (!model.data_source_name)
        program_fault("data_source_name 在验证后缺失，应该由 resolve_model_configurations 解析");
    if (!model.schema) program_fault("schema 在验证后缺失，应该由 resolve_model_configurations 解析");

    types::DeployDatasetsRequest request;
    request.data_source_name = *model.data_source_name;
    request.env = "dev";
    request.type = "view";
    request.name = model.name;
    request.model = model.name;
    request.schema = *model.schema;
    request.database = model.database;
    request.description = model.description.value_or("");
    request.sql_definition = std::move(sql);

    // With no entities the optional relationship list stays unset rather than empty.
    if (!model.entities.empty()) {
        auto& relationships = request.entity_relationships.emplace();
        relationships.reserve(model.entities.size());
        for (const auto& entity : model.entities) {
            // An entity without a join type is sent as LEFT.
            relationships.push_back(types::DeployDatasetsEntityRelationshipsRequest{
                .name = entity.name, .expr = entity.source_col, .type = entity.type.value_or("LEFT")});
        }
    }

    // Dimensions come first, then measures: a model with dimensions a, b and measure m gives
    // columns a, b, m, each tagged with its semantic type.
    request.columns.reserve(model.dimensions.size() + model.measures.size());
    for (const auto& dimension : model.dimensions) {
        request.columns.push_back(types::DeployDatasetsColumnsRequest{.name = dimension.name,
                                                                      .description = dimension.description.value_or(""),
                                                                      .semantic_type = "dimension",
                                                                      .type = dimension.type,
                                                                      .searchable = dimension.searchable});
    }
    // Measures are always sent with searchable set to false.
    for (const auto& measure : model.measures) {
        request.columns.push_back(types::DeployDatasetsColumnsRequest{.name = measure.name,
                                                                      .description = measure.description.value_or(""),
                                                                      .semantic_type = "measure",
                                                                      .type = measure.type,
                                                                      .searchable = false});
    }

    request.yml_file = yaml_text(model);
    return request;
}

}  // namespace kivi_cli::commands::deploy::deploy
