#include "orsolt-ui/init.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/key_bindings/kit_key_bindings.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/fatal.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/text_system.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace orsolt::ui {

namespace {

// The text system reads the embedded bytes in place, for as long as the program runs.
void register_kit_fonts(kui::App& app) {
    const char* paths[] = {"fonts/NotoSans.ttf", "fonts/NotoSansMono.ttf"};
    std::array<std::span<const unsigned char>, 2> fonts;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        auto bytes = embedded_asset(paths[i]);
        if (!bytes)
            kui::fatal(std::string("bundled Orsolt fonts must register: ") + paths[i] +
                       " is not embedded");
        fonts[i] = *bytes;
    }
    if (auto added = app.text_system().add_fonts(fonts); !added)
        kui::fatal("bundled Orsolt fonts must register: " + added.error().message);
}

}  // namespace

void init_widget_kit(kui::App& app) {
    app.set_global(Theme::from_design_tokens(theme_colors_from_tokens()));
    // Desktops that hide scroll bars until used get the scrolling mode; others show them always.
    Theme::global_mut(app).scrollbar_display =
        app.should_auto_hide_scrollbars() ? ScrollbarDisplay::scrolling : ScrollbarDisplay::always;
    Theme::sync_design_tokens(app);
    register_kit_fonts(app);
    register_kit_actions(app);
    app.set_global(GlobalState{});
    init_root_bindings(app);
    app.set_global(FocusTrapManager{});
    app.bind_keys({kui::key_binding("escape", ui::Cancel{}, "Sheet")});
    init_combobox_bindings(app);
    init_select_bindings(app);
    init_input_bindings(app);
    init_list_bindings(app);
    app.bind_keys({
        kui::key_binding("escape", dialog::CancelDialog{}, "Dialog"),
        kui::key_binding("enter", dialog::ConfirmDialog{}, "Dialog"),
    });
    app.bind_keys({kui::key_binding("escape", ui::Cancel{}, "Popover")});
    init_popup_menu_bindings(app);
}

}  // namespace orsolt::ui
