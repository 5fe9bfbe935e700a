#pragma once
// Sets and clears environment variables for the length of a scope, then puts
// back what was there.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivi_test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    ScopedEnv& set(const std::string& name, const std::string& value);
    ScopedEnv& unset(const std::string& name);
    // Clears what would route or trust a test's requests differently from the
    // outside: proxies, certificate locations, a CGI request method.
    ScopedEnv& unset_network();

private:
    void save(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kivi_test
