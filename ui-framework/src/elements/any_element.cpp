#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kui {

namespace {

// Pushes the element's id (if it has one) for the length of a phase.
struct IdScope {
    IdScope(Window& w, const std::optional<ElementId>& id) : window(w), pushed(id.has_value()) {
        if (pushed)
            window.push_element_id(*id);
    }
    ~IdScope() {
        if (pushed)
            window.pop_element_id();
    }
    Window& window;
    bool pushed;
};

}  // namespace

// An empty element stands in where a builder had nothing to show: it takes no space, not even a
// gap between its siblings, and paints nothing.
LayoutId AnyElement::request_layout(Window& window, App& app) {
    if (!element_) {
        Style hidden;
        hidden.display = Display::none;
        layout_id_ = window.request_layout(hidden, {});
        return layout_id_;
    }
    IdScope scope(window, element_->element_id());
    layout_id_ = element_->request_layout(window, app);
    return layout_id_;
}

void AnyElement::prepaint(Window& window, App& app) {
    bounds_ = window.layout_bounds(layout_id_);
    if (!element_)
        return;
    IdScope scope(window, element_->element_id());
    element_->prepaint(bounds_, window, app);
}

void AnyElement::paint(Window& window, App& app) {
    if (!element_)
        return;
    IdScope scope(window, element_->element_id());
    element_->paint(bounds_, window, app);
}

Size AnyElement::layout_as_root(SizeOf<AvailableSpace> available, Window& window, App& app) {
    request_layout(window, app);
    window.compute_layout(layout_id_, available);
    Size size = window.layout_bounds(layout_id_).size;
    return size;
}

void AnyElement::prepaint_at(Point origin, Window& window, App& app) {
    // `origin` is in window coordinates, as callers take it from their own bounds: the offset of
    // the elements around (a scrolled ancestor's, for one) is in it already.
    window.push_element_offset(origin - window.element_offset());
    prepaint(window, app);
    window.pop_element_offset();
}

}  // namespace kui
