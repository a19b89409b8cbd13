/*
 * Builds the bars at the top and bottom of a dialog and works out how large the dialog may be in
 * its window. Both headers start from the same empty bar, add their texts from left to right and
 * end with the close tile, so the order of the child calls is the order on screen. Exactly one
 * text in a header may shrink, and the others keep their full width. The sizing is plain
 * arithmetic on the viewport and the rem size, which is then applied to a dialog passed in by
 * value.
 */
#include "kelvanor-desk/components/settings_form/settings_headers.hpp"

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/root/root.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk::settings_form {

using orsolt::ui::IconName;

namespace design = orsolt::ui::design;

namespace {

constexpr float header_height_px = 48;
constexpr float header_padding_left_px = 24;
constexpr float header_padding_right_px = 8;
constexpr float bar_gap_px = 8;
constexpr float title_padding_y_px = 4;
constexpr float footer_height_px = 56;
constexpr float footer_padding_x_px = 24;
constexpr float dialog_edge_px = 16;
constexpr float dialog_min_size_px = 96;
constexpr const char* close_tile_id = "settings-close";
constexpr IconName::Value close_icon = IconName::figma_close;
constexpr const char* breadcrumb_root = "Settings";
constexpr const char* breadcrumb_separator = "/";

kui::Div header_bar() {
    auto bar = kui::div();
    bar.flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(design_px(header_height_px))
        .flex_none()
        .pl(design_px(header_padding_left_px))
        .pr(design_px(header_padding_right_px))
        .gap(design_px(bar_gap_px))
        .border_b(kui::rems(design::design_geometry("border")))
        .border_color(design::design_color("border"));
    return bar;
}

// Takes the free width of the bar and ends in an ellipsis when the text is longer. Without the
// zero minimum width the text would hold its full length and press on the close tile.
kui::Div truncating_title(kui::SharedString text) {
    return header_text(std::move(text), "foreground")
        .flex_1()
        .min_w(kui::px(0))
        .py(design_px(title_padding_y_px))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis();
}

// Never shrinks, so when a breadcrumb runs out of room the truncating title beside it gives way
// first.
kui::Div fixed_text(kui::SharedString text, std::string_view color) {
    return header_text(std::move(text), color).flex_none();
}

kui::AnyElement close_tile(kui::ClickHandler on_close, kui::Window& window, kui::App& app) {
    const auto tile = kui::rems(design::design_geometry("icon_tile"));
    kui::StyleRefinement size;
    size.size_value.width = kui::Length(tile);
    size.size_value.height = kui::Length(tile);
    return kui::into_any(orsolt::ui::Button(close_tile_id)
                             .icon(IconName::path(close_icon))
                             .tooltip("Close")
                             .style(std::move(size))
                             .on_click(std::move(on_close))
                             .render(window, app));
}

}  // namespace

// The colour is the name of a design token, looked up here, and not a colour value.
kui::Div header_text(kui::SharedString text, std::string_view color) {
    auto element = kui::div();
    design::apply_type_spec(std::move(element), design::TypeRole::H2)
        .text_color(design::design_color(color));
    return std::move(element).child(kui::text(std::move(text)));
}

kui::Div dialog_header(kui::SharedString title, std::optional<kui::SharedString> detail,
                       kui::ClickHandler on_close, kui::Window& window, kui::App& app) {
    auto bar = header_bar();
    // Without a detail the title itself is the text that truncates. With one, the title becomes a
    // fixed breadcrumb step and the detail truncates in its place.
    if (!detail) {
        bar.child(truncating_title(std::move(title)));
    } else {
        bar.child(fixed_text(std::move(title), "support"));
        bar.child(fixed_text(kui::SharedString(breadcrumb_separator), "muted"));
        auto holder = kui::div();
        holder.id(kui::ElementId("dialog-header-detail"))
            .flex()
            .flex_1()
            .min_w(kui::px(0))
            .overflow_hidden()
            .tooltip(orsolt::ui::text_tooltip(*detail));
        // The tooltip has to be built from the detail before this line moves the text out of it.
        // It shows the full text that the ellipsis may cut.
        bar.child(std::move(holder).child(truncating_title(std::move(*detail))));
    }
    bar.child(close_tile(std::move(on_close), window, app));
    return bar;
}

kui::Div settings_breadcrumb_header(kui::SharedString title,
                                    std::optional<kui::ClickHandler> on_close, kui::Window& window,
                                    kui::App& app) {
    // Only a missing optional selects the fallback, which closes the topmost dialog. A handler
    // that is given replaces that fallback, so it has to do the closing itself.
    kui::ClickHandler close =
        on_close ? std::move(*on_close)
                 : kui::ClickHandler([](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                       orsolt::ui::close_top_dialog(w, a);
                   });
    auto bar = header_bar();
    bar.child(fixed_text(kui::SharedString(breadcrumb_root), "support"));
    bar.child(fixed_text(kui::SharedString(breadcrumb_separator), "muted"));
    bar.child(truncating_title(std::move(title)));
    bar.child(close_tile(std::move(close), window, app));
    return bar;
}

// Comes back empty; children added by the caller line up at the far end of the bar.
kui::Div dialog_footer_bar() {
    auto bar = kui::div();
    bar.flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(design_px(footer_height_px))
        .flex_none()
        .justify_end()
        .gap(design_px(bar_gap_px))
        .px(design_px(footer_padding_x_px))
        .border_t(kui::rems(design::design_geometry("border")))
        .border_color(design::design_color("border"));
    return bar;
}

// The wanted size and the viewport are in real pixels, while the edge and the minimum are design
// pixels scaled by the rem size. With a scale of 1 the margin is 32, so a wanted 600 by 400 in a
// viewport of 500 by 300 gives 468 by 268, with the top at 16.
DialogFrame dialog_frame(kui::Size viewport, float rem_px, float width_px, float height_px) {
    const float design_unit = rem_px / design::design_px_per_rem;
    const float margin = 2 * dialog_edge_px * design_unit;
    const float minimum = dialog_min_size_px * design_unit;
    // The minimum is applied last and so wins over the viewport: one that is 100 wide leaves 68
    // after the margin, yet the dialog stays 96 wide.
    const float width = std::max(std::min(width_px, viewport.width - margin), minimum);
    const float height = std::max(std::min(height_px, viewport.height - margin), minimum);
    // Centres the dialog vertically. A viewport 80 high with a dialog of 96 would give -8, and the
    // clamp to 0 keeps the dialog's top edge in view.
    const float top = std::max((viewport.height - height) * 0.5f, 0.f);
    return {.width_px = width, .height_px = height, .top_px = top};
}

// The frame comes from the window's size at the time of the call, so the dialog has to be fitted
// again after a resize.
orsolt::ui::Dialog fit_dialog(orsolt::ui::Dialog dialog, const kui::Window& window, float width_px,
                              float height_px) {
    const DialogFrame frame =
        dialog_frame(window.viewport_size(), window.rem_size(), width_px, height_px);
    dialog.h(kui::px(frame.height_px)).overflow_hidden();
    return std::move(dialog)
        .width(kui::px(frame.width_px))
        .max_width(frame.width_px)
        .margin_top(frame.top_px);
}

}  // namespace kelvanor::desk::settings_form
