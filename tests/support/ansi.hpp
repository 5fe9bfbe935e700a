#pragma once
// Helpers for assertions on terminal output.

#include <string>
#include <string_view>

namespace test_support {

// The text without escape sequences (CSI, OSC, two-byte ESC sequences) and
// without carriage returns. An unfinished sequence at the end is dropped.
std::string strip_ansi(std::string_view text);

}  // namespace test_support
