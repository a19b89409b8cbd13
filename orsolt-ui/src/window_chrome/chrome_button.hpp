#pragma once
// The small buttons the window chrome draws itself (a dialog's close, OK and Cancel, a sheet's
// close): a label or an icon on the colours of one button look, with its hover and pressed looks.

#include "orsolt-ui/design/token_lookups.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/shared_string.hpp"

#include <optional>

namespace orsolt::ui {

struct ChromeButton {
    kui::SharedString id;
    std::optional<kui::SharedString> label;
    std::optional<kui::SharedString> icon;  // an embedded SVG path
    kui::SharedString accessible_label;
    design::ButtonVariant variant{design::ButtonKind::icon, {}};
    kui::ClickHandler on_click;
};

// The close button of dialogs and sheets, "icon_tile" square.
inline constexpr IconName::Value close_icon_path = IconName::figma_close;

kui::Div chrome_button(ChromeButton button);

}  // namespace orsolt::ui
