#include "orsolt-ui/list/list_search_box.hpp"

#include "orsolt-ui/input/input_element.hpp"

#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

kui::AnyElement list_search_box(const kui::Entity<InputState>& query, SizeStep size,
                                kui::Window& window, kui::App& app) {
    kui::Div field = Input(query)
                         .size(size)
                         .appearance(false)
                         .bordered(false)
                         .cleanable(true)
                         .search_icon(true)
                         .render(window, app);
    // No padding at all: the list's query row gives the box its room. The box spans the row, so
    // typed text has the row's width and the magnifier and clear button keep to its end.
    return kui::into_any(std::move(field).p(kui::px(0)).w_full().min_w(kui::px(0)));
}

}  // namespace orsolt::ui
