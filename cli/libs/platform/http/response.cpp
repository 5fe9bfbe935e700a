/*
 * Turns status codes into readable text and reads a response body either as raw bytes or decoded
 * to UTF-8 text. body_text goes through body_bytes, so a body cut short yields its stored error
 * rather than partial text. Decoding then picks, in this order, a leading byte-order mark, a
 * windows-1252 charset label from Content-Type, or UTF-8 with invalid bytes replaced.
 */
#include "platform/http/response.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/utf8.hpp"

namespace platform::http {

std::string_view reason_phrase(int code) {
    switch (code) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        // Codes outside the table fall here, including unassigned ones such as 299.
        default: return "<unknown status code>";
    }
}

// Example: 404 gives "404 Not Found", 999 gives "999 <unknown status code>".
std::string status_text(int code) { return fmt::format("{} {}", code, reason_phrase(code)); }

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The charset parameter of a media type, lower-cased, or empty when there is none.
std::string charset_of(std::string_view content_type) {
    // Walks each ;-separated parameter after the media type and returns the first one named
    // charset. Example: for text/html; Charset="Latin1" the parameter is ` Charset="Latin1"`, its
    // trimmed, lower-cased name is charset, the quotes are stripped from its value and the result
    // is latin1.
    size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        content_type.remove_prefix(pos + 1);
        pos = content_type.find(';');
        const std::string_view param = content_type.substr(0, pos);
        const size_t eq = param.find('=');
        // A parameter without = is skipped, as is one with another name; pos already points at the
        // next ;, so the loop moves on to it.
        if (eq == std::string_view::npos) continue;
        if (ascii::lower(trim_blanks(param.substr(0, eq))) != "charset") continue;
        std::string_view value = trim_blanks(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return ascii::lower(trim_blanks(value));
    }
    return {};
}

bool is_windows_1252_label(std::string_view label) {
    static constexpr std::array<std::string_view, 17> labels = {
        "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
        "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
        "us-ascii",       "windows-1252", "x-cp1252",
    };
    // An exact match; charset_of has already lower-cased the label, so the match is in effect
    // case-insensitive.
    return std::ranges::find(labels, label) != labels.end();
}

std::string decode_windows_1252(std::string_view bytes) {
    // 0x80 to 0x9F; the rest of the upper half maps to U+00A0..U+00FF.
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    // Each byte becomes one to three UTF-8 bytes, so this is only a starting estimate and out
    // grows past it when needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        const auto byte = static_cast<uint8_t>(ch);
        // Bytes 0x80 to 0x9F are looked up in the table; every other byte is taken as the code
        // point of the same value, so ASCII passes through unchanged.
        utf8::append(out, (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : char32_t{byte});
    }
    return out;
}

}  // namespace

RequestResult<std::string_view> body_bytes(const Response& response) {
    // Once a read error is recorded the body is withheld entirely, even the part that did arrive.
    if (response.body_error) return std::unexpected(*response.body_error);
    return std::string_view(response.body);
}

RequestResult<std::string> body_text(const Response& response) {
    auto bytes = body_bytes(response);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // A missing Content-Type decodes like an empty one: no charset, so UTF-8.
    return decode_text(*bytes, find_header(response.headers, "Content-Type").value_or(""));
}

std::string decode_text(std::string_view bytes, std::string_view content_type) {
    // The mark is checked before the label, so a marked body is read as UTF-8 even under a latin1
    // charset, and the mark itself is dropped.
    if (bytes.starts_with(utf8_bom)) return utf8::lossy(bytes.substr(utf8_bom.size()));
    if (is_windows_1252_label(charset_of(content_type))) return decode_windows_1252(bytes);
    return utf8::lossy(bytes);
}

}  // namespace platform::http
