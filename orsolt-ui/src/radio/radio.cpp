// The radio button's row: the ring painted in the circle's text colour (so hovering recolours
// it), the dot, the label column and the click that asks for the negated value.

#include "orsolt-ui/radio/radio.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace orsolt::ui {

namespace {

constexpr float dot_rems = 6.f / 14;
constexpr float row_gap_rems = 8.f / 14;
constexpr float text_rems = 11.f / 14;
constexpr float line_rems = 20.f / 14;
// Content beside the circle sets its lines by its own font size.
constexpr float column_line_height = 1.2f;
constexpr float column_gap_rems = 4.f / 14;
constexpr float full_round_px = 9999;
constexpr int circle_segments = 48;

kui::Path circle_path(kui::Point centre, float radius) {
    kui::Path path;
    for (int i = 0; i <= circle_segments; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / circle_segments;
        kui::Point p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
        if (i == 0)
            path.move_to(p);
        else
            path.line_to(p);
    }
    path.close();
    return path;
}

// The ring in `ring` (in `hover_ring` while the pointer is over it) and, while checked, the dot.
kui::Canvas ring_and_dot(bool checked, kui::Hsla ring, std::optional<kui::Hsla> hover_ring,
                         kui::Hsla dot) {
    auto hitbox = std::make_shared<std::optional<kui::Hitbox>>();
    auto surface = kui::canvas(
        [hitbox](kui::Bounds b, kui::Window& w, kui::App&) { *hitbox = w.insert_hitbox(b); },
        [checked, ring, hover_ring, dot, hitbox](kui::Bounds b, kui::Window& w, kui::App&) {
            const float rem = w.rem_size();
            const float stroke = design::design_geometry("selection_outline") * rem;
            const float side = design::design_geometry("selection_visible") * rem;
            const kui::Point centre = b.center();
            const bool hovered = hover_ring && *hitbox && w.is_hovered(**hitbox);
            kui::StrokeStyle line;
            line.width = stroke;
            w.paint_stroke(circle_path(centre, (side - stroke) / 2), hovered ? *hover_ring : ring,
                           line);
            if (checked)
                w.paint_path(circle_path(centre, rem * dot_rems / 2), dot);
        });
    surface.size_full();
    return surface;
}

const char* ring_state(bool checked, bool disabled) {
    return disabled ? "disabled" : checked ? "selected" : "normal";
}

}  // namespace

kui::Div Radio::render(kui::Window& window, kui::App& app) && {
    kui::FocusHandle focus =
        window.element_state<kui::FocusHandle>(id_, [] { return kui::FocusHandle(); });
    const bool has_text = label_ || !children_.empty();
    const kui::Hsla ring =
        design::design_control_colors("radio", ring_state(checked_, disabled_)).border;
    const kui::Hsla dot = design::design_color(disabled_ ? "muted" : "foreground");
    const std::optional<kui::Hsla> hover_ring =
        disabled_ ? std::nullopt : std::optional<kui::Hsla>(design::design_color("foreground"));

    auto row = kui::div();
    row.id(id_)
        .flex()
        .flex_row()
        .items_center()
        .role(kui::AccessRole::radio_button)
        .aria_selected(checked_)
        .text_color(design::design_color("foreground"))
        .text_size(kui::rems(text_rems))
        .line_height(kui::rems(line_rems))
        .min_h(kui::rems(design::design_geometry(label_ ? "form_selection_hit" : "selection_hit")))
        .min_w(kui::rems(design::design_geometry("selection_hit")))
        .rounded(kui::px(theme_radius_px(app) / 2));
    if (label_)
        row.aria_label(*label_);
    if (has_text)
        row.gap_x(kui::rems(row_gap_rems));
    else
        row.justify_center();
    if (!disabled_) {
        focus.tab_stop(tab_stop_).tab_index(tab_index_);
        row.track_focus(focus);
    }
    row = with_focus_ring(std::move(row), !disabled_ && focus.is_focused(window), 0, window, app);

    auto circle = kui::div();
    circle.relative_position()
        .size(kui::rems(design::design_geometry("selection_visible")))
        .flex_shrink(0)
        .rounded(kui::px(full_round_px))
        .text_color(ring);
    // The check box's soft shadow, under a theme that asks for one.
    if (!disabled_ && Theme::global(app).small_shadow)
        circle.shadow({kui::BoxShadow{.color = kui::Hsla{0, 0, 0, 0.05f},
                                      .offset = {0, 1},
                                      .blur_radius = 2,
                                      .spread_radius = 0}});
    circle.child(ring_and_dot(checked_, ring, hover_ring, dot));
    row.child(std::move(circle));

    if (has_text) {
        // Unlike the check box's, the column keeps its width and does not clip: a row squeezed
        // below its content lets the label run on rather than wrap it.
        auto column = kui::div();
        column.flex()
            .flex_col()
            .w_full()
            .flex_grow(0)
            .flex_shrink(0)
            .line_height(kui::relative(column_line_height))
            .gap(kui::rems(column_gap_rems));
        if (label_) {
            auto text = kui::div();
            text.size_full().line_height(kui::rems(line_rems));
            if (disabled_)
                text.text_color(design::design_color("muted"));
            column.child(std::move(text).child(kui::text(*label_)));
        }
        for (kui::AnyElement& c : children_)
            column.child(std::move(c));
        row.child(std::move(column));
    }
    row.refine_style(style_);
    // Registered without a callback too, so that an enabled radio button takes the keyboard's
    // click (Enter or Space) for itself.
    if (!disabled_) {
        row.on_click([handler = on_click_, checked = checked_](const kui::ClickEvent&,
                                                               kui::Window& w, kui::App& a) {
            if (handler)
                (*handler)(!checked, w, a);
        });
    }
    return attach_tooltip(std::move(row), tooltip_);
}

}  // namespace orsolt::ui
