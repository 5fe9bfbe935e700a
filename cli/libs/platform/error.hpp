#pragma once
// The general error: a message plus the chain of context texts that callers
// added on the way up. What the user reads is the outermost text.

#include <expected>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

class Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }
    // An error that also says what kind of failure it was, for callers that
    // must tell kinds apart (compare with a std::errc value).
    Error(std::string message, std::error_code code) : code_(code) { chain_.push_back(std::move(message)); }

    // Adds a context text around the error; it becomes the outermost message.
    Error& context(std::string text) & {
        chain_.push_back(std::move(text));
        return *this;
    }
    Error&& context(std::string text) && {
        chain_.push_back(std::move(text));
        return std::move(*this);
    }

    // The context text added last, or the first message when none was added.
    const std::string& outermost() const { return chain_.back(); }
    // The first message, before any context was added.
    const std::string& root() const { return chain_.front(); }
    // Innermost first.
    const std::vector<std::string>& chain() const { return chain_; }
    // The kind of failure; empty when the error did not name one.
    const std::error_code& code() const { return code_; }

private:
    std::vector<std::string> chain_;
    std::error_code code_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// Adds a context text to the error of a failed result; a success passes through.
template <class T>
Result<T> with_context(Result<T> result, std::string text) {
    if (!result) result.error().context(std::move(text));
    return result;
}

// Errors of the operating system as the user reads them: the system's own text
// followed by the error number, e.g. "No such file or directory (os error 2)".

// The text of an errno value.
std::string os_error_text(int errnum);
// An error carrying that text and the errno value as its code.
Error os_error(int errnum);

}  // namespace platform
