#include "commands/auth/auth_key_text.hpp"

#include "platform/utf8.hpp"

namespace kivi_cli::commands::auth {
namespace {

// Byte offset after the first `count` characters (the end when there are fewer).
size_t after_chars(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) i += platform::utf8::char_length(text, i);
    return i;
}

// Byte offset of the last `count` characters (0 when there are fewer).
size_t last_chars(std::string_view text, size_t count) {
    size_t i = text.size();
    for (size_t n = 0; n < count && i > 0; ++n) i = platform::utf8::previous_char_start(text, i);
    return i;
}

}  // namespace

std::string key_preview(std::string_view key) {
    if (key.empty()) return "[Not Set]";
    return std::string(key.substr(0, after_chars(key, 4))) + "...";
}

std::string masked_key(std::string_view key) { return "****" + std::string(key.substr(last_chars(key, 6))); }

}  // namespace kivi_cli::commands::auth
