#include "platform/json/value.hpp"

#include "platform/json/decode.hpp"

namespace platform::json {

// One reader for every JSON text: the same syntax errors, positions and
// nesting limit as any-values met inside documents.
DecodeResult<Value> Value::parse(std::string_view text) { return decode_document<Value>(text); }

}  // namespace platform::json
