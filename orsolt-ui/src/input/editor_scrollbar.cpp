/*
 * Prepaint does most of the work here: it takes the placement stored in the input state, brings
 * the state's scroll offset in line with it, then builds, lays out and positions a new scrollbar
 * that paint draws. The scrollbar reaches the state through an adapter with a weak handle, so it
 * reads and writes the live state and not a copy made when it was built. The placement has to be
 * stored before this element's prepaint runs; without one the frame shows no scrollbar.
 */
#include "input/editor_scrollbar.hpp"

#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

#include <memory>

namespace orsolt::ui {

namespace {

// The input state as a scroll source, over the content size its text element placed. The app
// outlives every frame's elements, which alone hold the source.
class InputScrollSource final : public ScrollbarHandle {
  public:
    InputScrollSource(kui::WeakEntity<InputState> state, kui::App& app)
        : state_(std::move(state)), app_(app) {}
    // Once the state is gone this gives a default point instead of failing; content_size does the
    // same, also when no placement is stored.
    kui::Point offset() const override {
        kui::Point out;
        if (auto s = state_.upgrade())
            out = app_.read(*s).scroll_offset;
        return out;
    }
    void set_offset(kui::Point offset) override {
        (void)app_.update(state_, [&](InputState& s, kui::Context<InputState>& cx) {
            s.update_scroll_offset(offset, cx);
        });
    }
    kui::Size content_size() const override {
        kui::Size out;
        if (auto s = state_.upgrade())
            if (const auto& placement = app_.read(*s).scrollbar_placement)
                out = placement->content_size;
        return out;
    }

  private:
    kui::WeakEntity<InputState> state_;
    kui::App& app_;
};

}  // namespace

std::optional<kui::ElementId> EditorScrollbarElement::element_id() const {
    return kui::ElementId("editor-scrollbar");
}

kui::LayoutId EditorScrollbarElement::request_layout(kui::Window& window, kui::App&) {
    kui::Style style;
    // Absolute and full size, so the element covers its parent without taking room from the text.
    // It passes no children to the layout, because the scrollbar is laid out as a root of its own
    // in prepaint.
    style.position = kui::Position::absolute;
    style.size = {kui::Length(kui::relative(1)), kui::Length(kui::relative(1))};
    return window.request_layout(style, {});
}

void EditorScrollbarElement::prepaint(kui::Bounds, kui::Window& window, kui::App& app) {
    // Cleared before the early return, so a frame without a placement can't paint the scrollbar of
    // the frame before.
    bar_ = {};
    // Held as a copy, since the state it comes from is changed below.
    const std::optional<InputState::ScrollbarPlacement> placement =
        app.read(state_).scrollbar_placement;
    if (!placement)
        return;
    // The scrollbar reads its offset from the state, so the two must agree before it is laid out.
    // The field is set directly, without a notify, and only when it differs.
    if (app.read(state_).scroll_offset != placement->offset)
        (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
            s.scroll_offset = placement->offset;
        });
    // Each axis choice has its own id, so turning wrapping on or off starts a fresh scrollbar.
    auto scrollbar =
        Scrollbar(std::make_shared<InputScrollSource>(state_.downgrade(), app),
                  kui::ElementId(placement->vertical_only ? "vertical" : "both"))
            .axis(placement->vertical_only ? ScrollbarAxis::Vertical : ScrollbarAxis::Both);
    auto area = kui::div();
    area.relative_position()
        .w(kui::px(placement->size.width))
        .h(kui::px(placement->size.height))
        .child(std::move(scrollbar));
    bar_ = kui::into_any(std::move(area));
    (void)bar_.layout_as_root({kui::AvailableSpace::definite(placement->size.width),
                               kui::AvailableSpace::definite(placement->size.height)},
                              window, app);
    // The origin comes from the placement; the bounds given to this element are not used.
    bar_.prepaint_at(placement->origin, window, app);
}

void EditorScrollbarElement::paint(kui::Bounds, kui::Window& window, kui::App& app) {
    if (!bar_.empty())
        bar_.paint(window, app);
}

}  // namespace orsolt::ui
