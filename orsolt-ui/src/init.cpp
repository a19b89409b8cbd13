#include "orsolt-ui/init.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"
#include "orsolt-ui/root/window_chrome_init.hpp"
#include "orsolt-ui/theme/theme.hpp"

namespace orsolt::ui {

void init(kui::App& app) {
    app.set_global(Theme::from_design_tokens(theme_colors_from_tokens()));
    // Desktops that hide scroll bars until used get the scrolling mode; others show them always.
    Theme::global_mut(app).scrollbar_display =
        app.should_auto_hide_scrollbars() ? ScrollbarDisplay::scrolling : ScrollbarDisplay::always;
    Theme::sync_design_tokens(app);
    register_kit_actions(app);
    init_window_chrome(app);
    init_input_bindings(app);
    init_popup_menu_bindings(app);
}

}  // namespace orsolt::ui
