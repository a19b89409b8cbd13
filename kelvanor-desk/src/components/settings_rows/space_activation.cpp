/*
 * Makes key and mouse handlers that let a row be activated with Space and take the focus when
 * pressed.
 */
#include "kelvanor-desk/components/settings_rows/space_activation.hpp"

#include "ui-framework/window.hpp"

namespace kelvanor::desk {

bool is_space_activation(const kui::KeyDownEvent& event) {
    return event.keystroke.key == "space";
}

kui::KeyHandler space_activates(RowActivation activate) {
    return [activate = std::move(activate)](const kui::KeyDownEvent& event, kui::Window& window,
                                            kui::App& app) {
        if (!is_space_activation(event))
            return;
        activate(window, app);
        // Keeps the handled key from reaching other handlers as well. Other keys have returned
        // above and travel on.
        window.stop_propagation();
    };
}

kui::MouseHandler<kui::MouseDownEvent> focus_on_press(kui::FocusHandle handle) {
    return [handle = std::move(handle)](const kui::MouseDownEvent&, kui::Window& window,
                                        kui::App&) { handle.focus(window); };
}

}  // namespace kelvanor::desk
