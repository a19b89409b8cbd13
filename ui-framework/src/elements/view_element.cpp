/*
 * Renders the view anew on each layout request and passes prepaint and paint on to the resulting
 * element, so layout must come first.
 */
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kui {

LayoutId ViewElement::request_layout(Window& window, App& app) {
    child_ = view_.render(window, app);
    return child_.request_layout(window, app);
}

void ViewElement::prepaint(Bounds, Window& window, App& app) {
    child_.prepaint(window, app);
}

void ViewElement::paint(Bounds, Window& window, App& app) {
    child_.paint(window, app);
}

}  // namespace kui
