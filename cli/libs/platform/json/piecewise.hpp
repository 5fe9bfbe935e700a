#pragma once
// Decoding a large document a piece at a time. The parser indexes every token
// of the text it parses, four bytes a token: more than half the size of a
// document such as dbt's catalog, which is mostly the entries of a few large
// maps at its top level. Here the entries of those maps are parsed one at a
// time, and the top level as a small document of its own with those maps left
// empty, so the index never covers more than one piece.
//
// The result is exactly that of decode_document: a document that is not
// plainly well formed where it is split (a key written with escapes, a
// broken document, a value of the wrong kind, ...) is decoded whole, the usual
// way, so its errors and their positions are the usual ones.
//
//   auto catalog = decode_piecewise(held, LargeMap{"nodes", &Catalog::nodes}, LargeMap{"sources", &Catalog::sources});

#include <concepts>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/decode.hpp"
#include "platform/json/document_text.hpp"

namespace platform::json {

namespace detail {
// Decodes the held text with the top-level maps under `keys` read an entry at
// a time: `top` gets the top level with those maps empty, `entry` each of
// their entries with the index of its map's key. False, with nothing decided,
// when the text must be decoded whole instead.
bool decode_large_maps(HeldText& text, const std::vector<std::string_view>& keys, FunctionRef<DecodeStatus(Cursor)> top,
                       FunctionRef<DecodeStatus(std::size_t map, std::string_view key, Cursor)> entry);
}  // namespace detail

// A map of string keys at the top level of T, under `key`, decoded into `member`.
template <class T, class Map>
struct LargeMap {
    std::string_view key;
    Map T::*member;
};

// Decodes held text, as decode_document does, with the large maps of T, all
// of one type, read an entry at a time.
template <class T, class Map, std::same_as<LargeMap<T, Map>>... More>
DecodeResult<T> decode_piecewise(HeldText& text, const LargeMap<T, Map>& first, const More&... more) {
    const std::vector<std::string_view> keys = {first.key, more.key...};
    const std::vector<Map T::*> members = {first.member, more.member...};
    {
        T out{};
        const bool decoded = detail::decode_large_maps(
            text, keys, [&out](Cursor root) { return decode_value(root, out); },
            [&out, &members](std::size_t map, std::string_view key, Cursor value) {
                return detail::decode_map_entry(out.*members[map], key, value);
            });
        if (decoded) return out;
    }
    return decode_document<T>(text);
}

}  // namespace platform::json
