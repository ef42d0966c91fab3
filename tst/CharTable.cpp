/*
 * Stores equally wide rows in one block, row r starting at r times the width. Adding a row widens
 * the table first if the text is longer, then takes the next row from the spare room. That room is
 * handed out without being cleared, so the functions here keep every cell past the last row NUL.
 */
#include "CharTable.h"

#include <algorithm>
#include <cstring>
#include <ostream>

CharTable::CharTable(size_t rowCount, std::string_view row)
    : cells_(rowCount * row.size()), rows_(rowCount), columns_(row.size()) {
    for (size_t r = 0; r < rowCount; ++r)
        std::memcpy(cells_.data() + r * columns_, row.data(), columns_);
}

CharTable::CharTable(size_t rowCount, size_t columns, char fill)
    : cells_(rowCount * columns, fill), rows_(rowCount), columns_(columns) {}

// The width is set before reserve, which multiplies by it, and push_back then never has to widen.
CharTable::CharTable(std::initializer_list<std::string_view> rows) {
    size_t widest = 0;
    for (std::string_view row : rows)
        widest = std::max(widest, row.size());
    columns_ = widest;
    reserve(rows.size());
    for (std::string_view row : rows)
        push_back(row);
}

CharRow CharTable::at(size_t row) {
    if (row >= rows_)
        throw std::out_of_range("CharTable::at");
    return (*this)[row];
}

ConstCharRow CharTable::at(size_t row) const {
    if (row >= rows_)
        throw std::out_of_range("CharTable::at");
    return (*this)[row];
}

// With room for 4 rows, a fifth makes it max(5, 8) = 8; from no room it makes 1.
void CharTable::grow(size_t rowCount) {
    cells_.resize(std::max(rowCount, 2 * capacity()) * columns_, '\0');
}

void CharTable::reserve(size_t rowCount) {
    if (rowCount * columns_ > cells_.size())
        cells_.resize(rowCount * columns_, '\0');
}

void CharTable::resize(size_t rowCount) {
    // Growing within the block needs no fill, as spare cells are NUL already. Dropped rows are
    // cleared to keep that true.
    if (rowCount * columns_ > cells_.size())
        cells_.resize(rowCount * columns_, '\0');
    else if (rowCount < rows_)
        std::fill(cells_.begin() + static_cast<ptrdiff_t>(rowCount * columns_),
                  cells_.begin() + static_cast<ptrdiff_t>(rows_ * columns_), '\0');
    rows_ = rowCount;
}

void CharTable::push_back(std::string_view row) {
    widen(row.size());
    std::copy(row.begin(), row.end(), appendRow().begin());
}

void CharTable::emplace_back(size_t count, char fill) {
    widen(count);
    std::fill_n(appendRow().begin(), count, fill);
}

void CharTable::widen(size_t columns) {
    if (columns <= columns_)
        return;
    // A new width moves the row starts: going from 2 to 5 columns, row 1 moves from offset 2 to 5.
    // Spare room is not carried over.
    std::vector<char> wider(rows_ * columns, '\0');
    for (size_t r = 0; r < rows_; ++r)
        std::memcpy(wider.data() + r * columns, cells_.data() + r * columns_, columns_);
    cells_ = std::move(wider);
    columns_ = columns;
}

std::ostream& operator<<(std::ostream& stream, ConstCharRow row) {
    return stream << std::string_view(row);
}
