#include "commands/init/init_spinner.hpp"

#include <chrono>
#include <utility>

namespace kivi_cli::commands::init {

namespace {
// Eight braille frames, then the blank of the finished state.
constexpr std::string_view kTickChars = "⠁⠂⠄⡀⢀⠠⠐⠈ ";
}  // namespace

std::unique_ptr<platform::term::Spinner> start_init_spinner(std::string message) {
    auto spinner = std::make_unique<platform::term::Spinner>();
    spinner->set_tick_chars(kTickChars);
    spinner->set_message(std::move(message));
    spinner->enable_steady_tick(std::chrono::milliseconds(100));
    return spinner;
}

}  // namespace kivi_cli::commands::init
