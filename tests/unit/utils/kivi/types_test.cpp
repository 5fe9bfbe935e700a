#include "utils/kivi/types.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"

namespace unit_utils_kivi_types_test {

namespace {

using namespace kivi_cli::utils::kivi::types;
namespace qe = query_engine::credentials;

DeployDatasetsRequest bare_request() {
    DeployDatasetsRequest r;
    r.data_source_name = "warehouse";
    r.env = "dev";
    r.type = "view";
    r.name = "orders";
    r.schema = "analytics";
    r.description = "";
    return r;
}

struct RequestCase {
    const char* name;
    std::string json;
    std::string expected;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RequestJson : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestJson, IsCompactWithEveryKeyInOrder) { EXPECT_EQ(GetParam().json, GetParam().expected); }

DeployDatasetsRequest full_request() {
    DeployDatasetsRequest r = bare_request();
    r.id = platform::Uuid{
        {0x67, 0xE5, 0x50, 0x44, 0x10, 0xB1, 0x42, 0x6F, 0x92, 0x47, 0xBB, 0x68, 0x0E, 0x5F, 0xE0, 0xC8}};
    r.model = "orders";
    r.database = "prod";
    r.description = "All \"orders\"\n";
    r.sql_definition = "select * from t";
    r.entity_relationships =
        std::vector<DeployDatasetsEntityRelationshipsRequest>{{"customer", "customer_id", "many_to_one"}};
    r.columns = {
        DeployDatasetsColumnsRequest{"id", "key", "dimension", "id", "number", std::nullopt, true},
        DeployDatasetsColumnsRequest{"amount", "", std::nullopt, std::nullopt, std::nullopt, "sum", false},
    };
    r.yml_file = "name: orders\n";
    return r;
}

DeployDatasetsRequest with_empty_relationships() {
    DeployDatasetsRequest r = bare_request();
    r.entity_relationships.emplace();
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestJson,
    testing::Values(
        RequestCase{"ValidateApiKey", to_json(ValidateApiKeyRequest{"k\n\"é"}), R"({"api_key":"k\n\"é"})"},
        RequestCase{"PostDataSourcesFlattensTheCredential",
                    to_json(PostDataSourcesRequest{
                        "main",
                        qe::MySqlCredentials{
                            .host = "m", .port = 3306, .username = "u", .password = "p", .default_database = "d"}}),
                    R"({"name":"main","type":"mysql","host":"m","port":3306,"username":"u","password":"p",)"
                    R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"d"})"},
        RequestCase{"DeployWithoutOptionalValues", to_json(bare_request()),
                    R"({"id":null,"data_source_name":"warehouse","env":"dev","type":"view","name":"orders",)"
                    R"("model":null,"schema":"analytics","database":null,"description":"","sql_definition":null,)"
                    R"("entity_relationships":null,"columns":[],"yml_file":null})"},
        RequestCase{"DeployEmptyRelationshipsAreAnArray", to_json(with_empty_relationships()),
                    R"({"id":null,"data_source_name":"warehouse","env":"dev","type":"view","name":"orders",)"
                    R"("model":null,"schema":"analytics","database":null,"description":"","sql_definition":null,)"
                    R"("entity_relationships":[],"columns":[],"yml_file":null})"},
        RequestCase{"DeployWithEverything", to_json(full_request()),
                    R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","data_source_name":"warehouse","env":"dev",)"
                    R"("type":"view","name":"orders","model":"orders","schema":"analytics","database":"prod",)"
                    R"("description":"All \"orders\"\n","sql_definition":"select * from t",)"
                    R"("entity_relationships":[{"name":"customer","expr":"customer_id","type":"many_to_one"}],)"
                    R"("columns":[{"name":"id","description":"key","semantic_type":"dimension","expr":"id",)"
                    R"("type":"number","agg":null,"searchable":true},{"name":"amount","description":"",)"
                    R"("semantic_type":null,"expr":null,"type":null,"agg":"sum","searchable":false}],)"
                    R"("yml_file":"name: orders\n"})"},
        RequestCase{"DeployBodyIsOneArrayInOrder",
                    to_json(std::vector<DeployDatasetsRequest>{bare_request(), with_empty_relationships()}),
                    "[" + to_json(bare_request()) + "," + to_json(with_empty_relationships()) + "]"},
        RequestCase{"EmptyDeployBody", to_json(std::vector<DeployDatasetsRequest>{}), "[]"}),
    [](const auto& info) { return info.param.name; });

TEST(ValidationErrorTypeNames, RoundTripExactly) {
    const std::vector<std::string> names = {
        "TableNotFound",       "ColumnNotFound",  "TypeMismatch",    "DataSourceError", "ModelNotFound",
        "InvalidRelationship", "ExpressionError", "ProjectNotFound", "InvalidKiviYml",  "DataSourceMismatch"};
    for (size_t i = 0; i < names.size(); ++i) {
        const auto type = static_cast<ValidationErrorType>(i);
        EXPECT_EQ(name_of(type), names[i]);
        EXPECT_EQ(validation_error_type_named(names[i]), type);
    }
    EXPECT_EQ(validation_error_type_named("tablenotfound"), std::nullopt);
    EXPECT_EQ(validation_error_type_named(""), std::nullopt);
}

// ---- answers ----

TEST(ValidateApiKeyResponseJson, Reads) {
    EXPECT_EQ(platform::json::decode_document<ValidateApiKeyResponse>(R"({"valid":true})")->valid, true);
    EXPECT_EQ(platform::json::decode_document<ValidateApiKeyResponse>(R"({"user":{"id":1},"valid":false})")->valid,
              false);
    EXPECT_EQ(platform::json::decode_document<ValidateApiKeyResponse>("[true]")->valid, true);
    for (const char* bad : {"{}", R"({"valid":"true"})", R"({"valid":null})", R"({"valid":true,"valid":true})",
                            R"({"valid":true} x)", "", "true"}) {
        EXPECT_FALSE(platform::json::decode_document<ValidateApiKeyResponse>(bad)) << bad;
    }
}

struct AnswerCase {
    const char* name;
    std::string json;
    // The record read, or the decoder's error text.
    DeployDatasetsResponse response;
    std::string error;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class DeployAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(DeployAnswer, ReadsOrRejectsTheWholeAnswer) {
    const auto& c = GetParam();
    const auto read = platform::json::decode_document<DeployDatasetsResponse>(c.json);
    if (c.error.empty()) {
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(*read, c.response);
    } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), c.error);
    }
}

ValidationResult accepted(std::string model) { return {true, std::move(model), "warehouse", "analytics", {}}; }

ValidationResult refused() {
    return {false,
            "orders",
            "warehouse",
            "analytics",
            {{ValidationErrorType::ColumnNotFound, "amount", "no such column", "check the name"},
             {ValidationErrorType::DataSourceMismatch, std::nullopt, "wrong source", std::nullopt}}};
}

constexpr const char* kRefusedJson =
    R"({"success":false,"model_name":"orders","data_source_name":"warehouse","schema":"analytics","errors":[)"
    R"({"error_type":"ColumnNotFound","column_name":"amount","message":"no such column","suggestion":"check the name"},)"
    R"({"error_type":"DataSourceMismatch","message":"wrong source"}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeployAnswer,
    testing::Values(
        AnswerCase{"NoResults", R"({"results":[]})", {}, ""},
        AnswerCase{"Verdicts", std::string(R"({"results":[)") + kRefusedJson + "]}", {{refused()}}, ""},
        AnswerCase{"ExtraKeysAtEveryLevel",
                   R"({"took":5,"results":[{"x":{"y":[1]},"success":true,"model_name":"a","data_source_name":)"
                   R"("warehouse","schema":"analytics","errors":[]}],"more":null})",
                   {{accepted("a")}},
                   ""},
        AnswerCase{"NullOptionalsReadAsAbsent",
                   R"({"results":[{"success":false,"model_name":"orders","data_source_name":"warehouse",)"
                   R"("schema":"analytics","errors":[{"error_type":"ColumnNotFound","column_name":"amount",)"
                   R"("message":"no such column","suggestion":"check the name"},{"error_type":"DataSourceMismatch",)"
                   R"("column_name":null,"message":"wrong source","suggestion":null}]}]})",
                   {{refused()}},
                   ""},
        AnswerCase{
            "ErrorTypeAsAnObjectWithNull",
            R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
            R"("errors":[{"error_type":{"TableNotFound":null},"message":"gone"}]}]})",
            {{{false, "m", "d", "s", {{ValidationErrorType::TableNotFound, std::nullopt, "gone", std::nullopt}}}}},
            ""},
        AnswerCase{"RecordsAsArrays", R"([[[true,"a","warehouse","analytics",[]]]])", {{accepted("a")}}, ""},
        AnswerCase{"MissingErrors",
                   R"({"results":[{"success":true,"model_name":"a","data_source_name":"d","schema":"s"}]})",
                   {},
                   "missing field `errors` at line 1 column 13"},
        AnswerCase{"MissingResults", R"({"result":[]})", {}, "missing field `results` at line 1 column 1"},
        AnswerCase{
            "DuplicateKey", R"({"results":[],"results":[]})", {}, "duplicate field `results` at line 1 column 15"},
        AnswerCase{"NumberForAString",
                   R"({"results":[{"success":true,"model_name":7,"data_source_name":"d","schema":"s","errors":[]}]})",
                   {},
                   "invalid type: integer `7`, expected a string at line 1 column 42"},
        AnswerCase{
            "NullForAList",
            R"({"results":[{"success":true,"model_name":"a","data_source_name":"d","schema":"s","errors":null}]})",
            {},
            "invalid type: null, expected a sequence at line 1 column 91"},
        AnswerCase{"NullForARequiredString",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":"TableNotFound","message":null}]}]})",
                   {},
                   "invalid type: null, expected a string at line 1 column 133"},
        AnswerCase{"ErrorTypeInOtherCase",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":"tableNotFound","message":"x"}]}]})",
                   {},
                   "unknown variant `tableNotFound`, expected one of `TableNotFound`, `ColumnNotFound`, "
                   "`TypeMismatch`, `DataSourceError`, `ModelNotFound`, `InvalidRelationship`, `ExpressionError`, "
                   "`ProjectNotFound`, `InvalidKiviYml`, `DataSourceMismatch` at line 1 column 107"},
        AnswerCase{"UnlistedErrorType",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":"Timeout","message":"x"}]}]})",
                   {},
                   "unknown variant `Timeout`, expected one of `TableNotFound`, `ColumnNotFound`, "
                   "`TypeMismatch`, `DataSourceError`, `ModelNotFound`, `InvalidRelationship`, `ExpressionError`, "
                   "`ProjectNotFound`, `InvalidKiviYml`, `DataSourceMismatch` at line 1 column 107"},
        AnswerCase{"ErrorTypeNumber",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":3,"message":"x"}]}]})",
                   {},
                   "invalid type: integer `3`, expected enum ValidationErrorType at line 1 column 107"},
        AnswerCase{"ErrorTypeObjectWithAValue",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":{"TableNotFound":1},"message":"x"}]}]})",
                   {},
                   "invalid type: integer `1`, expected unit at line 1 column 124"},
        AnswerCase{"ErrorTypeObjectWithTwoNames",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":{"TableNotFound":null,"TypeMismatch":null},"message":"x"}]}]})",
                   {},
                   "invalid type: map, expected enum ValidationErrorType at line 1 column 107"},
        AnswerCase{"ErrorTypeEmptyObject",
                   R"({"results":[{"success":false,"model_name":"m","data_source_name":"d","schema":"s",)"
                   R"("errors":[{"error_type":{},"message":"x"}]}]})",
                   {},
                   "invalid type: map, expected enum ValidationErrorType at line 1 column 107"},
        AnswerCase{"TrailingText", R"({"results":[]} [])", {}, "trailing characters at line 1 column 16"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_utils_kivi_types_test
