/*
 * Each set or unset first records the variable's earlier value, or its absence, through save, then
 * changes the process environment; the destructor replays those records to put it back. Calls
 * chain, since each returns the same object.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>
#include <ranges>

namespace kivi_test {

ScopedEnv::~ScopedEnv() {
    // Latest first, so a variable changed twice ends as it was before the first change.
    for (const auto& [name, value] : std::views::reverse(saved_)) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A null from getenv is kept as nullopt, so the destructor unsets the variable rather than
    // setting it to an empty value.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

ScopedEnv& ScopedEnv::unset_network() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR", "REQUEST_METHOD"}) {
        unset(name);
    }
    return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
    return *this;
}

}  // namespace kivi_test
