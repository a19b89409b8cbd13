#include "input/editor_scrollbar.hpp"

#include <memory>

namespace orsolt::ui {

namespace {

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

Scrollbar editor_scrollbar(const kui::Entity<InputState>& state, kui::App& app) {
    const InputState& s = app.read(state);
    const bool wraps = s.mode.soft_wrap;
    // Each axis choice has its own id, so turning wrapping on or off starts a fresh scrollbar.
    return Scrollbar(
               std::make_shared<InputScrollSource>(state.downgrade(), app),
               kui::ElementId(wraps ? "editor-scrollbar" : "editor-scrollbar-both", state.id()))
        .axis(wraps ? ScrollbarAxis::Vertical : ScrollbarAxis::Both);
}

}  // namespace orsolt::ui
