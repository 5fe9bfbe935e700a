#include "platform/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <utility>

#include "platform/utf8.hpp"

namespace platform {
namespace {

// What reading past the end of the text gives: no character at all.
constexpr char32_t kEnd = 0xFFFFFFFF;

int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

char32_t read_char(std::string_view text, size_t& pos, int rounds);

// Four hex digits as they read after `rounds` rounds of unescaping, or -1.
long read_hex4(std::string_view text, size_t& pos, int rounds) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(read_char(text, pos, rounds));
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The character at `pos` as the text reads after `rounds` rounds of JSON
// string unescaping, read from the start as a JSON reader pairs backslashes;
// `pos` moves past everything it was spelled with. A backslash that starts no
// valid escape stands for itself; a surrogate escape without its partner
// reads as U+FFFD.
char32_t read_char(std::string_view text, size_t& pos, int rounds) {
    if (pos >= text.size()) return kEnd;
    if (rounds == 0) {
        if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
            ++pos;
            return byte;
        }
        const char32_t c = utf8::decode_at(text, pos);
        pos += utf8::char_length(text, pos);
        return c;
    }
    const char32_t c = read_char(text, pos, rounds - 1);
    if (c != U'\\') return c;
    const size_t escape = pos;
    switch (read_char(text, pos, rounds - 1)) {
        case U'"': return U'"';
        case U'\\': return U'\\';
        case U'/': return U'/';
        case U'b': return U'\b';
        case U'f': return U'\f';
        case U'n': return U'\n';
        case U'r': return U'\r';
        case U't': return U'\t';
        case U'u': {
            const long unit = read_hex4(text, pos, rounds - 1);
            if (unit < 0) break;
            if (unit < 0xD800 || unit > 0xDFFF) return static_cast<char32_t>(unit);
            if (unit <= 0xDBFF) {
                const size_t after_high = pos;
                if (read_char(text, pos, rounds - 1) == U'\\' && read_char(text, pos, rounds - 1) == U'u') {
                    const long low = read_hex4(text, pos, rounds - 1);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    }
                }
                pos = after_high;
            }
            return U'\uFFFD';
        }
        default: break;
    }
    pos = escape;
    return U'\\';
}

size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// One piece of a text as it reads decoded: a character, or the byte that a
// %-escape spells (a character beyond ASCII takes several of them).
struct Piece {
    char32_t value;
    bool byte;
};

// How a text is URL-decoded: not at all; as a form or a query writes it,
// "+" for a blank; or as a path escaper writes it, "+" left as it is.
enum class Url { none, form, path };

// The piece at `pos` as the text reads after `rounds` rounds of JSON string
// unescaping and then URL decoding as `url` says: "%" and two hex digits in
// either case spell that byte; a "%" without its two digits stands for itself.
Piece read_piece(std::string_view text, size_t& pos, int rounds, Url url) {
    const char32_t c = read_char(text, pos, rounds);
    if (url == Url::none) return {c, false};
    if (c == U'+' && url == Url::form) return {U' ', false};
    if (c == U'%') {
        const size_t digits = pos;
        const int high = hex_value(read_char(text, pos, rounds));
        const int low = high < 0 ? -1 : hex_value(read_char(text, pos, rounds));
        if (low >= 0) return {static_cast<char32_t>(high * 16 + low), true};
        pos = digits;
    }
    return {c, false};
}

size_t length(Piece piece) { return piece.byte ? 1 : utf8_length(piece.value); }

void append(std::string& out, Piece piece) {
    if (piece.byte || piece.value < 0x80) {
        out += static_cast<char>(piece.value);
    } else {
        utf8::append(out, piece.value);
    }
}

// The whole text read piece by piece as read_piece reads it.
std::string decoded(std::string_view text, int rounds, Url url) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) append(out, read_piece(text, pos, rounds, url));
    return out;
}

}  // namespace

// All the secrets at once, found in one pass over a text however many there
// are (Aho-Corasick over bytes): for each place a secret ends, the longest
// one that ends there.
class SecretMask::Finder {
public:
    explicit Finder(const std::vector<std::string>& patterns) {
        nodes_.emplace_back();
        for (const auto& pattern : patterns) add(pattern);
        link();
    }

    // Calls found(begin, end) for each stretch [begin, end) of `text` that
    // spells a secret, in order of their ends.
    template <class Found>
    void find(std::string_view text, Found&& found) const {
        int state = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            int next = child(state, byte);
            while (next < 0 && state != 0) {
                state = nodes_[static_cast<size_t>(state)].fail;
                next = child(state, byte);
            }
            state = std::max(next, 0);
            if (const size_t longest = nodes_[static_cast<size_t>(state)].longest; longest > 0) {
                found(i + 1 - longest, i + 1);
            }
        }
    }

private:
    struct Node {
        std::vector<std::pair<unsigned char, int>> children;  // sorted by byte
        int fail = 0;
        size_t longest = 0;
    };

    int child(int node, unsigned char byte) const {
        if (node == 0) return root_[byte];
        const auto& children = nodes_[static_cast<size_t>(node)].children;
        const auto it = std::ranges::lower_bound(children, byte, {}, &std::pair<unsigned char, int>::first);
        return it != children.end() && it->first == byte ? it->second : -1;
    }

    void add(std::string_view pattern) {
        int node = 0;
        for (const char ch : pattern) {
            const auto byte = static_cast<unsigned char>(ch);
            int next = child(node, byte);
            if (next < 0) {
                next = static_cast<int>(nodes_.size());
                auto& children = nodes_[static_cast<size_t>(node)].children;
                children.insert(std::ranges::lower_bound(children, byte, {}, &std::pair<unsigned char, int>::first),
                                {byte, next});
                if (node == 0) root_[byte] = next;
                nodes_.emplace_back();
            }
            node = next;
        }
        auto& end = nodes_[static_cast<size_t>(node)];
        end.longest = std::max(end.longest, pattern.size());
    }

    // Failure links, breadth first, and with them the longest secret that
    // ends at each node (its own or one its failure link ends).
    void link() {
        std::deque<int> queue;
        for (const auto& [byte, next] : nodes_[0].children) queue.push_back(next);
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            for (const auto& [byte, next] : nodes_[static_cast<size_t>(node)].children) {
                int fail = nodes_[static_cast<size_t>(node)].fail;
                while (fail != 0 && child(fail, byte) < 0) fail = nodes_[static_cast<size_t>(fail)].fail;
                const int target = child(fail, byte);
                auto& entry = nodes_[static_cast<size_t>(next)];
                entry.fail = target >= 0 && target != next ? target : 0;
                entry.longest = std::max(entry.longest, nodes_[static_cast<size_t>(entry.fail)].longest);
                queue.push_back(next);
            }
        }
    }

    std::vector<Node> nodes_;
    // The root's children by byte, or -1: most bytes of a text lead there.
    std::array<int, 256> root_ = filled(-1);

    static std::array<int, 256> filled(int value) {
        std::array<int, 256> out;
        out.fill(value);
        return out;
    }
};

namespace {

// Which bytes of a text are to be masked, marked stretch by stretch in the
// order of their ends. The run marked last is remembered, so that stretches
// which overlap it cost only what they add.
class Marks {
public:
    explicit Marks(size_t size) : size_(size) {}

    void mark(size_t begin, size_t end) {
        if (bits_.empty()) bits_.assign(size_, false);
        if (begin > until_) {
            set(begin, end);
            from_ = begin;
        } else {
            set(begin, std::min(from_, end));  // a longer stretch may reach further back
            set(std::max(until_, begin), end);
            from_ = std::min(from_, begin);
        }
        until_ = std::max(until_, end);
    }
    // For stretches found anew from the start of the text.
    void restart() { from_ = until_ = 0; }

    bool any() const { return !bits_.empty(); }
    bool at(size_t i) const { return bits_[i]; }
    bool any_in(size_t begin, size_t end) const {
        for (size_t i = begin; i < end; ++i) {
            if (bits_[i]) return true;
        }
        return false;
    }

private:
    void set(size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) bits_[i] = true;
    }

    size_t size_;
    std::vector<bool> bits_;
    size_t from_ = 0;  // the run marked last: [from_, until_)
    size_t until_ = 0;
};

}  // namespace

SecretMask::SecretMask(const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) add(secret);
}

void SecretMask::add(std::string_view secret) {
    if (secret.size() < kMinSecretBytes) return;
    const size_t before = secrets_.size();
    const auto add_once = [this](std::string bytes) {
        if (std::ranges::find(secrets_, bytes) == secrets_.end()) secrets_.push_back(std::move(bytes));
    };
    add_once(std::string(secret));
    // A JSON writer sends ill-formed bytes as U+FFFD, and an echo holds them so.
    if (!utf8::is_valid(secret)) add_once(utf8::lossy(secret));
    if (secrets_.size() != before) finder_ = std::make_shared<const Finder>(secrets_);
}

std::string SecretMask::apply(std::string_view text) const {
    if (secrets_.empty()) return std::string(text);
    const Finder& finder = *finder_;
    Marks marks(text.size());
    finder.find(text, [&](size_t begin, size_t end) { marks.mark(begin, end); });

    // Finds the secrets in `view`, the text as read_piece reads it with
    // `rounds` and `url`; each piece found masks everything that spelled it.
    const auto mark_decoded = [&](std::string_view view, int rounds, Url url) {
        Marks found(view.size());
        finder.find(view, [&](size_t begin, size_t end) { found.mark(begin, end); });
        if (!found.any()) return;
        marks.restart();
        size_t out = 0;
        for (size_t pos = 0; pos < text.size();) {
            const size_t start = pos;
            const size_t spelled = length(read_piece(text, pos, rounds, url));
            if (found.any_in(out, out + spelled)) marks.mark(start, pos);
            out += spelled;
        }
    };

    // The text as it reads after none, one, two, ... rounds of unescaping, as
    // long as the round before left a backslash to undo, and each of these
    // URL-decoded when it holds what URL encoding writes: with "+" for a
    // blank, and, when it holds both "%" and "+", also with "+" as it is.
    // Each round reads the one before, which spells the same characters as
    // reading the text anew.
    std::string unescaped;
    for (int rounds = 0; rounds <= kMaxEscapeRounds; ++rounds) {
        if (rounds > 0) {
            const std::string_view before = rounds == 1 ? text : std::string_view(unescaped);
            if (before.find('\\') == std::string_view::npos) break;
            unescaped = decoded(before, 1, Url::none);
            mark_decoded(unescaped, rounds, Url::none);
        }
        const std::string_view view = rounds == 0 ? text : std::string_view(unescaped);
        const bool escapes = view.find('%') != std::string_view::npos;
        const bool plus = view.find('+') != std::string_view::npos;
        if (escapes || plus) mark_decoded(decoded(view, 0, Url::form), rounds, Url::form);
        if (escapes && plus) mark_decoded(decoded(view, 0, Url::path), rounds, Url::path);
    }
    if (!marks.any()) return std::string(text);

    // Each run of masked bytes becomes one mask.
    std::string masked;
    masked.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (!marks.at(i)) {
            masked += text[i++];
            continue;
        }
        masked += kMask;
        while (i < text.size() && marks.at(i)) ++i;
    }
    return masked;
}

}  // namespace platform
