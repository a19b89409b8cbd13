#include "kelvanor-desk/page/add_row_menu.hpp"

#include <array>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

using orsolt::ui::PopupMenu;
using PageHandle = kui::WeakEntity<TelemetryPage>;

// A widget kind as the page's "Widget row" submenu and a row's "Add Widget" menu name it.
struct KindEntry {
    const char* label;
    const char* row_label;
    AddItemKind kind;
};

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

constexpr std::array<const char*, 3> preset_widget_labels = {"G-Forces", "Time-Gain Map",
                                                             "Best sectors"};

template <class F>
kui::ClickHandler on_page(PageHandle page, F f) {
    return [page, f](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        // A page closed while its menu was open ignores the entry.
        (void)app.update(page,
                         [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) { f(p, w, cx); });
    };
}

// The math channels of the script library, each drawn in a plot row of its own; the entry shows
// only while the library offers one.
PopupMenu with_math_channels(PopupMenu menu, PageHandle page, const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr || registry->entity.read(app).math_channels.empty())
        return menu;
    auto math_channels = [page](PopupMenu sub, kui::Window&, kui::App& a) {
        const auto& choices = a.global<MathChannelRegistryEntity>().entity.read(a).math_channels;
        for (const MathChannelChoice& choice : choices) {
            sub = std::move(sub).item(
                choice.label, false, false,
                on_page(page, [choice](TelemetryPage& p, kui::Window& w,
                                       kui::Context<TelemetryPage>& cx) {
                    p.add_channel_plot_row(
                        choice.label, telemetry::scripting::MathChannel::scripted(choice.channel),
                        w, cx);
                }));
        }
        return sub;
    };
    return std::move(menu).submenu("Math channel", math_channels);
}

// The preconfigured widgets, each added at `anchor`.
PopupMenu with_preset_widgets(PopupMenu menu, PageHandle page,
                              std::optional<kui::EntityId> anchor) {
    for (int preset = 0; preset < static_cast<int>(preset_widget_labels.size()); ++preset) {
        menu = std::move(menu).item(
            preset_widget_labels[static_cast<std::size_t>(preset)], false, false,
            on_page(page, [anchor, preset](TelemetryPage& p, kui::Window& w,
                                           kui::Context<TelemetryPage>& cx) {
                p.add_preconfigured_widget(preset, anchor, w, cx);
            }));
    }
    return menu;
}

}  // namespace

PopupMenu add_widget_menu_entries(PopupMenu menu, PageHandle page, kui::EntityId row) {
    for (const auto& entry : widget_kinds)
        menu = std::move(menu).item(
            entry.row_label, false, false,
            on_page(page, [row, kind = entry.kind](TelemetryPage& p, kui::Window& w,
                                                   kui::Context<TelemetryPage>& cx) {
                p.add_item_of_kind(kind, row, w, cx);
            }));
    return std::move(menu).separator().submenu(
        "Preconfigured widgets", [page, row](PopupMenu sub, kui::Window&, kui::App&) {
            return with_preset_widgets(std::move(sub), page, row);
        });
}

PopupMenu add_row_menu_entries(PopupMenu menu, PageHandle page, std::optional<kui::EntityId> anchor,
                               bool in_column) {
    auto widgets = [page, anchor](PopupMenu sub, kui::Window&, kui::App&) {
        for (const auto& entry : widget_kinds) {
            sub = std::move(sub).item(
                entry.label, false, false,
                on_page(page, [anchor, kind = entry.kind](TelemetryPage& p, kui::Window& w,
                                                          kui::Context<TelemetryPage>& cx) {
                    p.add_item_of_kind(kind, anchor, w, cx);
                }));
        }
        return sub;
    };
    auto presets = [page, anchor, in_column](PopupMenu sub, kui::Window&, kui::App&) {
        sub = std::move(sub).item("Brake + Throttle", false, false,
                                  on_page(page, [in_column](TelemetryPage& p, kui::Window& w,
                                                            kui::Context<TelemetryPage>& cx) {
                                      p.add_preconfigured_plot_row(in_column, w, cx);
                                  }));
        return with_preset_widgets(std::move(sub), page, anchor);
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

void TelemetryPage::open_add_row_menu(std::optional<kui::EntityId> anchor, bool in_column,
                                      kui::Window& window, kui::Context<TelemetryPage>& cx) {
    std::weak_ptr<AddRowMenu> weak_menu = add_row_menu;
    // The control that opened the menu stays shown while it is open.
    std::weak_ptr<bool> hold = in_column ? column_view->reveal.hold : reveal->hold;
    add_row_menu->anchor = anchor;
    add_row_menu->in_column = in_column;
    add_row_menu->at = window.mouse_position();
    *(in_column ? column_view->reveal.hold : reveal->hold) = true;
    add_row_menu->navigation = orsolt::ui::take_menu_focus(window, [weak_menu, hold] {
        if (auto menu = weak_menu.lock())
            menu->navigation.reset();
        if (auto held = hold.lock())
            *held = false;
    });
    cx.notify();
}

std::optional<kui::AnyElement> TelemetryPage::render_add_row_menu(kui::Window& window,
                                                                  kui::Context<TelemetryPage>& cx) {
    std::shared_ptr<orsolt::ui::PopupMenuNavigation> navigation = add_row_menu->navigation;
    if (!navigation)
        return std::nullopt;
    PopupMenu entries = with_math_channels(
        add_row_menu_entries(PopupMenu(kui::ElementId("add-row-menu").hash()), cx.weak_entity(),
                             add_row_menu->anchor, add_row_menu->in_column),
        cx.weak_entity(), cx.app());
    auto surface =
        orsolt::ui::closing_menu_surface(std::move(entries), navigation, window, cx.app());
    if (!surface)
        return std::nullopt;
    return kui::into_any(
        kui::deferred(kui::anchored().position(add_row_menu->at).child(std::move(*surface)))
            .priority(1));
}

}  // namespace kelvanor::desk
