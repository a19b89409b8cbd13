/*
 * Keeps one app-wide flag for whether the pointer is held down and tells its observers when that
 * changes. The flag's entity has to be installed first; the tracker element then registers window
 * listeners that set and clear it while it is part of the drawn tree.
 */
#include "kelvanor-desk/components/pointer_held.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

void install_pointer_held(kui::App& app) {
    // A repeated call keeps the existing entity, so observers already attached to it stay
    // connected.
    if (!app.has_global<PointerHeldEntity>())
        app.set_global(PointerHeldEntity{app.new_entity_with(PointerHeld{})});
}

void set_pointer_held(kui::App& app, bool held) {
    const auto* flag = app.try_global<PointerHeldEntity>();
    // Without an installed entity the call does nothing.
    if (!flag || flag->entity.read(app).held == held)
        return;  // moves arrive at a high rate: observers hear only changes
    app.update(flag->entity, [held](PointerHeld& state, kui::Context<PointerHeld>& cx) {
        state.held = held;
        cx.notify();
    });
}

kui::AnyElement pointer_held_tracker() {
    auto tracker = kui::canvas(
        [](kui::Bounds, kui::Window&, kui::App&) {},
        [](kui::Bounds, kui::Window& window, kui::App&) {
            window.on_mouse_down([](const kui::MouseDownEvent&, kui::DispatchPhase phase,
                                    kui::Window&, kui::App& app) {
                // The capture phase comes before the elements' own bubble handlers, so one that
                // stops the event can't hide it from the flag.
                if (phase == kui::DispatchPhase::capture)
                    set_pointer_held(app, true);
            });
            window.on_mouse_up([](const kui::MouseUpEvent&, kui::DispatchPhase phase, kui::Window&,
                                  kui::App& app) {
                if (phase == kui::DispatchPhase::capture)
                    set_pointer_held(app, false);
            });
            window.on_mouse_move([](const kui::MouseMoveEvent& event, kui::DispatchPhase phase,
                                    kui::Window&, kui::App& app) {
                // A button released outside the window may bring no mouse-up here; the first move
                // with no button pressed clears the flag instead.
                if (phase == kui::DispatchPhase::capture && !event.pressed_button)
                    set_pointer_held(app, false);
            });
        });
    tracker.absolute().w(kui::px(0)).h(kui::px(0));
    return kui::into_any(std::move(tracker));
}

}  // namespace kelvanor::desk
