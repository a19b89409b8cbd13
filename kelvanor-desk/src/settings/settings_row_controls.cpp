/*
 * Draws the control of each Settings row and applies what the user changes there.
 * settings_row_control() is the entry point: it asks settings_row_shown() first, which checks for
 * the globals or the workspace page a row needs, and then hands over to a builder for that row.
 * Most controls are built from current values at each call, and their handlers write to the
 * application settings, the script settings store or the page. The page's filter and detector
 * controls instead live in SettingsView between calls. Switches and overrides hold their page
 * weakly, since it can close before a click arrives.
 */
#include "settings/settings_row_controls.hpp"

#include <fmt/format.h>

#include <functional>
#include <utility>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/missing_script_setting.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/script_settings_transfer.hpp"
#include "kelvanor-desk-model/util/program_texts.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/assistant_setup_row.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/setting_values/setting_values_editor.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/page/page_script_settings_target.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/settings/page_events_entry.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "settings/account_row.hpp"
#include "settings/page_detector_cards.hpp"
#include "settings/vehicle_geometry_control.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

// The script settings transfers tell their outcome in the window's notifications.
TransferNotices notification_notices() {
    return {.error =
                [](kui::WindowHandle window, kui::App& app, std::string text) {
                    root::show_error_notification(window, app, std::move(text));
                },
            .success =
                [](kui::WindowHandle window, kui::App& app, std::string text) {
                    root::show_success_notification(window, app, std::move(text));
                }};
}

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using records_patch = application::records::workspace::PageSettingsPatch;

// A fixed set of choices as two arrays joined by index: the label at a place belongs to the value
// at the same place. texts() feeds the control, label() finds what to show for a value, and
// value() turns a picked label back.
template <class E, std::size_t N>
struct Choices {
    std::array<E, N> values;
    std::array<std::string_view, N> labels;

    std::vector<kui::SharedString> texts() const { return {labels.begin(), labels.end()}; }
    std::string_view label(E value) const {
        for (std::size_t i = 0; i < N; ++i)
            if (values[i] == value)
                return labels[i];
        // A value missing from the set shows as the first choice.
        return labels[0];
    }
    // Exact comparison, so "scroll" finds nothing where "Scroll" finds PlotWheel::Scroll; the
    // caller ignores an empty result.
    std::optional<E> value(std::string_view label) const {
        for (std::size_t i = 0; i < N; ++i)
            if (labels[i] == label)
                return values[i];
        return std::nullopt;
    }
};

// Both lists of each set have to be kept in the same order, or picking one label would store the
// other value.
const Choices<PlotWheel, 2> plot_wheels{{PlotWheel::Zoom, PlotWheel::Scroll}, {"Zoom", "Scroll"}};
const Choices<UpdateChannel, 2> update_channels{{UpdateChannel::stable, UpdateChannel::beta},
                                                {"Stable", "Beta"}};
const Choices<UnitSet, 2> unit_sets{{UnitSet::Metric, UnitSet::Imperial}, {"Metric", "Imperial"}};

// The colour-vision modes by the kit's labels, in the kit's order.
std::vector<kui::SharedString> color_vision_texts() {
    // The modes are walked by number from 0 up to the kit's count, so a mode the kit adds appears
    // without an edit here.
    std::vector<kui::SharedString> texts;
    for (unsigned i = 0; i < design::ColorVision::count; ++i)
        texts.emplace_back(
            std::string(design::ColorVision(static_cast<design::ColorVision::Value>(i)).label()));
    return texts;
}

std::optional<ColorVisionSetting> color_vision_of_label(std::string_view label) {
    const auto mode = design::ColorVision::from_label(label);
    if (!mode)
        return std::nullopt;
    // The cast carries the kit's index over unchanged, so ColorVisionSetting has to number its
    // modes as the kit does.
    return static_cast<ColorVisionSetting>(mode->index());
}

std::vector<kui::SharedString> font_size_texts() {
    std::vector<kui::SharedString> texts;
    // This list sets the order in the chooser, smallest first. Each text comes from
    // font_size_label() and has to be readable by font_size_from_label(), or picking it would do
    // nothing.
    for (auto size : {FontSizeVariant::ExtraSmall, FontSizeVariant::Small, FontSizeVariant::Medium,
                      FontSizeVariant::Large, FontSizeVariant::ExtraLarge})
        texts.emplace_back(std::string(font_size_label(size)));
    return texts;
}

// Runs one setter inside an update of the settings entity.
template <class F>
void update_settings(kui::App& app, F&& set) {
    // Needs the AppSettingsEntity global. Rows that write here are shown only when it exists,
    // which settings_row_shown() checks.
    app.update(app.global<AppSettingsEntity>().entity,
               [&](AppSettings& settings, kui::Context<AppSettings>& cx) { set(settings, cx); });
}

// Wraps a ChoiceField in a box of fixed width, so the choosers line up whatever their texts.
// `value` is the label to show, not an index.
kui::AnyElement choice(std::string id, std::vector<kui::SharedString> choices,
                       std::string_view value, ChoiceChange on_change, kui::Window& window,
                       kui::App& app) {
    // The id is copied here because the wrapping box takes it by move further down; both elements
    // carry the same id.
    auto field = ChoiceField{.choices = std::move(choices),
                             .id = kui::ElementId(kui::SharedString(id)),
                             .value = kui::SharedString(std::string(value)),
                             .on_change = std::move(on_change)}
                     .render(window, app);
    auto control = kui::div();
    control.id(kui::ElementId(kui::SharedString(std::move(id))))
        .w(kui::rems(14))
        .child(std::move(field));
    return kui::into_any(std::move(control));
}

// A radio button per choice under the group's id, the current one checked; picking one hands
// its value on.
template <class E, std::size_t N>
kui::AnyElement radio_choice(std::string_view id, const Choices<E, N>& choices, E value,
                             void (*on_pick)(E, kui::App&), kui::Window& window, kui::App& app) {
    const kui::SharedString group{std::string(id)};
    auto control = kui::div();
    control.id(kui::ElementId(group))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(1))
        .role(kui::AccessRole::group);
    for (std::size_t i = 0; i < N; ++i) {
        // A copy, since the click handler runs after this loop has ended and may not refer to its
        // variables.
        const E choice = choices.values[i];
        control.child(kit::Radio(group, i)
                          .label(kui::SharedString(std::string(choices.labels[i])))
                          .checked(choice == value)
                          .on_click([on_pick, choice](bool, kui::Window&, kui::App& a) {
                              // Picking the current value again changes nothing.
                              on_pick(choice, a);
                          })
                          .render(window, app));
    }
    return kui::into_any(std::move(control));
}

kui::AnyElement muted_text(std::string text) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(line));
}

// ---- the rows ----

RowControl appearance_control(SettingRow row, kui::Window& window, kui::App& app) {
    const AppSettings settings = read_app_settings(app);
    // Only FontSize is tested; any other row drawn by this function is taken to be ColorVision.
    if (row == SettingRow::FontSize) {
        return {choice(
                    "font-size", font_size_texts(), font_size_label(settings.font_size),
                    [](kui::SharedString text, kui::App& a) {
                        // The chooser reports a label, and one that names no size is ignored,
                        // leaving the stored size.
                        if (auto size = font_size_from_label(text.str()))
                            update_settings(
                                a, [&](AppSettings& s, auto& cx) { set_font_size(s, cx, *size); });
                    },
                    window, app),
                std::nullopt};
    }
    return {choice(
                "color-vision", color_vision_texts(),
                design_color_vision(settings.color_vision).label(),
                [](kui::SharedString text, kui::App& a) {
                    if (auto mode = color_vision_of_label(text.str()))
                        update_settings(
                            a, [&](AppSettings& s, auto& cx) { set_color_vision(s, cx, *mode); });
                },
                window, app),
            std::nullopt};
}

// The update service's button: none while there is no update client (or no updater yet);
// "Restart now" once a release waits to be installed; otherwise "Check for updates", which
// reads "Checking…" while a check runs or its release downloads.
std::optional<DialogButton> update_button(const kui::App& app) {
    // Null as long as no Updater was set as a global, which counts like an unavailable update
    // service.
    const auto* updater = app.try_global<Updater>();
    if (updater == nullptr || std::holds_alternative<update_status::Unavailable>(updater->status))
        return std::nullopt;
    if (std::holds_alternative<update_status::Ready>(updater->status)) {
        return DialogButton{.id = "restart-to-update",
                            .label = "Restart now",
                            .style = ButtonKind::primary,
                            .on_click = [](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                                restart_to_update(a);
                            }};
    }
    // Only the label depends on this; the button keeps its id and action in both states.
    const bool checking = std::holds_alternative<update_status::Checking>(updater->status) ||
                          std::holds_alternative<update_status::Downloading>(updater->status);
    return DialogButton{.id = std::string(check_for_updates_button_id),
                        .label = checking ? "Checking…" : "Check for updates",
                        .style = ButtonKind::secondary,
                        .on_click = [](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                            Updater::check_now(true, a);
                        }};
}

RowControl version_control(const kui::App& app) {
    auto control = kui::div();
    control.flex().flex_row().items_center().gap(kui::rems(0.5F));
    control.child(muted_text(std::string(program_version)));
    if (auto button = update_button(app))
        control.child(render_dialog_button(std::move(*button)));
    const std::string status = updater_status_text(app);
    return {kui::into_any(std::move(control)),
            status.empty() ? std::nullopt : std::optional<std::string>(status)};
}

// Whether assistants may reach the program; the running service opens or closes at once.
kui::AnyElement assistant_access_switch(bool allowed_now, kui::Window& window, kui::App& app) {
    const kui::ElementId id(kui::SharedString("assistant-access"));
    auto control = kui::div();
    control.id(id).child(kit::Switch(id)
                             .checked(allowed_now)
                             .on_click([](bool allowed, kui::Window&, kui::App& a) {
                                 // Two steps belong to one click: the setting is what the switch
                                 // shows at the next rendering, and the bridge call below passes
                                 // the same value to the running service.
                                 update_settings(a, [&](AppSettings& s, auto& cx) {
                                     set_assistant_access(s, cx, allowed);
                                 });
                                 ApplicationBridge::set_assistant_access(allowed, a);
                             })
                             .render(window, app));
    return kui::into_any(std::move(control));
}

// A plain function because radio_choice() takes a function pointer, with no place for captures.
void pick_plot_wheel(PlotWheel wheel, kui::App& app) {
    update_settings(app, [&](AppSettings& s, auto& cx) { set_plot_wheel(s, cx, wheel); });
}

void pick_unit_set(UnitSet units, kui::App& app) {
    update_settings(app, [&](AppSettings& s, auto& cx) { set_unit_set(s, cx, units); });
}

// Draws the rows that choose between a few fixed values. UnitSystem has no case of its own and is
// the default here, so a new row sent to this function without a case would show the unit choice.
RowControl select_control(SettingRow row, kui::Window& window, kui::App& app) {
    const AppSettings settings = read_app_settings(app);
    switch (row) {
        case SettingRow::UpdateChannel:
            // Shows effective_update_channel() and not a field of `settings`, and writes with
            // set_update_channel() without going through update_settings().
            return {choice(
                        "update-channel", update_channels.texts(),
                        update_channels.label(effective_update_channel(app)),
                        [](kui::SharedString text, kui::App& a) {
                            if (auto channel = update_channels.value(text.str()))
                                set_update_channel(*channel, a);
                        },
                        window, app),
                    std::nullopt};
        case SettingRow::PlotWheel:
            return {radio_choice("plot-wheel", plot_wheels, settings.plot_wheel, &pick_plot_wheel,
                                 window, app),
                    std::nullopt};
        case SettingRow::AssistantAccess:
            return {assistant_access_switch(settings.assistant_access, window, app), std::nullopt};
        default:
            return {radio_choice("unit-system", unit_sets, settings.unit_set, &pick_unit_set,
                                 window, app),
                    std::nullopt};
    }
}

// ---- scripts and the workspace page ----

// The global set, written through the script settings store.
std::shared_ptr<const SettingValuesSource> global_settings_source() {
    // `values` takes a fresh snapshot at each call, so the editor sees changes made elsewhere, an
    // import for instance. `set_values` replaces the whole set instead of one entry, and an error
    // of the store goes back to the caller as text.
    return std::make_shared<const SettingValuesSource>(SettingValuesSource{
        .values = [](const kui::App& a) { return script_settings_snapshot(a); },
        .set_values = [](ScriptSettings values, kui::App& a) -> std::expected<void, std::string> {
            auto written = a.update(a.global<ScriptSettingsEntity>().entity,
                                    [&](ScriptSettingsStore& store, auto& cx) {
                                        return store.replace_values(std::move(values), cx);
                                    });
            if (!written)
                return std::unexpected(written.error());
            return {};
        }});
}

// The settings that library scripts read and no script setting defines, named so that the user
// can add them; nothing while every one is defined.
std::optional<kui::AnyElement> unset_library_settings_line(const kui::App& app) {
    const LibraryScripts scripts = current_library_scripts(app);
    // Without library scripts there is nothing to compare, so the line is left out.
    if (!scripts)
        return std::nullopt;
    // Kept in a local because `defined` below may refer into it.
    const ScriptSettingsSnapshot values = script_settings_snapshot(app);
    // Used when there is no snapshot: every setting the scripts read then counts as missing.
    static const ScriptSettings none;
    const ScriptSettings& defined = values ? *values : none;
    // Finding no first missing name ends the function before the full list is built, so the text
    // below is not begun without a name to put in it.
    if (!first_missing_script_setting(*scripts, defined))
        return std::nullopt;
    std::string text = "Library scripts also read: ";
    const std::vector<std::string> names = missing_script_settings(*scripts, defined);
    // The comma goes before every name but the first: names a and b end the text as "a, b".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    auto line = kui::div();
    line.text_size(kui::px(12))
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(line));
}

RowControl script_settings_control(kui::Window& window, kui::App& app) {
    auto list = kui::div();
    list.flex().flex_col().gap(kui::px(8));
    SettingValuesEditor editor("global-script-settings", global_settings_source());
    editor.empty_text = "No script settings yet. Add one below.";
    list.child(std::move(editor).render(window, app));
    list.child(kui::div()
                   .flex()
                   .flex_row()
                   .gap(kui::rems(0.5F))
                   .child(render_dialog_button(
                       {.id = "import-script-settings",
                        .label = "Import…",
                        .style = ButtonKind::secondary,
                        .on_click =
                            [](const kui::ClickEvent&, kui::Window& window, kui::App& a) {
                                // The window of the click is used, which hides the outer parameter
                                // of the same name; that one is a reference from the rendering
                                // call.
                                import_script_settings(window.handle(), a, notification_notices());
                            }}))
                   .child(render_dialog_button(
                       {.id = "export-script-settings",
                        .label = "Export…",
                        .style = ButtonKind::secondary,
                        .on_click = [](const kui::ClickEvent&, kui::Window& window, kui::App& a) {
                            export_script_settings(window.handle(), a, notification_notices());
                        }})));
    if (auto unset = unset_library_settings_line(app))
        list.child(std::move(*unset));
    return {kui::into_any(std::move(list)), std::nullopt};
}

// A switch of the page's: its element id, drawn at the flag's value, the click sets the flag.
RowControl page_switch(const char* id_text, bool on, std::function<void(bool, kui::App&)> set,
                       kui::Window& window, kui::App& app) {
    // `set` moves into the click handler, so whatever it captures lives as long as that handler
    // does; callers therefore capture the page weakly.
    const kui::ElementId id{kui::SharedString(id_text)};
    auto control = kui::div();
    control.id(id).child(kit::Switch(id)
                             .checked(on)
                             .on_click([set = std::move(set)](bool checked, kui::Window&,
                                                              kui::App& a) { set(checked, a); })
                             .render(window, app));
    return {kui::into_any(std::move(control)), std::nullopt};
}

// The patch names only show_sectors, so a click asks for no other change of the page. With the
// page gone, the update on the weak handle does nothing, and its result is dropped.
RowControl sectors_control(kui::Entity<TelemetryPage> page, kui::Window& window, kui::App& app) {
    return page_switch(
        "page-sectors", page.read(app).show_sectors,
        [weak = page.downgrade()](bool shown, kui::App& a) {
            (void)a.update(weak, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                // The page refuses nothing for a switch it owns; a refusal keeps it.
                (void)p.apply_settings_patch(records_patch{.show_sectors = shown}, true, cx);
            });
        },
        window, app);
}

// The page's own values for the settings its scripts read, over the global ones; a page that is
// gone reads as holding none and takes nothing.
std::shared_ptr<const SettingValuesSource> page_overrides_source(kui::Entity<TelemetryPage> page) {
    const auto target = std::make_shared<const PageScriptSettingsTarget>(page.downgrade());
    return std::make_shared<const SettingValuesSource>(SettingValuesSource{
        .values = [target](const kui::App& a) { return target->current(a); },
        .set_values = [target](ScriptSettings values,
                               kui::App& a) { return target->apply(std::move(values), a); }});
}

RowControl overrides_control(kui::Entity<TelemetryPage> page, kui::Window& window, kui::App& app) {
    // The page's id is part of the editor's id, which keeps the editors of two pages apart.
    SettingValuesEditor editor(fmt::format("page-script-settings-{}", page.id()),
                               page_overrides_source(page));
    editor.add_label = "Add override";
    editor.empty_text = "This page uses the global script settings.";
    // Read anew whenever the row is drawn, so the editor gets the global values as they stand
    // then.
    editor.global_values = script_settings_snapshot(app);
    return {std::move(editor).render(window, app), std::nullopt};
}

// Whether the page draws its event markers.
RowControl show_events_control(kui::Entity<TelemetryPage> page, kui::Window& window,
                               kui::App& app) {
    return page_switch(
        "page-show-events", page.read(app).events.show_markers,
        [weak = page.downgrade()](bool shown, kui::App& a) {
            (void)a.update(weak, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                // Without this test a click that changes nothing would still be recorded as a
                // layout change of the workspace.
                if (p.events.show_markers == shown)
                    return;
                p.events.show_markers = shown;
                p.record_layout_change(cx);  // saved with the workspace
            });
        },
        window, app);
}

// The page's controls live with the dialog, not with the frame: they are made when the section
// is first shown for this page, unless they were prepared for it, and kept while other pages are
// shown. That the dialog now holds them is told, so that it reaches the assistant.
PageEventsEntry& page_controls_of(SettingsView& view, const kui::Entity<TelemetryPage>& page,
                                  kui::Window& window, kui::App& app) {
    // True for the first page shown and whenever another page takes its place; otherwise the held
    // controls are returned, with any edit in progress.
    if (!view.page_controls || view.page_controls->page.id() != page.id()) {
        // The new controls are created before exchange() puts them in place and yields the old
        // ones for retirement. With none held before, that is null and retiring returns at once.
        // Controls that page_controls_cache also holds have a second owner, so they are left
        // whole.
        retire_page_events_entry(
            std::exchange(view.page_controls, create_page_events_entry(page, window, app)), app);
        // Told after the exchange, so the listener finds the new controls in the view, and only
        // when they changed, not at each rendering.
        if (const auto* listener = app.try_global<SettingsPageListener>();
            listener && listener->page_changed)
            listener->page_changed(view, window, app);
    }
    // The reference is good only while the view keeps these controls; a later call for another
    // page can end them.
    return *view.page_controls;
}

// The alternatives that decide which events the page marks, edited in place.
RowControl event_filters_control(SettingsView& view, kui::Entity<TelemetryPage> page,
                                 kui::Window& window, kui::App& app) {
    PageEventsEntry& entry = page_controls_of(view, page, window, app);
    auto column = kui::div();
    column.flex().flex_col().w_full().gap(kui::px(8)).child(entry.rules);
    // Set by keep_edited_rules() when the edited rules fail the check, and cleared by the next
    // ones that pass. Until then the page goes on with its last accepted rules.
    if (entry.refusal) {
        auto refusal = kui::div();
        refusal.text_color(design::design_color("danger"))
            .child(kui::text(kui::SharedString(*entry.refusal)));
        column.child(std::move(refusal));
    }
    return {kui::into_any(std::move(column)), std::nullopt};
}

}  // namespace

// Resolves an entity id to the live page by looking through the pages of the window's root view.
// No id, no root view or an id no longer listed there gives nullopt; for a listed page the
// downcast decides.
std::optional<kui::Entity<TelemetryPage>> workspace_telemetry_page(
    std::optional<kui::EntityId> page, kui::Window& window, kui::App& app) {
    if (!page)
        return std::nullopt;
    const auto root = root::root_of_window(window, app);
    if (!root)
        return std::nullopt;
    for (const root::PageEntry& entry : root->read(app).pages())
        if (entry.view.entity_id() == *page)
            return entry.view.downcast<TelemetryPage>();
    return std::nullopt;
}

std::optional<kui::Entity<TelemetryPage>> shown_telemetry_page(const SettingsView& view,
                                                               kui::Window& window, kui::App& app) {
    return workspace_telemetry_page(view.workspace_page, window, app);
}

// Serves two purposes: it hides rows that have nothing to act on, and it is the guard
// settings_row_control() relies on before it reads globals or the page. A row with a new need
// belongs in a case of its own here.
bool settings_row_shown(SettingRow row, const SettingsView& view, kui::Window& window,
                        kui::App& app) {
    switch (row) {
        case SettingRow::AssistantClaude:
        case SettingRow::AssistantChatGpt:
            return true;
        case SettingRow::ScriptSettings:
            return app.has_global<ScriptSettingsEntity>();
        case SettingRow::Account:
            return account_row_shown(app);
        case SettingRow::PageSectors:
        case SettingRow::PageScriptOverrides:
        case SettingRow::PageShowEvents:
        case SettingRow::PageEventFilters:
        case SettingRow::PageEventDetectors:
            // All five page rows depend on the same thing: the page chosen in the view still being
            // among the window's pages and a TelemetryPage.
            return shown_telemetry_page(view, window, app).has_value();
        default:
            return app.has_global<AppSettingsEntity>();
    }
}

std::optional<RowControl> settings_row_control(SettingRow row, const SettingsViewRef& view,
                                               kui::Window& window, kui::App& app) {
    // This early return is what allows the page cases below to dereference shown_telemetry_page()
    // without a test: the same lookup has just succeeded.
    if (!settings_row_shown(row, *view, window, app))
        return std::nullopt;
    switch (row) {
        case SettingRow::FontSize:
        case SettingRow::ColorVision:
            return appearance_control(row, window, app);
        case SettingRow::Version:
            return version_control(app);
        case SettingRow::Account:
            return account_control(app);
        case SettingRow::CarWidth:
        case SettingRow::GpsOffsetX:
        case SettingRow::GpsOffsetY:
            return vehicle_geometry_control(view, row, window, app);
        case SettingRow::ScriptSettings:
            return script_settings_control(window, app);
        case SettingRow::AssistantClaude:
            // Claude's mark keeps its own orange on every theme.
            return RowControl{
                assistant_setup_row_control(AssistantFamily::claude, app, kui::rgb(0xD97757)),
                std::nullopt};
        case SettingRow::AssistantChatGpt:
            return RowControl{assistant_setup_row_control(AssistantFamily::chatgpt, app),
                              std::nullopt};
        case SettingRow::PageSectors:
            return sectors_control(*shown_telemetry_page(*view, window, app), window, app);
        case SettingRow::PageScriptOverrides:
            return overrides_control(*shown_telemetry_page(*view, window, app), window, app);
        case SettingRow::PageShowEvents:
            return show_events_control(*shown_telemetry_page(*view, window, app), window, app);
        case SettingRow::PageEventFilters:
            return event_filters_control(*view, *shown_telemetry_page(*view, window, app), window,
                                         app);
        case SettingRow::PageEventDetectors: {
            // Looked up once and used for both the controls and the cards. page_controls_of()
            // gives the detector cards the same entry that holds the filter editor, so whichever
            // of the two rows is drawn first creates it if the view has none for this page.
            const auto page = *shown_telemetry_page(*view, window, app);
            return page_detectors_control(page_controls_of(*view, page, window, app), page, window,
                                          app);
        }
        // Leaves UpdateChannel, PlotWheel, AssistantAccess and UnitSystem, the rows
        // select_control() knows. A new SettingRow without a case above ends here too and would be
        // drawn as the unit system.
        default:
            return select_control(row, window, app);
    }
}

}  // namespace kelvanor::desk
