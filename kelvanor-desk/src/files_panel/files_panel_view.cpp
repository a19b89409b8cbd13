// Drawing the files panel: the header with the load and collapse buttons, the outings with their
// lap tables (or the empty state), the global optimal lap, and the tools heading.

#include "kelvanor-desk/files_panel/files_panel.hpp"

#include "files_panel/outing_row.hpp"
#include "files_panel/panel_controls.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/files_panel/files_toolbar.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
namespace controls = files_panel_controls;

// Serves as both the button's label and its tooltip's text, so the two cannot drift apart.
constexpr const char* lap_details_label = "Lap details";
// The wordmark and the tools' heading share one colour, so the panel's two ends match.
constexpr const char* wordmark_color = "tertiary";

// Both load buttons press this, the header's and the empty state's. It only sends the action and
// ignores whether anything handled it.
void dispatch_load(kui::Window& window, kui::App&) {
    (void)window.dispatch_action(root::LoadTelemetry{});
}

std::string load_keys() {
    return shortcut_keys(ShortcutId::GeneralLoadData, ShortcutPlatform::other);
}

kui::Div heading(const char* text) {
    auto h = kui::div();
    design::apply_type_spec(std::move(h), design::TypeRole::H2);
    h.child(kui::text(text));
    return h;
}

kui::Div wordmark() {
    auto mark = kui::div();
    design::apply_type_spec(std::move(mark), design::TypeRole::L2);
    // Sizes written as n/14 rem come to n pixels when the rem is 14 pixels, so 4/14 gives 4 pixels
    // of side padding, and they scale with the rem. The one-pixel border does not.
    mark.px(kui::rems(4.f / 14))
        .rounded(kui::rems(2.f / 14))
        .border(kui::px(1))
        .border_color(design::design_color(wordmark_color))
        .text_color(design::design_color(wordmark_color))
        .bg(design::design_color("selected"))
        .child(kui::text("Kelvanor"));
    return mark;
}

kui::Div panel_header(kui::App& app) {
    auto header = kui::div();
    header.flex().flex_row().items_center().gap(kui::rems(6.f / 14)).p(kui::rems(8.f / 14));
    header.child(wordmark());
    // An empty element that takes up the free width, which pushes the two buttons to the far end
    // from the wordmark.
    auto spacer = kui::div();
    spacer.flex_grow();
    header.child(std::move(spacer));
    header.child(controls::text_button("load-telemetry-header", files_panel_load_label,
                                       "icons/plus.svg", dispatch_load, app,
                                       {.keys = load_keys()}));
    header.child(controls::icon_button(
        "collapse-files-panel", IconName::path(IconName::figma_chevron_left),
        files_panel_collapse_tooltip, true,
        [](kui::Window& w, kui::App&) { (void)w.dispatch_action(CollapseFilesPanel{}); }, app));
    return header;
}

kui::Div empty_state(kui::App& app) {
    auto empty = kui::div();
    empty.flex().flex_col().items_center().gap(kui::rems(8.f / 14)).p(kui::rems(16.f / 14));
    // The header is drawn even when there are no outings, so both load buttons are then on screen
    // together and need different ids.
    empty.child(controls::text_button("load-telemetry-empty-state", files_panel_load_label,
                                      "icons/plus.svg", dispatch_load, app,
                                      {.keys = load_keys(), .tooltip = files_panel_load_label}));
    auto hint = kui::div();
    design::apply_type_spec(std::move(hint), design::TypeRole::L2);
    hint.text_color(kit::Theme::global(app).colors.values[kit::theme_entry::muted_text])
        .child(kui::text(files_panel_drop_hint));
    empty.child(std::move(hint));
    return empty;
}

kui::Div optimal_section(const FilesPanel& panel, kui::Window& window, kui::App& app) {
    LapTable table;
    table.id = kui::ElementId("global-optimal-lap-table");
    // A sector without a best time still gets a placeholder, because a value's position is its
    // sector. With the second of three sectors missing, the table receives first, no_best_time,
    // third; skipping it would move the third time into the second sector.
    for (const auto& best : panel.best_sector_times)
        table.sector_bests.push_back(best.value_or(no_best_time));
    table.global_best_lap = panel.best_lap_time.value_or(no_best_time);
    // The table's single row has no lap or outing of its own. It holds a weak handle to the
    // optimal lap, so the row does not keep that entity alive.
    table.entries.push_back({.variant = LapTableEntry::Variant::Optimal,
                             .lap = {},
                             .optimal = panel.global_optimal_lap.downgrade(),
                             .outing = std::nullopt});
    auto section = kui::div();
    section.flex().flex_col().px(kui::rems(8.f / 14));
    section.child(heading("Optimal"));
    section.child(render_lap_table(std::move(table), window, app));
    return section;
}

kui::Div outings_section(const FilesPanel& panel, kui::WeakEntity<FilesPanel> self,
                         kui::Window& window, kui::App& app) {
    auto section = kui::div();
    // As in CSS flexbox, a growing item does not shrink below its content unless its minimum
    // height is zero. The section and the list inside it both need this, or a long list would push
    // the panel taller instead of scrolling.
    section.flex().flex_col().flex_grow().min_h(kui::px(0));
    auto title = kui::div();
    title.flex().flex_row().items_center().justify_between().px(kui::rems(8.f / 14));
    title.child(heading("Outings"));
    auto details = controls::icon_button(
        "lap-details-button", "icons/table.svg", lap_details_label, has_lap_details(panel, app),
        [self](kui::Window& w, kui::App& a) {
            // The press can come after the panel is gone, so the handler holds a weak handle and
            // does nothing when it no longer upgrades.
            if (auto strong = self.upgrade())
                open_lap_details(*strong, w, a);
        },
        app);
    details.tooltip(controls::keyed_tooltip(
        lap_details_label, shortcut_keys(ShortcutId::ViewsExpand, ShortcutPlatform::other)));
    title.child(std::move(details));
    section.child(std::move(title));
    if (panel.outings.empty()) {
        section.child(empty_state(app));
    } else {
        auto list = kui::div();
        list.id("outing-list").flex().flex_col().flex_grow().min_h(kui::px(0));
        // The list scrolls only while the pointer is over the panel, so a wheel over the page
        // beside it never moves it.
        if (panel.hovered || panel.hovered_outing)
            list.overflow_y_scroll();
        else
            list.overflow_y_hidden();
        for (const auto& outing : panel.outings)
            list.child(render_outing_row(outing, panel, self, window, app));
        section.child(std::move(list));
    }
    // Tested apart from the outings and added after the list, not inside it, so the optimal lap
    // stays in place while the list scrolls.
    if (app.read(panel.global_optimal_lap).lap)
        section.child(optimal_section(panel, window, app));
    return section;
}

kui::Div tools_section(kui::Window& window, kui::App& app) {
    auto tools = kui::div();
    tools.id("telemetry-toolbar")
        .flex()
        .flex_col()
        .gap(kui::rems(8.f / 14))
        .p(kui::rems(8.f / 14))
        .bg(kit::Theme::global(app).colors.values[kit::theme_entry::hover]);
    tools.child(heading("Tools").text_color(design::design_color(wordmark_color)));
    // The loop keeps the returned vector alive until it ends, and each section is used once, so it
    // can be moved into its own render call.
    for (auto& section : files_toolbar_sections("expanded", ToolbarButtons::labelled, window, app))
        tools.child(std::move(section).render(false, app));
    return tools;
}

}  // namespace

// Decides whether the lap details button is enabled. An optimal lap is enough by itself; otherwise
// one outing with at least one lap is needed, so a panel holding only outings without laps answers
// false.
bool has_lap_details(const FilesPanel& panel, const kui::App& app) {
    if (app.read(panel.global_optimal_lap).lap)
        return true;
    for (const auto& outing : panel.outings)
        if (!app.read(outing).laps.empty())
            return true;
    return false;
}

kui::AnyElement FilesPanel::render(kui::Window& window, kui::Context<FilesPanel>& cx) {
    kui::App& app = cx.app();
    // Rendering is where the panel notices that the current track changed. The new generation is
    // stored before the follow-up is queued, so later renders at the same generation queue nothing
    // more: going from 4 to 5 queues one call, however often 5 is drawn. Deferring keeps
    // follow_current_track from running while the elements are being built.
    if (const std::uint64_t generation = current_track_generation(app);
        generation != seen_track_generation) {
        seen_track_generation = generation;
        app.defer([](kui::App& a) { follow_current_track(a); });
    }
    auto panel = kui::div();
    panel.id("files-panel")
        .flex()
        .flex_col()
        .size_full()
        .text_color(kit::Theme::global(app).colors.values[kit::theme_entry::foreground])
        .on_hover([weak = cx.weak_entity()](bool inside, kui::Window&, kui::App& a) {
            (void)a.update(weak, [inside](FilesPanel& p, kui::Context<FilesPanel>& pcx) {
                // Notifying asks for another render, so a report that changes nothing stops here.
                if (p.hovered == inside)
                    return;
                p.hovered = inside;
                pcx.notify();
            });
        });
    // The order of these three calls is the order from top to bottom. The outings section is the
    // one that grows, which keeps the tools at the panel's lower end.
    panel.child(panel_header(app));
    panel.child(outings_section(*this, cx.weak_entity(), window, app));
    panel.child(tools_section(window, app));
    return kui::into_any(std::move(panel));
}

// These are the actions that the collapse button and the toolbar's Scripts and Orsolt Cloud
// buttons dispatch. LoadTelemetry, sent by the load buttons, belongs to the root actions and is
// not registered here.
void register_files_panel_actions(kui::App& app) {
    app.actions().add(kui::action_registration<CollapseFilesPanel>());
    app.actions().add(kui::action_registration<ManageMathChannels>());
    app.actions().add(kui::action_registration<ToggleOrsoltCloud>());
}

}  // namespace kelvanor::desk
