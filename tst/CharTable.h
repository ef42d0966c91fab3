// Rows of characters of one width, held in a single block: one byte per column of a vector or
// per fault mark, nothing per row. A row's text runs to its first NUL; a row that nothing
// filled is empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One row of a table, in place: it reads and writes the table's characters, as a reference
// to the row would. Assigning text copies it into the row (NUL after it); the row does not
// grow, so text longer than the row is refused with std::length_error.
template <class Char> class BasicCharRow {
  public:
    BasicCharRow(Char* cells, size_t size) : cells_(cells), size_(size) {}
    template <class Other>
    BasicCharRow(const BasicCharRow<Other>& other) : cells_(other.data()), size_(other.size()) {}

    BasicCharRow& operator=(std::string_view text) requires(!std::is_const_v<Char>) {
        if (text.size() > size_)
            throw std::length_error("text longer than its row");
        std::copy(text.begin(), text.end(), cells_);
        std::fill(cells_ + text.size(), cells_ + size_, '\0');
        return *this;
    }
    BasicCharRow& operator=(const BasicCharRow& other) requires(!std::is_const_v<Char>) {
        return *this = std::string_view(other);
    }
    BasicCharRow(const BasicCharRow&) = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Char* data() const { return cells_; }
    Char* begin() const { return cells_; }
    Char* end() const { return cells_ + size_; }
    Char& operator[](size_t column) const { return cells_[column]; }
    Char& at(size_t column) const {
        if (column >= size_)
            throw std::out_of_range("CharRow::at");
        return cells_[column];
    }
    // Every character of the row, NULs included; rowText gives its text.
    operator std::string_view() const { return std::string_view(cells_, size_); }
    std::string_view substr(size_t from, size_t count = std::string_view::npos) const {
        return std::string_view(*this).substr(from, count);
    }

    // Every character compared, NULs included, as two texts are.
    friend bool operator==(const BasicCharRow& row, std::string_view text) {
        return std::string_view(row) == text;
    }

  private:
    Char* cells_;
    size_t size_;
};

using CharRow = BasicCharRow<char>;
using ConstCharRow = BasicCharRow<const char>;

// Every character of the row, NULs included (for test messages).
std::ostream& operator<<(std::ostream& stream, ConstCharRow row);

class CharTable {
  public:
    CharTable() = default;
    // `rowCount` rows, each a copy of `row`; the table is as wide as `row`.
    CharTable(size_t rowCount, std::string_view row);
    // `rowCount` rows of `columns` characters `fill`.
    CharTable(size_t rowCount, size_t columns, char fill);
    // One row per text, as wide as the longest; shorter ones end in NULs.
    CharTable(std::initializer_list<std::string_view> rows);

    size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }
    // The width of every row.
    size_t columns() const { return columns_; }

    CharRow operator[](size_t row) { return {cells_.data() + row * columns_, columns_}; }
    ConstCharRow operator[](size_t row) const { return {cells_.data() + row * columns_, columns_}; }
    CharRow at(size_t row);
    ConstCharRow at(size_t row) const;
    CharRow back() { return (*this)[rows_ - 1]; }
    ConstCharRow back() const { return (*this)[rows_ - 1]; }

    // All rows one after the other, row r at r * columns(): for callers that copy a table whole.
    std::span<char> cells() { return {cells_.data(), rows_ * columns_}; }
    std::span<const char> cells() const { return {cells_.data(), rows_ * columns_}; }

    // The rows the block holds before it must grow.
    size_t capacity() const { return columns_ == 0 ? rows_ : cells_.size() / columns_; }
    void reserve(size_t rowCount);
    // Added rows are all NUL; a smaller count drops the last rows.
    void resize(size_t rowCount);
    // A row of the text; a text longer than the table's rows widens the table first.
    void push_back(std::string_view row);
    void emplace_back(std::string_view row) { push_back(row); }
    // A new last row, all NUL, for the caller to fill.
    CharRow appendRow() {
        if ((rows_ + 1) * columns_ > cells_.size())
            grow(rows_ + 1);
        return (*this)[rows_++];
    }
    // A row of `count` characters `fill` (NULs after them).
    void emplace_back(size_t count, char fill);
    // Makes every row `columns` wide, keeping its characters; the new columns are NUL.
    // Never narrows.
    void widen(size_t columns);

    bool operator==(const CharTable& other) const {
        return rows_ == other.rows_ && columns_ == other.columns_ &&
               std::equal(cells().begin(), cells().end(), other.cells().begin());
    }

  private:
    // Room for at least `rowCount` rows, doubling so that adding rows one by one stays cheap.
    void grow(size_t rowCount);

    // The rows in use, then room for more; every cell past the rows in use is NUL.
    std::vector<char> cells_;
    size_t rows_ = 0;
    size_t columns_ = 0;
};
