#pragma once
// The two starting shapes of the composition helpers: a row with items centred on the cross axis,
// and a column.

#include "ui-framework/div.hpp"

namespace orsolt::ui::composition {

inline kui::Div row() {
    auto r = kui::div();
    r.flex().flex_row().items_center();
    return r;
}

inline kui::Div column() {
    auto c = kui::div();
    c.flex().flex_col();
    return c;
}

}  // namespace orsolt::ui::composition
