#pragma once
// The spinner of init's two long steps (credentials check, data-source
// registration): braille frames, a steady tick of 100 ms, on stderr.

#include <memory>
#include <string>

#include "platform/term/spinner.hpp"

namespace kivi_cli::commands::init {

// Started and ticking, showing `message`.
std::unique_ptr<platform::term::Spinner> start_init_spinner(std::string message);

}  // namespace kivi_cli::commands::init
