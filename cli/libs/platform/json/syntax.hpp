#pragma once
// A strict JSON syntax check that finds the first error and its byte offset.
// The decoder relies on it where the fast parser does not validate (values it
// skips) or does not say where it failed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

// How deep the arrays and objects that are read may nest, the outermost
// counted. Values that are skipped may nest deeper.
inline constexpr int max_nesting = 127;
inline constexpr const char* recursion_limit_message = "recursion limit exceeded";

struct SyntaxError {
    std::string message;
    std::size_t offset = 0;
};

// Checks that `text` holds exactly one JSON value with nothing but white space
// around it. Nesting depth is not limited: containers are tracked on the heap.
std::optional<SyntaxError> find_syntax_error(std::string_view text);

// Length of the JSON number that starts `text`, or 0 when `text` does not start
// with one (leading zeros, a missing digit after "." or an exponent, ...).
std::size_t number_length(std::string_view text);

// Lengths of the string (from its opening quote) and of the array or object
// (from its bracket) that start `text`, found by following strings to their
// closing quotes and counting brackets, nothing else checked: for text that
// was checked before, or as a first cut before a parser checks it. 0 when
// the value does not end within the text.
std::size_t string_length(std::string_view text);
std::size_t container_length(std::string_view text);

inline bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace platform::json
