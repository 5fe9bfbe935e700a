#include "platform/term/key_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace platform::term {

namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceWaitMs = 50;

}  // namespace

void KeyReader::consume(size_t length) {
    start_ += length;
    if (start_ < pending_.size()) return;
    pending_.clear();
    start_ = 0;
}

Result<std::optional<Key>> KeyReader::next() {
    while (true) {
        const bool started = start_ < pending_.size();
        if (started) {
            if (auto decoded = decode_key(pending(), false)) {
                consume(decoded->length);
                return decoded->key;
            }
        }
        // The start of a sequence gives the rest a moment to arrive; otherwise
        // the wait lasts until a key comes or the caller is woken.
        std::array<pollfd, 2> watch{{{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
        const int ready = ::poll(watch.data(), watch.size(), started ? kSequenceWaitMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        if ((watch[1].revents & POLLIN) != 0) return std::nullopt;
        if (ready == 0) {
            // Nothing more is coming, so what is held decodes as a key of some kind.
            const DecodedKey decoded = decode_key(pending(), true).value_or(DecodedKey{Key{}, pending().size()});
            consume(decoded.length);
            return decoded.key;
        }
        char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.erase(0, start_);
            start_ = 0;
            pending_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A terminal that hangs up reports EIO rather than the end of input.
        if (n == 0 || errno == EIO) {
            return fail(Error("The input device was closed", std::make_error_code(std::errc::io_error)));
        }
        return fail(os_error(errno));
    }
}

bool KeyReader::input_waiting() {
    if (start_ < pending_.size() && decode_key(pending(), false)) return true;
    pollfd watch{fd_, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
}

}  // namespace platform::term
