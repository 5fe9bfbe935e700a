#pragma once
// Masking the secrets a request carried in text that came back from the peer.
// A service that echoes the request in an error (a validation error quoting
// its input, a proxy quoting its headers) must not bring a password or a key
// onto the screen or into a message.
//
// A secret is found raw and in every form a JSON writer may give it inside a
// string: short escapes (\" \\ \/ \n ...), \u escapes in either case, a
// surrogate pair for a character beyond the BMP, mixed as the writer likes,
// and the same again when a JSON text is itself carried in a string (up to
// kMaxEscapeRounds rounds of escaping); and URL-encoded, as a query or a form
// carries it (%-escapes in either case, "+" for a blank) or as a path carries
// it ("+" left as it is), also inside such a string. Each run of text that
// spells secrets (one, or several that overlap or touch) is replaced by kMask.
//
// A secret shorter than kMinSecretBytes is not looked for: a password such as
// "e" would mask letters all over a message, and its few bytes say little.
// Masking is for display: a caller that decides on what the peer said reads
// the text before it is masked.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SecretMask {
public:
    static constexpr std::string_view kMask = "********";
    static constexpr int kMaxEscapeRounds = 3;
    static constexpr std::size_t kMinSecretBytes = 4;

    SecretMask() = default;
    explicit SecretMask(const std::vector<std::string>& secrets);

    // A secret shorter than kMinSecretBytes (an empty one above all) is ignored.
    void add(std::string_view secret);
    bool empty() const { return secrets_.empty(); }

    // The text with every stretch that spells a secret replaced by kMask.
    std::string apply(std::string_view text) const;

private:
    class Finder;

    std::vector<std::string> secrets_;
    // Built from secrets_ as they are added, not for every text searched;
    // copies of the mask share it.
    std::shared_ptr<const Finder> finder_;
};

}  // namespace platform
