/*
 * captured_stdout sets NO_COLOR and resets colour detection so fn writes no colour. It flushes the
 * terminal buffer before capture, so earlier output is kept out, and after fn, so fn's output is
 * not lost.
 */
#include "support/captured_output.hpp"

#include <gtest/gtest.h>

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

std::string captured_stdout(const std::function<void()>& fn) {
    kivi_test::ScopedEnv env;
    env.set("NO_COLOR", "1").unset("CLICOLOR_FORCE");
    platform::term::reset_color_detection();
    platform::term::flush();
    testing::internal::CaptureStdout();
    fn();
    platform::term::flush();
    std::string text = testing::internal::GetCapturedStdout();
    platform::term::reset_color_detection();
    return text;
}

CapturedStreams captured_streams(const std::function<void()>& fn) {
    CapturedStreams streams;
    // Stderr capture starts before fn runs inside captured_stdout, so both streams cover the same
    // run.
    testing::internal::CaptureStderr();
    streams.out = captured_stdout(fn);
    streams.err = testing::internal::GetCapturedStderr();
    return streams;
}

}  // namespace test_support
