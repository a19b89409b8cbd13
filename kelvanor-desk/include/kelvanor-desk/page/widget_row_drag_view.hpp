#pragma once
// What follows the pointer while a whole widget row is dragged: a chip tinted in the border
// colour that says how many widgets the row takes along.

#include <cstddef>

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct WidgetRowDragView {
    std::size_t widget_count = 0;

    kui::AnyElement render(kui::Window& window, kui::Context<WidgetRowDragView>& cx);
};

kui::AnyView widget_row_drag_view(std::size_t widget_count, kui::App& app);

}  // namespace kelvanor::desk
