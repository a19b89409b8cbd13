#pragma once
// A button's click reaction: the view's callable, kept with whatever it captured in the same
// allocation as its shared holder. A `std::function` inside a shared holder would allocate a
// second time for any capture beyond its small buffer, which an entity handle and an index
// already are; a button is built every frame.

#include <memory>
#include <type_traits>
#include <utility>

#include "ui-framework/input_events.hpp"

namespace kui {
class Window;
class App;
}  // namespace kui

namespace orsolt::ui {

class ClickReaction {
  public:
    virtual ~ClickReaction() = default;
    virtual void operator()(const kui::ClickEvent& event, kui::Window& window,
                            kui::App& app) const = 0;
};

namespace detail {

template <class F>
class ClickReactionOf final : public ClickReaction {
  public:
    explicit ClickReactionOf(F f) : f_(std::move(f)) {}
    void operator()(const kui::ClickEvent& event, kui::Window& window,
                    kui::App& app) const override {
        f_(event, window, app);
    }

  private:
    // Called as a std::function calls it: a callable may change the state it captured.
    mutable F f_;
};

}  // namespace detail

// The handler moved (or, from an lvalue, copied once) into a new shared holder.
template <class F>
std::shared_ptr<const ClickReaction> make_click_reaction(F&& handler) {
    return std::make_shared<const detail::ClickReactionOf<std::decay_t<F>>>(
        std::forward<F>(handler));
}

}  // namespace orsolt::ui
