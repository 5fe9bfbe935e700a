#include "platform/error.hpp"

#include <system_error>

namespace platform {

std::string os_error_text(int errnum) {
    // The category's message is thread-safe, unlike strerror.
    return std::generic_category().message(errnum) + " (os error " + std::to_string(errnum) + ")";
}

Error os_error(int errnum) { return Error(os_error_text(errnum), std::error_code(errnum, std::generic_category())); }

}  // namespace platform
