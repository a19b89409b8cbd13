#include "input/editor_scrollbar.hpp"

#include <memory>

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// How far a code editor's scrollbar reaches back over the paddings beside its line numbers.
constexpr float gutter_overlap_rems = 10.F / 14;

// The input state as a scroll source. The app outlives every frame's elements, which alone
// hold the source.
class InputScrollSource final : public ScrollbarHandle {
  public:
    InputScrollSource(kui::WeakEntity<InputState> state, kui::App& app)
        : state_(std::move(state)), app_(app) {}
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
            out = app_.read(*s).last_content_size;
        return out;
    }

  private:
    kui::WeakEntity<InputState> state_;
    kui::App& app_;
};

}  // namespace

kui::Div editor_scrollbar(const kui::Entity<InputState>& state, const kui::Window& window,
                          kui::App& app) {
    const InputState& s = app.read(state);
    const bool wraps = s.mode.soft_wrap;
    // Each axis choice has its own id, so turning wrapping on or off starts a fresh scrollbar.
    auto bar =
        Scrollbar(std::make_shared<InputScrollSource>(state.downgrade(), app),
                  kui::ElementId(wraps ? "editor-scrollbar" : "editor-scrollbar-both", state.id()))
            .axis(wraps ? ScrollbarAxis::Vertical : ScrollbarAxis::Both);
    // The area starts where the text does, past the line numbers' column when it shows, and
    // runs through the paddings to the edges of the box.
    const float padding = s.text_paddings.left;
    const float gutter = s.last_layout ? s.last_layout->gutter_width : 0.F;
    const float past_gutter =
        gutter > 0 ? gutter + padding - gutter_overlap_rems * window.rem_size() : 0.F;
    auto area = kui::div();
    area.absolute()
        .top(kui::px(0))
        .right(kui::px(0))
        .bottom(kui::px(0))
        .left(kui::px(padding + past_gutter))
        .child(std::move(bar));
    return area;
}

}  // namespace orsolt::ui
