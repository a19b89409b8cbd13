#pragma once
// The bars that frame settings sheets and dialogs: the header bar (a title, or a breadcrumb of
// "Settings" / title, an optional detail, and the close tile at the right end), the footer bar
// that right-aligns a dialog's buttons, and a dialog's frame sized to a request clamped to the
// window. None of them keeps state.

#include "orsolt-ui/dialog/dialog.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/shared_string.hpp"

#include <optional>
#include <string_view>

namespace kelvanor::desk::settings_form {

// Header typography in the named colour token.
kui::Div header_text(kui::SharedString text, std::string_view color);

// The title cut with an ellipsis; with a detail, "title / detail" where the detail is cut and
// its hover tooltip shows it whole.
kui::Div dialog_header(kui::SharedString title, std::optional<kui::SharedString> detail,
                       kui::ClickHandler on_close, kui::Window& window, kui::App& app);

// "Settings / title"; without a handler the close asks the window's root to close the sheet
// that shows the page.
kui::Div settings_breadcrumb_header(kui::SharedString title,
                                    std::optional<kui::ClickHandler> on_close, kui::Window& window,
                                    kui::App& app);

// An empty bar for a dialog's buttons, which it aligns to the right.
kui::Div dialog_footer_bar();

// The dialog's frame as requested, within the window less 16 on each side and never smaller
// than 96 square, centred vertically.
struct DialogFrame {
    float width_px = 0;
    float height_px = 0;
    float top_px = 0;
};
DialogFrame dialog_frame(kui::Size viewport, float rem_px, float width_px, float height_px);
orsolt::ui::Dialog fit_dialog(orsolt::ui::Dialog dialog, const kui::Window& window, float width_px,
                              float height_px);

}  // namespace kelvanor::desk::settings_form
