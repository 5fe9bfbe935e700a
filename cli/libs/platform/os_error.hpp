#pragma once
// Errors of the operating system as the user reads them: the system's own text
// followed by the error number, e.g. "No such file or directory (os error 2)".

#include <string>

#include "platform/error.hpp"

namespace platform {

// The text of an errno value.
std::string os_error_text(int errnum);
// An error carrying that text and the errno value as its code.
Error os_error(int errnum);

}  // namespace platform
