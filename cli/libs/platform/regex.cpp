/*
 * Wraps PCRE2's 8-bit interface. compile builds one shared, read-only Compiled that holds the
 * code, the pattern's text for messages and a match context with a work limit. find creates its
 * own match data for each call, runs one match from the start, and copies the offsets into a Match
 * whose captures are views into the subject; is_match reduces find to yes or no. Engine failures
 * become errors carrying the engine's message.
 */
#include "platform/regex.hpp"

// Must precede the include, which picks the 8-bit function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

namespace platform::regex {
namespace {

// Bounds the backtracking of one search; far above what a sane pattern needs
// on the texts this program reads.
constexpr uint32_t kMatchLimit = 10'000'000;

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    // A negative length means an unknown code or too small a buffer; the message then falls back
    // to "error" and the number.
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return fmt::format("error {}", code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

// The code and the match context are only read after compilation, so one
// instance serves any number of threads; each search has its own match data.
struct Regex::Compiled {
    std::string pattern;
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
};

Result<Regex> Regex::compile(std::string_view pattern, const CompileOptions& options) {
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
    if (options.caseless) flags |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    const char* text = pattern.data() != nullptr ? pattern.data() : "";
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), flags, &error_code, &error_offset, nullptr);
    if (code == nullptr) {
        // The offset counts bytes of the pattern.
        return fail(fmt::format("Invalid regular expression '{}' at offset {}: {}", pattern, error_offset,
                                pcre2_message(error_code)));
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    // Once owned by compiled, the code is freed by its deleter even if creating the context fails
    // below.
    compiled->code.reset(code);
    compiled->context.reset(pcre2_match_context_create(nullptr));
    if (!compiled->context) return fail("Out of memory creating a regular-expression match context");
    // A search that exceeds this limit makes pcre2_match return a negative code, which find
    // reports as a failure.
    pcre2_set_match_limit(compiled->context.get(), kMatchLimit);
    return Regex(std::move(compiled));
}

Result<std::optional<Match>> Regex::find(std::string_view subject) const {
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
    if (!data) return fail("Out of memory creating regular-expression match data");
    // An empty view may carry no pointer at all; the engine wants one.
    const char* text = subject.data() != nullptr ? subject.data() : "";
    // Start offset 0 and no options: the leftmost match over the whole subject.
    const int rc = pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(text), subject.size(), 0, 0,
                               data.get(), compiled_->context.get());
    if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Match>();
    if (rc < 0) {
        return fail(fmt::format("Regular expression '{}' failed: {}", compiled_->pattern, pcre2_message(rc)));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    uint32_t capture_count = 0;
    pcre2_pattern_info(compiled_->code.get(), PCRE2_INFO_CAPTURECOUNT, &capture_count);

    Match match;
    // Sized from the pattern so that groups with no offsets stay empty; i < pairs keeps reads
    // inside the ovector.
    match.groups.resize(capture_count + 1);
    for (uint32_t i = 0; i <= capture_count && i < pairs; ++i) {
        const PCRE2_SIZE start = ovector[std::size_t{2} * i];
        const PCRE2_SIZE end = ovector[std::size_t{2} * i + 1];
        if (start == PCRE2_UNSET || end < start) continue;  // group not taken part, or a \K oddity
        // The text is a view into subject, so the subject must outlive the Match.
        match.groups[i] = Capture{start, end, subject.substr(start, end - start)};
    }
    return std::optional<Match>(std::move(match));
}

Result<bool> Regex::is_match(std::string_view subject) const {
    auto found = find(subject);
    if (!found) return fail(std::move(found.error()));
    return found->has_value();
}

const std::string& Regex::pattern() const { return compiled_->pattern; }

}  // namespace platform::regex
