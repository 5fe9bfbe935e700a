#pragma once
// Runs a piece of code and gives back what it wrote, uncoloured.

#include <functional>
#include <string>

namespace test_support {

// Colour is off while fn runs (NO_COLOR set, the colour decision made anew).
std::string captured_stdout(const std::function<void()>& fn);

struct CapturedStreams {
    std::string out;
    std::string err;
};

// The same with stderr captured as well.
CapturedStreams captured_streams(const std::function<void()>& fn);

}  // namespace test_support
