#pragma once
// A small terminal emulator for tests: it applies what a program writes
// (text, line breaks, cursor moves, erasing) to a grid, so a test can check
// what the user would see. Rows grow downwards without limit; colours and
// other attributes are ignored. A line feed also goes back to the start of the
// row, as on a terminal that turns "\n" into "\r\n".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class VirtualScreen {
public:
    explicit VirtualScreen(size_t columns = 120) : columns_(columns) {}

    // Applies the bytes; a sequence cut at the end waits for the next call.
    void feed(std::string_view bytes);

    // The rows, trailing blanks removed; trailing empty rows dropped.
    std::vector<std::string> lines() const;
    // The rows joined with "\n".
    std::string text() const;
    size_t cursor_row() const { return row_; }
    size_t cursor_column() const { return column_; }

private:
    void ensure_row();
    void put(std::string cell, size_t width);
    // Applies the escape sequence at bytes[i]; gives its length, 0 when cut off.
    size_t apply_escape(std::string_view bytes, size_t i);

    size_t columns_;
    std::vector<std::vector<std::string>> rows_;
    size_t row_ = 0;
    // column_ == columns_ means the row is full and the next character wraps.
    size_t column_ = 0;
    size_t saved_row_ = 0;
    size_t saved_column_ = 0;
    std::string carry_;
};

}  // namespace test_support
