/*
 * Builds an outing's row from its current LoadedOuting state at each drawing and sends hovers and
 * clicks back into that state, the panel or the colour selection. A toggle flips `expanded`,
 * counts up `animation_key` and sets `animation_deadline`; the chevron and the lap table area both
 * read these three, so they turn and grow together. Until the deadline passes both are drawn
 * animated, after it at rest. The check box and the accordion toggle hold the outing weakly and do
 * nothing once it is gone.
 */
#include "files_panel/outing_row.hpp"

#include <numbers>

#include <fmt/format.h>

#include "files_panel/live_status_text.hpp"
#include "files_panel/outing_menu.hpp"
#include "files_panel/panel_controls.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/page/animation_steps.hpp"
#include "orsolt-ui/animation/transition.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
namespace controls = files_panel_controls;

// Sizes are written as fractions of a rem: with a rem of 14 px, 16.f / 7 is 32 px, 13.f / 7 is 26
// px and 10.f / 14 is 10 px, and they scale with the window's rem size.
constexpr float header_rems = 16.f / 7;
constexpr float toggle_rems = 16.f / 7;
constexpr float chevron_rems = 13.f / 7;
constexpr float swatch_rems = 10.f / 14;

// Keeps one entry per sector so that positions still match the sectors: bests of 31.2, none and
// 28.9 become 31.2, no_best_time and 28.9. Skipping the empty one would shift the third sector's
// best onto the second.
std::vector<double> sector_bests(const FilesPanel& panel) {
    std::vector<double> bests;
    bests.reserve(panel.best_sector_times.size());
    for (const auto& best : panel.best_sector_times)
        bests.push_back(best.value_or(no_best_time));
    return bests;
}

// Gives no colour both when the app has no lap selection yet and when the selection doesn't list
// this outing; color_swatch draws the plain swatch for either.
std::optional<std::uint64_t> outing_color(const kui::App& app, kui::EntityId outing) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return std::nullopt;
    for (const auto& [id, color] : app.read(selection->entity).outing_colors)
        if (id == outing)
            return color;
    return std::nullopt;
}

// An outing with a colour in the selection chooses it among the lap colours; one without shows
// a plain swatch. The header's hover rings the chooser's swatch.
kui::Div color_swatch(kui::EntityId outing, bool header_hovered, const kit::Theme& theme,
                      kui::Window& window, kui::App& app) {
    const auto color = outing_color(app, outing);
    auto swatch = kui::div();
    swatch.id("outing-color").flex_none();
    // Without a colour there is nothing to choose from, so the swatch is a plain square in the
    // border colour and takes no clicks.
    if (!color) {
        swatch.w(kui::rems(swatch_rems))
            .h(kui::rems(swatch_rems))
            .rounded(kui::rems(2.f / 14))
            .bg(theme.colors.values[kit::theme_entry::border]);
        return swatch;
    }
    // Holds only the outing's id. Reading the selection with `global` relies on it still being
    // there: this chooser is built only after outing_color found the colour in it.
    auto choose = [outing](std::size_t position, kui::Window&, kui::App& a) {
        a.update(a.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     set_outing_color(laps, cx, outing, position);
                 });
        // The colour lives in the shared selection and not in this outing, so the windows are
        // redrawn as a whole instead of notifying one row.
        a.refresh_windows();
    };
    // The picker's id contains the outing's id so that the choosers of several rows stay apart.
    swatch.child(color_picker_field(lap_color_choices(static_cast<std::size_t>(*color), choose),
                                    fmt::format("outing-color-picker-{}", outing), true, window,
                                    app, header_hovered));
    return swatch;
}

// Whether the row's opening or closing is still running, drawn step by step.
bool toggle_animating(const LoadedOuting& state, kui::App& app) {
    // The comparison is strict: a toggle at 1000 ms sets the deadline to 1150 ms, so a drawing at
    // 1149 ms is animated and one at 1150 ms is at rest. With reduced motion this is false from
    // the start, and the row jumps straight to its new state.
    return state.animation_deadline && *state.animation_deadline > app.clock().now() &&
           !design::design_reduced_motion(app);
}

// The chevron points down while closed and up while open; a toggle turns it by half a turn.
kui::AnyElement accordion_chevron(const LoadedOuting& state, const kit::Theme& theme,
                                  kui::App& app) {
    kui::Svg chevron = kui::svg().path(IconName::path(IconName::figma_chevron_down));
    chevron.w(kui::rems(chevron_rems))
        .h(kui::rems(chevron_rems))
        .text_color(theme.colors.values[kit::theme_entry::support]);
    const float closed_degrees = 0.0F;
    const float open_degrees = 180.0F;
    // At rest the angle is set directly, in radians: pi is the same half turn as `open_degrees`,
    // where the animation ends. The two must agree, or the chevron would jump when the animation
    // stops.
    if (!toggle_animating(state, app)) {
        if (state.expanded)
            chevron.rotate(std::numbers::pi_v<float>);
        return kui::into_any(std::move(chevron));
    }
    // `expanded` already holds the new state while the animation runs, so the start is the
    // opposite state's angle: opening goes from 0 to 180 degrees, closing from 180 to 0.
    const float from = state.expanded ? closed_degrees : open_degrees;
    const float to = state.expanded ? open_degrees : closed_degrees;
    // The key in the element id changes with each toggle, which makes it a new animation that
    // starts from its beginning. With a fixed id a later toggle could find the earlier animation
    // already finished.
    return kui::into_any(kui::with_animation(
        std::move(chevron), kui::ElementId("file-chevron", state.animation_key),
        kui::Animation(outing_toggle_duration).with_easing(orsolt::ui::ease_in_out_cubic),
        chevron_rotation_step(from, to)));
}

kui::Div accordion_toggle(const kui::Entity<LoadedOuting>& outing, const LoadedOuting& state,
                          const kit::Theme& theme, kui::App& app) {
    auto toggle = kui::div();
    toggle.id("file-accordion")
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(state.expanded ? "Collapse laps" : "Expand laps"))
        .aria_expanded(state.expanded)
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .w(kui::rems(toggle_rems))
        .h(kui::rems(toggle_rems))
        .rounded(kui::rems(4.f / 14))
        .cursor_pointer()
        .child(accordion_chevron(state, theme, app))
        .on_click([weak = outing.downgrade()](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            if (auto strong = weak.upgrade())
                toggle_outing_expanded(a, *strong);
            // Keeps the click from also reaching the elements around the toggle.
            w.stop_propagation();
        });
    return toggle;
}

// Marks an outing whose file came from the cloud, in the colour of a highlighted follow button.
kit::Icon cloud_mark(const kit::Theme& theme) {
    return kit::Icon(kui::SharedString("icons/figma-cloud.svg"))
        .with_color(theme.colors.values[kit::theme_entry::primary]);
}

// The ellipsis button that opens the outing's menu.
kui::AnyElement menu_button(const kui::Entity<LoadedOuting>& outing,
                            kui::WeakEntity<FilesPanel> panel, kui::Window& window, kui::App& app) {
    // Each outing's button keeps its own open state: the panel draws every outing's header.
    auto button = kit::Button("dropdown", outing)
                      .icon(IconName::path(IconName::figma_ellipsis))
                      .accessible_label("Outing actions")
                      .variant({design::ButtonKind::transparent_icon, {}})
                      .style(kui::StyleRefinement()
                                 .w(kui::rems(toggle_rems))
                                 .h(kui::rems(toggle_rems))
                                 .flex_none());
    // The menu builder holds the outing itself but the panel only weakly, so an undrawn menu
    // doesn't keep the panel alive.
    return kui::into_any(
        std::move(button)
            .dropdown_menu(kui::Corner::top_left,
                           [outing, panel](kit::PopupMenu menu, kui::Window& w, kui::App& a) {
                               return outing_menu(std::move(menu), outing, panel, w, a);
                           })
            .render(window, app));
}

// Lays the controls out from left to right in the order they are added. Only the name stretches,
// which pushes the count, swatch, menu button and toggle to the right edge.
kui::Div outing_header(const kui::Entity<LoadedOuting>& outing, const LoadedOuting& state,
                       kui::WeakEntity<FilesPanel> panel, kui::Window& window, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    auto header = kui::div();
    header.id("outing-header")
        .w_full()
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(6.f / 14))
        .px(kui::rems(6.f / 14))
        .h(kui::rems(header_rems))
        .on_hover([weak = outing.downgrade()](bool inside, kui::Window&, kui::App& a) {
            // Redrawn only when the value changes.
            (void)a.update(weak, [&](LoadedOuting& s, kui::Context<LoadedOuting>& cx) {
                if (s.header_hovered != inside) {
                    s.header_hovered = inside;
                    cx.notify();
                }
            });
        });
    header = kit::hover_bg_theme_panel(std::move(header), theme);
    auto weak = outing.downgrade();
    header.child(controls::check_box(
        "is-enabled", "Enabled: " + state.name, state.enabled,
        [weak](bool enabled, kui::App& a) {
            if (auto strong = weak.upgrade())
                set_outing_enabled(a, *strong, enabled);
        },
        app));
    auto title = kui::div();
    design::apply_type_spec(std::move(title), design::TypeRole::T1);
    // The zero minimum width lets the name shrink below its text's width; without it a long name
    // would push the controls after it out of the row instead of ending in an ellipsis. The
    // tooltip still gives the full name.
    title.id("file-name")
        .flex_grow()
        .min_w(kui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .tooltip(kit::text_tooltip(kui::SharedString(state.name)))
        .child(kui::text(kui::SharedString(state.name)));
    header.child(std::move(title));
    auto count = kui::div();
    design::apply_type_spec(std::move(count), design::TypeRole::L2);
    count.font_family("Noto Sans Mono")
        .font_weight(400)
        .text_color(theme.colors.values[kit::theme_entry::muted_text])
        .child(kui::text(std::to_string(state.laps.size())));
    header.child(std::move(count));
    header.child(color_swatch(outing.id(), state.header_hovered, theme, window, app));
    if (state.cloud_outing)
        header.child(cloud_mark(theme));
    header.child(menu_button(outing, std::move(panel), window, app));
    header.child(accordion_toggle(outing, state, theme, app));
    return header;
}

}  // namespace

float outing_content_height_rems(std::size_t laps, bool optimal_row) {
    const float rows = static_cast<float>(laps + (optimal_row ? 1 : 0) + 1);
    return 2.f / 7 + rows * 10.f / 7 + (optimal_row ? 1.f / 14 : 0.f);
}

namespace {

// Decides for both the table's entries and its animated height, so that the height counts the
// optimal row exactly when the table has one. The order matters: `optimal` is read only after it
// is known to be set.
bool shows_optimal_row(const LoadedOuting& state, const kui::App& app) {
    return state.laps.size() >= 2 && state.optimal && app.read(*state.optimal).lap.has_value();
}

// The play/pause button of a live outing: whether the coordinator follows it (none counts as
// not following) and whether that following drives the cursor.
kui::Div live_follow_control(kui::EntityId id, bool outing_enabled,
                             const live_telemetry::LiveOutingLink& link, kui::App& app) {
    const auto* coordinator = live_telemetry::live_coordinator(app);
    live_telemetry::FollowEntry entry;
    // An outing the coordinator doesn't list keeps the default entry, the same as having no
    // coordinator.
    if (coordinator)
        if (auto found = coordinator->follow.find(id); found != coordinator->follow.end())
            entry = found->second;
    const LiveFollowButton look = live_follow_button(entry.following, entry.drives_cursor,
                                                     outing_enabled, link.controller.state());
    // Taken when the button is drawn, so a click asks for the opposite of what the user saw, even
    // if the following has changed since.
    const bool following = entry.following;
    return controls::icon_button(
        kui::ElementId("live-play", id), look.icon, look.tooltip, look.enabled,
        [id, following](kui::Window&, kui::App& a) {
            live_telemetry::set_live_following(a, id, !following);
        },
        app, look.highlighted ? kit::theme_entry::primary : kit::theme_entry::support);
}

// Below a live outing's header: how its connection is (why it failed in its tooltip) and whether
// it follows its newest lap.
kui::AnyElement live_connection_row(const kui::Entity<LoadedOuting>& outing,
                                    const live_telemetry::LiveOutingLink& link, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    LiveStatusText status = live_status_text(link.controller.state());
    auto note = kui::div();
    design::apply_type_spec(std::move(note), design::TypeRole::L2);
    // Takes the free width so that the follow button sits at the right edge, and may shrink below
    // its text when the panel is narrow.
    note.id("live-state")
        .flex_grow()
        .min_w(kui::px(0))
        .text_color(theme.colors.values[kit::theme_entry::muted_text])
        .tooltip(kit::text_tooltip(kui::SharedString(std::move(status.tooltip))))
        .child(kui::text(kui::SharedString(std::move(status.label))));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(6.f / 14))
        .px(kui::rems(8.f / 14))
        .py(kui::rems(4.f / 14))
        .child(std::move(note));
    row.child(live_follow_control(outing.id(), outing.read(app).enabled, link, app));
    return kui::into_any(std::move(row));
}

// The lap table area: full height at rest when expanded, an empty element when collapsed, and
// while a toggle's 150 ms run, growing or shrinking with its opacity.
kui::AnyElement outing_content(const kui::Entity<LoadedOuting>& outing, const LoadedOuting& state,
                               const FilesPanel& panel, kui::Window& window, kui::App& app) {
    // A new key per toggle gives the area a new identity, like the chevron's, so nothing is
    // carried over from the previous opening or closing.
    const kui::ElementId id("file-content", state.animation_key);
    const bool animating = toggle_animating(state, app);
    auto content = kui::div();
    content.id(id).flex().flex_col().w_full().overflow_hidden();
    // Only a finished collapse skips the lap table, and then it isn't built at all. While closing,
    // `expanded` is already false but the table must still be drawn, or the area would shrink
    // empty.
    if (!state.expanded && !animating) {
        content.h(kui::px(0));
        return kui::into_any(std::move(content));
    }
    content.child(render_lap_table(outing_lap_table(outing, panel, app), window, app));
    // No height is set at rest, so the area follows the table when laps are added.
    if (!animating)
        return kui::into_any(std::move(content));
    // The transition needs a height in pixels at both ends, so the rems are multiplied by the
    // window's rem size.
    const float full =
        outing_content_height_rems(state.laps.size(), shows_optimal_row(state, app)) *
        window.rem_size();
    // Both ends are factors for opacity and height alike. With a full height of 105 px, opening
    // runs from 0 to 105 px and from clear to opaque; closing runs the same way back.
    const float from = state.expanded ? 0.f : 1.f;
    const float to = 1.f - from;
    kit::Transition toggle = kit::transition_height(
        kit::transition_opacity(kit::transition_new(outing_toggle_duration), from, to), full * from,
        full * to);
    // The same easing and duration as the chevron's, so that both move in step.
    toggle.easing = std::make_shared<const kui::Easing>(orsolt::ui::ease_in_out_cubic);
    return kui::into_any(kit::with_transition(
        std::move(content), kui::ElementId("file-content-animation", state.animation_key),
        std::move(toggle)));
}

}  // namespace

// The entries refer to laps, optimal lap and outing weakly, so a table kept for a while doesn't
// keep a closed outing's data alive. Missing best times become no_best_time, as in sector_bests.
LapTable outing_lap_table(const kui::Entity<LoadedOuting>& outing, const FilesPanel& panel,
                          const kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    LapTable table;
    table.id = kui::ElementId("file-table", outing.id());
    table.sector_bests = sector_bests(panel);
    table.global_best_lap = panel.best_lap_time.value_or(no_best_time);
    table.entries.reserve(state.laps.size() + 1);
    for (const auto& lap : state.laps)
        table.entries.push_back({.variant = LapTableEntry::Variant::Lap,
                                 .lap = lap.downgrade(),
                                 .optimal = {},
                                 .outing = outing.downgrade()});
    // shows_optimal_row has checked that `optimal` is set, which the dereference below needs. The
    // row comes last, after all laps.
    if (shows_optimal_row(state, app))
        table.entries.push_back({.variant = LapTableEntry::Variant::Optimal,
                                 .lap = {},
                                 .optimal = state.optimal->downgrade(),
                                 .outing = outing.downgrade()});
    return table;
}

// A toggle during a running animation starts over with the full duration, from the end state and
// not from the height reached: closing 50 ms into an opening begins at full height.
void toggle_outing_expanded(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.expanded = !state.expanded;
        // Must change together with the deadline: the deadline alone would leave the old
        // animation's id in place, and the key alone would draw the row at rest.
        ++state.animation_key;
        state.animation_deadline = app.clock().now() + outing_toggle_duration;
        cx.notify();
    });
    // Whether an outing is expanded counts as a workspace change. It is recorded after the update,
    // when the new value is in place.
    record_workspace_change(app);
    app.refresh_windows();
}

// `panel` is only read during this drawing; the handlers run later and so use the weak
// `panel_entity`.
kui::AnyElement render_outing_row(const kui::Entity<LoadedOuting>& outing, const FilesPanel& panel,
                                  kui::WeakEntity<FilesPanel> panel_entity, kui::Window& window,
                                  kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    auto row = kui::div();
    const kui::EntityId id = outing.id();
    // The outing's id sets this row apart from the others, whose inner elements use the same fixed
    // ids such as "file-name" and "file-accordion".
    row.id(kui::ElementId("loaded-file", id))
        .flex()
        .flex_col()
        .w_full()
        .on_hover([panel_entity, id](bool inside, kui::Window&, kui::App& a) {
            // Only a change is told: the panel's observers follow every notification.
            (void)a.update(panel_entity, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                if (inside && p.hovered_outing != id) {
                    p.hovered_outing = id;
                    cx.notify();
                } else if (!inside && p.hovered_outing == id) {
                    // Leaving clears the hover only if this row still holds it. When the pointer
                    // moves from row A to row B and B's entry is told first, A's leaving must not
                    // erase B.
                    p.hovered_outing.reset();
                    cx.notify();
                }
            });
        });
    row.child(outing_header(outing, state, panel_entity, window, app));
    // A live outing's status and follow button stay beside its header, folded laps or not.
    if (state.live)
        row.child(live_connection_row(outing, *state.live, app));
    // Added for a collapsed outing too, as the empty element that outing_content returns.
    row.child(outing_content(outing, state, panel, window, app));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
