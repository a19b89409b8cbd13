/*
 * Builds the menus that add plot rows, widget rows and preconfigured widgets to a telemetry page,
 * and the "Add Row" button that opens one of them. Entries come largely from two constant tables,
 * and a click reaches the page through a weak handle. Where a widget goes is carried as a small
 * description, which is turned into a row id only on the click. The button also reports its open
 * state through a shared flag that it does not own.
 */
#include "kelvanor-desk/page/add_row_menu.hpp"

#include <array>

#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

using orsolt::ui::PopupMenu;
using PageHandle = kui::WeakEntity<TelemetryPage>;

// A widget kind as the page's "Widget row" submenu and a row's "Add Widget" menu name it.
struct KindEntry {
    // The page menu shows label and a row's menu shows row_label. The two differ at most in
    // capitals, as in "Scatter plot" and "Scatter Plot", and lead to the same kind.
    const char* label;
    const char* row_label;
    AddItemKind kind;
};

// The order here is the order of the entries in both menus. The size is part of the type: a ninth
// entry does not compile until the 8 is raised, while a size that is too large would leave an
// entry with null labels.
constexpr std::array<KindEntry, 8> widget_kinds = {{
    {"Value", "Value", AddItemKind::Value},
    {"Events", "Events", AddItemKind::Events},
    {"Table", "Table", AddItemKind::Table},
    {"Histogram", "Histogram", AddItemKind::Histogram},
    {"Scatter plot", "Scatter Plot", AddItemKind::Scatter},
    {"Track map", "Track Map", AddItemKind::TrackMap},
    {"Stint trace", "Stint trace", AddItemKind::StintTrace},
    {"Lap trend", "Lap trend", AddItemKind::LapTrend},
}};

// The position is the number handed to add_preconfigured_widget, so "G-Forces" is 0 and "Best
// sectors" is 2. Reordering the labels alone would make an entry add a different widget from the
// one it names.
constexpr std::array<const char*, 3> preset_widget_labels = {"G-Forces", "Time-Gain Map",
                                                             "Best sectors"};

template <class F>
kui::ClickHandler on_page(PageHandle page, F f) {
    // The handler outlives the call that builds the menu, so it owns copies of the handle and of
    // f. The lambda is not mutable, so f must be callable as const.
    return [page, f](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        // A page closed while its menu was open ignores the entry.
        (void)app.update(page,
                         [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) { f(p, w, cx); });
    };
}

// Where an entry adds its widget: a given widget row, the side column's pending widget row
// (made when an entry is chosen, not when the menu opens), or the page's own rows.
struct AddTarget {
    std::optional<kui::EntityId> row;
    bool column_pending_row = false;

    std::optional<kui::EntityId> resolve(TelemetryPage& page,
                                         kui::Context<TelemetryPage>& cx) const {
        // The flag wins over row, which is ignored when it is set. Since this can create the
        // pending row, it belongs inside the page update of a click. An empty result stands for
        // the page's own rows.
        if (column_pending_row)
            return page.pending_column_row_view(cx).id();
        return row;
    }
};

// The preconfigured widgets, each added at `target`.
PopupMenu with_preset_widgets(PopupMenu menu, PageHandle page, AddTarget target) {
    for (int preset = 0; preset < static_cast<int>(preset_widget_labels.size()); ++preset) {
        // The menu is moved into item and comes back as its result, so the result has to be
        // assigned again or the menu would be lost.
        menu = std::move(menu).item(
            preset_widget_labels[static_cast<std::size_t>(preset)], false, false,
            on_page(page, [target, preset](TelemetryPage& p, kui::Window& w,
                                           kui::Context<TelemetryPage>& cx) {
                p.add_preconfigured_widget(preset, target.resolve(p, cx), w, cx);
            }));
    }
    return menu;
}

// The menu's three entries, "Plot row", "Widget row" and "Preconfigured widgets", adding to
// the side column (`in_column`) or to the page's own rows.
PopupMenu add_row_menu_entries(PopupMenu menu, PageHandle page, bool in_column) {
    // No particular row is known here, so row stays empty and in_column alone decides between the
    // side column and the page.
    const AddTarget target{.row = std::nullopt, .column_pending_row = in_column};
    auto widgets = [page, target](PopupMenu sub, kui::Window&, kui::App&) {
        for (const auto& entry : widget_kinds) {
            sub = std::move(sub).item(
                entry.label, false, false,
                on_page(page, [target, kind = entry.kind](TelemetryPage& p, kui::Window& w,
                                                          kui::Context<TelemetryPage>& cx) {
                    p.add_item_of_kind(kind, target.resolve(p, cx), w, cx);
                }));
        }
        return sub;
    };
    auto presets = [page, in_column, target](PopupMenu sub, kui::Window&, kui::App&) {
        // This entry adds a plot row, not a widget, so it passes in_column on directly and needs
        // no resolved target.
        sub = std::move(sub).item("Brake + Throttle", false, false,
                                  on_page(page, [in_column](TelemetryPage& p, kui::Window& w,
                                                            kui::Context<TelemetryPage>& cx) {
                                      p.add_preconfigured_plot_row(in_column, w, cx);
                                  }));
        return with_preset_widgets(std::move(sub), page, target);
    };
    return std::move(menu)
        .item(
            "Plot row", false, false,
            on_page(page,
                    [in_column](TelemetryPage& p, kui::Window& w, kui::Context<TelemetryPage>& cx) {
                        p.add_plot_row_in(in_column, w, cx);
                    }))
        .submenu("Widget row", widgets)
        .submenu("Preconfigured widgets", presets);
}

}  // namespace

kui::Div add_row_dropdown(kui::ElementId id, PageHandle page, bool in_column,
                          std::weak_ptr<bool> hold, kui::Window& window, kui::App& app) {
    // Both branches below move this builder, but only the chosen one is evaluated, so it is moved
    // once. The column branch uses id twice and therefore copies it.
    orsolt::ui::PopupMenuBuilder entries = [page, in_column](PopupMenu menu, kui::Window&,
                                                             kui::App&) {
        return add_row_menu_entries(std::move(menu), page, in_column);
    };
    // The side column draws its buttons in the kit's composed look; the page's is a kit button.
    auto wrapper = in_column ? orsolt::ui::DropdownMenuPopover::make(
                                   id, kui::Corner::top_left,
                                   orsolt::ui::compose_button(id, "Add Row"), std::move(entries))
                             : orsolt::ui::insertion_button(std::move(id))
                                   .label("Add Row")
                                   .dropdown_menu(kui::Corner::top_left, std::move(entries));
    return std::move(wrapper)
        .on_open_change([hold = std::move(hold)](bool open) {
            // The flag is true while the menu is open and false once it closes. If its owner is
            // gone, lock gives null and the change is dropped.
            if (auto held = hold.lock())
                *held = open;
        })
        .render(window, app);
}

PopupMenu add_widget_menu_entries(PopupMenu menu, PageHandle page, kui::EntityId row) {
    for (const auto& entry : widget_kinds)
        menu = std::move(menu).item(
            entry.row_label, false, false,
            on_page(page, [row, kind = entry.kind](TelemetryPage& p, kui::Window& w,
                                                   kui::Context<TelemetryPage>& cx) {
                // The row is fixed by the caller, so its id goes straight to the page without an
                // AddTarget.
                p.add_item_of_kind(kind, row, w, cx);
            }));
    return std::move(menu).separator().submenu(
        "Preconfigured widgets", [page, row](PopupMenu sub, kui::Window&, kui::App&) {
            return with_preset_widgets(std::move(sub), page,
                                       AddTarget{.row = row, .column_pending_row = false});
        });
}

}  // namespace kelvanor::desk
