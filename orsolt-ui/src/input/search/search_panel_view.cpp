// The search panel's look: the query row (query field with its case toggle, the replace toggle,
// previous, next, the match counter and close) and, in replace mode, the replacement row lined up
// under the query field.

#include "orsolt-ui/input/search_panel.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/label/label.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <string>

namespace orsolt::ui {

namespace {

using Weak = kui::WeakEntity<SearchPanel>;
using Cx = kui::Context<SearchPanel>;

// Turns a pixel measure taken at a 14 px root size into rems, so the panel scales with the root
// font size: rem_px(7) is 0.5, which is 7 px at a 14 px root and 8 px at a 16 px one.
constexpr float rem_px(float px) {
    return px / 14.f;
}
// A floor of 64 px at the 14 px root, about 4.57 rem. Until the counter's text outgrows it, going
// from "9/10" to "10/10" does not move the buttons or resize the query field.
constexpr float counter_min_width_rems = rem_px(64);
constexpr float spacer_width_rems = 2.f;

// Runs `step` on the panel from a click.
template <class Step>
kui::ClickHandler on_panel(Weak weak, Step step) {
    // The handler holds the panel weakly, so a button never keeps it alive, and the update's
    // result is dropped because a click after the panel has gone has nothing to do. `step` is
    // called through a const capture, so it cannot keep changing state of its own between clicks.
    return [weak, step](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        (void)app.update(weak, [&](SearchPanel& p, Cx& cx) { step(p, w, cx); });
    };
}

// The kit's icon-only buttons are square tiles: padding of their own would squeeze the icon out.
Button tool_button(const char* id, kui::SharedString icon) {
    return Button(id)
        .icon(kui::SharedString(icon))
        .size(SizeStep::xsmall())
        .variant({design::ButtonKind::transparent_icon, {}});
}

std::string counter_text(const SearchMatcher& matcher) {
    // Without matches the current index points at nothing, so it is not read; adding one to it
    // would show "1/0".
    if (matcher.count() == 0)
        return "0/0";
    // The index counts from zero and the counter from one: index 2 of 7 matches reads "3/7".
    return std::to_string(matcher.current_match_ix + 1) + "/" + std::to_string(matcher.count());
}

kui::Div query_box(const SearchPanel& panel, Weak weak, kui::Window& window, kui::App& app) {
    // The field calls this builder with its own window and app, so it captures the toggle's state
    // by value instead of a reference to the panel. The button shows as selected when case
    // matters, which is the inverse of the stored flag.
    auto toggle = std::make_shared<const ElementBuilder>(
        [weak, sensitive = !panel.case_insensitive](kui::Window& w, kui::App& a) {
            return kui::into_any(
                tool_button("case-insensitive", IconName::path(IconName::case_sensitive))
                    .selected(sensitive)
                    .on_click(on_panel(weak,
                                       [](SearchPanel& p, kui::Window& pw, Cx& cx) {
                                           p.case_insensitive = !p.case_insensitive;
                                           // The flag is read only when a query is handed to the
                                           // matcher, so the search must run again here. That also
                                           // picks the current match anew from the editor's
                                           // visible text and redraws the panel.
                                           p.update_search(pw, cx);
                                       }))
                    .render(w, a));
        });
    // Measures the box each frame, so the replacement field below can take the same width.
    auto measure = kui::canvas(
        [weak](kui::Bounds b, kui::Window&, kui::App& a) {
            (void)a.update(weak, [&](SearchPanel& p, Cx&) { p.input_width = b.size.width; });
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    // Taken out of the flow and stretched over the box, the canvas gets exactly the box's bounds
    // without using any of the row's width. It relies on the box being relatively positioned;
    // otherwise it would stretch over some other ancestor.
    measure.absolute().inset(kui::px(0)).size_full();
    auto box = kui::div();
    // Growing from a zero basis gives the box whatever width the buttons and counter leave,
    // independent of how long the query is.
    box.relative_position()
        .flex()
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::px(0))
        .gap(kui::rems(rem_px(4)))
        .child(Input(panel.search_input)
                   .size(SizeStep::small())
                   .focus_bordered(false)
                   .style(kui::StyleRefinement().w_full())
                   .suffix(std::move(toggle))
                   .render(window, app))
        .child(std::move(measure));
    return box;
}

kui::Div query_row(const SearchPanel& panel, Weak weak, bool replaceable, kui::Window& window,
                   kui::App& app) {
    // Without matches both step buttons are disabled and the counter is muted. A single match
    // leaves them enabled: stepping wraps onto the same match and scrolls it back into view.
    const bool none = panel.matcher.count() == 0;
    auto row = kui::div();
    row.flex().flex_row().items_center().w_full().gap(kui::rems(rem_px(8)));
    row.child(query_box(panel, weak, window, app));
    if (replaceable) {
        row.child(tool_button("replace-mode", IconName::path(IconName::replace))
                      .selected(panel.replace_mode)
                      .on_click(on_panel(weak,
                                         [](SearchPanel& p, kui::Window& w, Cx& cx) {
                                             p.replace_mode = !p.replace_mode;
                                             // The mode has already been flipped here, so turning
                                             // it on focuses the replacement field and turning it
                                             // off returns the focus to the query, whose field
                                             // stays on screen.
                                             const auto& field =
                                                 p.replace_mode ? p.replace_input : p.search_input;
                                             w.focus(field.read(cx.app()).focus_handle);
                                             cx.notify();
                                         }))
                      .render(window, app));
    }
    // Stepping back from the first match wraps to the last: with three matches, "1/3" becomes
    // "3/3". This is why the button is not disabled at either end.
    row.child(tool_button("prev", IconName::path(IconName::figma_chevron_left))
                  .disabled(none)
                  .on_click(on_panel(weak, [](SearchPanel& p, kui::Window& w,
                                              Cx& cx) { p.select_adjacent_match(true, w, cx); }))
                  .render(window, app));
    row.child(tool_button("next", IconName::path(IconName::figma_chevron_right))
                  .disabled(none)
                  .on_click(on_panel(weak, [](SearchPanel& p, kui::Window& w,
                                              Cx& cx) { p.select_adjacent_match(false, w, cx); }))
                  .render(window, app));
    kui::StyleRefinement counter_style;
    counter_style.min_w(kui::rems(counter_min_width_rems));
    if (none)
        counter_style.text_color(design::design_color("muted"));
    row.child(Label(counter_text(panel.matcher)).style(counter_style).render(window, app));
    row.child(kui::div().w(kui::rems(spacer_width_rems)));
    row.child(tool_button("close", IconName::path(IconName::figma_close))
                  .on_click(on_panel(
                      weak, [](SearchPanel& p, kui::Window& w, Cx& cx) { p.close(w, cx); }))
                  .render(window, app));
    return row;
}

// The first field takes the width that the query box's canvas stored in an earlier frame, since
// this row is built before the current frame is measured. The gap matches the query row's, so the
// buttons after the field start where that row's buttons do.
kui::Div replace_row(const SearchPanel& panel, Weak weak, kui::Window& window, kui::App& app) {
    const bool none = panel.matcher.count() == 0;
    auto row = kui::div();
    row.flex().flex_row().items_center().w_full().gap(kui::rems(rem_px(8)));
    row.child(Input(panel.replace_input)
                  .size(SizeStep::small())
                  .focus_bordered(false)
                  .style(kui::StyleRefinement().w(kui::px(panel.input_width)))
                  .render(window, app));
    row.child(Button("replace-one")
                  .label(std::string(localized("Input.Replace")))
                  .size(SizeStep::small())
                  .disabled(none)
                  .on_click(on_panel(
                      weak, [](SearchPanel& p, kui::Window& w, Cx& cx) { p.replace_one(w, cx); }))
                  .render(window, app));
    row.child(Button("replace-all")
                  .label(std::string(localized("Input.Replace All")))
                  .size(SizeStep::small())
                  .disabled(none)
                  .on_click(on_panel(
                      weak, [](SearchPanel& p, kui::Window& w, Cx& cx) { p.replace_all(w, cx); }))
                  .render(window, app));
    return row;
}

// Enter steps through the matches (shift-enter backwards), Escape closes the panel and Tab hands
// the keys back to the editor; all three arrive here from the focused field.
void with_panel_actions(kui::Div& root, Weak weak) {
    // Handled on the root, so Enter in the replacement field also steps through the matches and
    // replaces nothing. With no matches the step returns at once, so no check is needed here.
    root.on_action<input::Enter>([weak](const input::Enter& e, kui::Window& w, kui::App& app) {
        (void)app.update(weak,
                         [&](SearchPanel& p, Cx& cx) { p.select_adjacent_match(e.shift, w, cx); });
    });
    root.on_action<input::Escape>([weak](const input::Escape&, kui::Window& w, kui::App& app) {
        (void)app.update(weak, [&](SearchPanel& p, Cx& cx) { p.close(w, cx); });
    });
    root.on_action<input::IndentInline>(
        [weak](const input::IndentInline&, kui::Window& w, kui::App& app) {
            // Only the focus moves: unlike Escape, this leaves the panel open with its matches
            // still outlined. The panel is merely read, so it is upgraded rather than updated, and
            // nothing happens if it or the editor is gone.
            if (auto p = weak.upgrade())
                if (auto ed = p->read(app).editor.upgrade())
                    w.focus(ed->read(app).focus_handle);
        });
}

}  // namespace

kui::AnyElement SearchPanel::render(kui::Window& window, kui::Context<SearchPanel>& cx) {
    // This comes before the permission check, so drawing a closed panel does not touch its replace
    // mode.
    if (!open)
        return kui::into_any(kui::div());
    kui::App& app = cx.app();
    // More than a query: when the editor is gone or does not permit replacing, this also switches
    // replace mode off. If permission comes back later, the replacement row stays hidden until the
    // toggle is pressed again.
    const bool replaceable = may_replace(app);
    Weak weak = cx.weak_entity();
    auto root = kui::div();
    root.id("search-panel")
        .key_context("SearchPanel")
        .flex()
        .flex_col()
        .items_center()
        .font_family(Theme::global(app).font_family)
        .pt(kui::rems(rem_px(8)))
        .pb(kui::rems(rem_px(8)))
        .pl(kui::rems(rem_px(12)))
        .pr(kui::rems(rem_px(12)))
        .gap(kui::rems(rem_px(4)))
        .w_full()
        .bg(design::design_color("app"))
        .border_b(kui::rems(rem_px(1)))
        .border_color(design::design_color("border"))
        .rounded(kui::px(theme_radius_px(app) / 2))
        .cursor(kui::CursorStyle::arrow);
    with_panel_actions(root, weak);
    // Presses on the panel are its own: the editor around it must not take them as a caret move.
    root.on_any_mouse_down(
        [](const kui::MouseDownEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    root.child(query_row(*this, weak, replaceable, window, app));
    if (replaceable && replace_mode)
        root.child(replace_row(*this, weak, window, app));
    return kui::into_any(std::move(root));
}

}  // namespace orsolt::ui
