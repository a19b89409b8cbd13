#pragma once
// The scrollbar of a multi-line input: the kit's scrollbar fed by the input state's own scroll
// offset, laid where the text element placed it in the same frame, over the content size it
// gave. Vertical only while lines wrap. Dragging its thumb or clicking its track scrolls the
// state. Its area is the box inside the border from the text's left edge (past the line numbers,
// when there are any) to the box's right edge, over the paddings of the text.

#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <optional>

namespace orsolt::ui {

class EditorScrollbarElement final : public kui::Element {
  public:
    explicit EditorScrollbarElement(kui::Entity<InputState> state) : state_(std::move(state)) {}

    std::optional<kui::ElementId> element_id() const override;
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override;
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;

  private:
    kui::Entity<InputState> state_;
    // The scrollbar laid out and placed by prepaint; empty without a placement.
    kui::AnyElement bar_;
};

}  // namespace orsolt::ui
