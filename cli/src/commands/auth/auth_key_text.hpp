#pragma once
// How `kivi auth` shows an API key without showing all of it. Both cut by
// characters, never inside one.

#include <string>
#include <string_view>

namespace kivi_cli::commands::auth {

// "[Not Set]" for an empty key; else its first four characters (the whole key
// when shorter) and "...".
std::string key_preview(std::string_view key);
// "****" and the key's last six characters (the whole key when shorter).
std::string masked_key(std::string_view key);

}  // namespace kivi_cli::commands::auth
