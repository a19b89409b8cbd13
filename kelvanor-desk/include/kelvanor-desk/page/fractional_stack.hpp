#pragma once
// The shares of height of a page's row stack: one fraction and one row kind per row, in row
// order. Inserting or removing a row keeps the others in proportion; a stack holding a widget row
// keeps a sum below 1 (the free space under the rows) unless it is set to normalise.

#include <cstddef>
#include <vector>

#include "kelvanor-desk/page/page_row.hpp"

namespace kelvanor::desk {

struct FractionalStack {
    std::vector<float> fractions;
    std::vector<RowKind> kinds;
    bool normalize = false;

    void set(std::vector<float> new_fractions, std::vector<RowKind> new_kinds);
    void insert(std::size_t index, RowKind kind, float fraction);
    void remove_at(std::size_t index);
    float sum() const;

  private:
    bool holds_widget_row() const;
};

}  // namespace kelvanor::desk
