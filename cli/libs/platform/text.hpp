#pragma once
// A string that owns its characters or borrows them. Records decoded from a
// large document borrow their strings from the document's text, which their
// owner holds for as long as they live, instead of copying each of them; a
// Text made any other way (from a literal, a std::string, a view) owns a copy.
// A copy of a borrowing Text borrows the same characters; a copy of an owning
// one owns a copy of its own.

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class Text {
public:
    Text() noexcept = default;
    Text(std::string_view text) { assign(text); }
    Text(const char* text) { assign(text); }
    Text(const std::string& text) { assign(text); }

    // A Text that borrows `text`: its characters must outlive the Text and
    // every copy of it.
    static Text borrowed(std::string_view text) noexcept {
        Text out;
        out.data_ = text.data();
        out.size_ = text.size();
        return out;
    }

    Text(const Text& other) {
        if (other.owns()) {
            assign(other.view());
        } else {
            data_ = other.data_;
            size_ = other.size_;
        }
    }
    Text(Text&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    Text& operator=(const Text& other) {
        if (this != &other) *this = Text(other);
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~Text() { release(); }

    std::string_view view() const noexcept { return {data_, size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_ & ~owned_bit; }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
    // Against anything that reads as a string_view: literals, std::string.
    template <class T>
    requires(!std::is_same_v<T, Text> && std::is_convertible_v<const T&, std::string_view>) friend bool operator==(
        const Text& a, const T& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class T>
    requires(!std::is_same_v<T, Text> && std::is_convertible_v<const T&, std::string_view>) friend std::strong_ordering
    operator<=>(const Text& a, const T& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    // Set in size_ when data_ was allocated by this Text.
    static constexpr std::size_t owned_bit = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

    bool owns() const noexcept { return (size_ & owned_bit) != 0; }
    void assign(std::string_view text);
    void release() noexcept;

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Text& text);

}  // namespace platform
