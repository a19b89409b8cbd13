// The Configure Channels dialog: opening it over a file, drawing its rows of channel and unit
// selects, and saving the choices in the background.

#include <fmt/format.h>

#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/files_panel/channel_mapping_columns.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/configure_channels_frame.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/standard_channel_name_width.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_checks.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

// What a channel's select shows while no channel is chosen, and in its search field.
constexpr const char* channel_placeholder = "Select a channel";
constexpr const char* channel_search = "Search channels";
constexpr const char* source_unit_placeholder = "Source Unit";

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using telemetry::ConcreteUnit;
using telemetry::LabeledChannel;

constexpr telemetry::TimeUnit time_units[] = {
    telemetry::TimeUnit::Microseconds, telemetry::TimeUnit::Milliseconds,
    telemetry::TimeUnit::Seconds, telemetry::TimeUnit::Minutes};
constexpr const char* time_unit_names[] = {"Microseconds", "Milliseconds", "Seconds", "Minutes"};

// The gap between a row's label, its select and the unit select beside it.
constexpr float row_gap_rems = 4.f / 7;
// The rows start where the header's title and the footer's button do, 24 px in at a rem of 14.
constexpr float page_inset_x_rems = 24.f / 14;
constexpr float page_inset_y_rems = 1.f;

const PredefinedChannelRow& row_of(LabeledChannel channel) {
    return predefined_channel_rows().at(static_cast<std::size_t>(channel));
}

// The entries a row's channel select lists: "None" first for an optional channel, then the
// options, with a current channel that is not among them listed before them.
std::vector<telemetry::ChannelName> channel_entries(const ConfigureChannelsDialog& dialog,
                                                    const PredefinedChannelRow& row) {
    std::vector<telemetry::ChannelName> entries =
        row.required ? dialog.required_options : dialog.all_options;
    auto it = dialog.choices.assignments.find(row.channel);
    if (it != dialog.choices.assignments.end())
        if (auto current = it->second.channel_name();
            current && std::find(entries.begin(), entries.end(), *current) == entries.end())
            entries.insert(entries.begin(), *current);
    return entries;
}

std::vector<kui::SharedString> entry_texts(const std::vector<telemetry::ChannelName>& entries,
                                           bool with_none) {
    std::vector<kui::SharedString> texts;
    if (with_none)
        texts.emplace_back(configure_channels_none_entry);
    for (const auto& entry : entries)
        texts.emplace_back(entry.name);
    return texts;
}

kui::Entity<kit::SelectState> make_select(std::vector<kui::SharedString> items,
                                          std::optional<std::size_t> selected, kui::Window& window,
                                          kui::App& app) {
    std::optional<kit::IndexPath> path;
    if (selected)
        path = kit::IndexPath{.section = 0, .row = *selected, .column = 0};
    return app.new_entity<kit::SelectState>([&](kui::Context<kit::SelectState>& cx) {
        return kit::SelectState::make(std::move(items), path, window, cx);
    });
}

std::optional<std::size_t> index_of(const std::vector<kui::SharedString>& items,
                                    const std::string& text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].view() == text)
            return i;
    return std::nullopt;
}

// A select's own room beside its text: the field's padding, its action inset and its icon.
float select_field_rems() {
    return design::design_geometry("input_padding") +
           design::design_geometry("field_action_inset") + design::design_geometry("icon_tile");
}

// The widest texts of the rows at the window's rem size: the labels, every text a channel select
// shows with its placeholder and the full label of every assigned channel, and the unit heading
// with every unit title when units are chosen.
ChannelMappingTexts widest_mapping_texts(const ConfigureChannelsDialog& dialog,
                                         const kui::Window& window, kui::App& app) {
    ChannelMappingTexts texts{.label = widest_standard_channel_name(window, app),
                              .field_rems = select_field_rems()};
    for (const auto& row : predefined_channel_rows()) {
        for (const auto& text : entry_texts(channel_entries(dialog, row), !row.required))
            texts.channel = widest_label_width(texts.channel, text.view(), window, app);
    }
    texts.channel = widest_label_width(texts.channel, channel_placeholder, window, app);
    texts.channel =
        widest_mapped_channel_label(texts.channel, dialog.choices.assignments, window, app);
    if (!dialog.choices.requires_source_units)
        return texts;
    float unit = widest_label_width(0.0F, source_unit_placeholder, window, app);
    for (const auto& row : predefined_channel_rows())
        for (ConcreteUnit choice : telemetry::allowed_units_for_kind(row.channel))
            unit = widest_label_width(unit, unit_select_title(choice), window, app);
    texts.unit = unit;
    return texts;
}

// The rows' columns at the window's rem size: those measured last while the size is the same,
// else measured again.
ChannelMappingColumns columns_at(const ConfigureChannelsDialog& dialog, const kui::Window& window,
                                 kui::App& app) {
    if (dialog.columns && dialog.columns->rem == window.rem_size())
        return *dialog.columns;
    return channel_mapping_columns(widest_mapping_texts(dialog, window, app), window.rem_size());
}

void build_selects(ConfigureChannelsDialog& dialog, kui::Window& window, kui::App& app) {
    for (const auto& row : predefined_channel_rows()) {
        const auto entries = entry_texts(channel_entries(dialog, row), !row.required);
        std::optional<std::size_t> selected;
        auto it = dialog.choices.assignments.find(row.channel);
        if (it != dialog.choices.assignments.end())
            if (auto name = it->second.channel_name())
                selected = index_of(entries, name->name);
        dialog.channel_selects.insert_or_assign(row.channel,
                                                make_select(entries, selected, window, app));
        if (!dialog.choices.requires_source_units)
            continue;
        std::vector<kui::SharedString> units;
        for (ConcreteUnit unit : telemetry::allowed_units_for_kind(row.channel))
            units.emplace_back(unit_select_title(unit));
        std::optional<std::size_t> unit_index;
        if (auto u = dialog.choices.source_units.find(row.channel);
            u != dialog.choices.source_units.end())
            unit_index = index_of(units, unit_select_title(u->second));
        dialog.unit_selects.insert_or_assign(row.channel,
                                             make_select(units, unit_index, window, app));
    }
    if (dialog.choices.requires_source_units) {
        std::vector<kui::SharedString> names(std::begin(time_unit_names),
                                             std::end(time_unit_names));
        std::optional<std::size_t> index;
        if (dialog.choices.time_unit)
            index = static_cast<std::size_t>(*dialog.choices.time_unit);
        dialog.time_select = make_select(names, index, window, app);
    }
    dialog.columns = columns_at(dialog, window, app);
}

void edited(ConfigureChannelsDialog& dialog, kui::Context<ConfigureChannelsDialog>& cx) {
    dialog.configured_file.reset();
    dialog.error.reset();
    cx.notify();
}

using DialogCx = kui::Context<ConfigureChannelsDialog>;
using ConfirmedTexts = std::vector<kui::SharedString>;
using ConfirmHandler =
    std::function<void(ConfigureChannelsDialog&, const ConfirmedTexts&, kui::Window&, DialogCx&)>;

// The dialog hears what a select confirms (a text, or none when cleared) for as long as it holds
// that select.
void listen_to(ConfigureChannelsDialog& dialog, const kui::Entity<kit::SelectState>& select,
               ConfirmHandler handler, kui::Window& window, DialogCx& cx) {
    dialog.select_confirmations.insert_or_assign(
        select.id(), cx.subscribe_in<kit::SelectEvent>(
                         select, window,
                         [handler = std::move(handler)](
                             ConfigureChannelsDialog& d, const kui::Entity<kit::SelectState>&,
                             const kit::SelectEvent& event, kui::Window& w,
                             DialogCx& c) { handler(d, event.values, w, c); }));
}

void select_source_unit(ConfigureChannelsDialog& d, LabeledChannel channel,
                        const ConfirmedTexts& values, DialogCx& cx) {
    std::optional<ConcreteUnit> unit;
    if (!values.empty())
        for (ConcreteUnit u : telemetry::allowed_units_for_kind(channel))
            if (unit_select_title(u) == values.front().view())
                unit = u;
    d.choices.select_source_unit(channel, unit);
    edited(d, cx);
}

void listen_to_unit(ConfigureChannelsDialog& dialog, LabeledChannel channel, kui::Window& window,
                    DialogCx& cx) {
    listen_to(
        dialog, dialog.unit_selects.at(channel),
        [channel](ConfigureChannelsDialog& d, const ConfirmedTexts& values, kui::Window&,
                  DialogCx& c) { select_source_unit(d, channel, values, c); },
        window, cx);
}

// The unit select follows the unit a channel choice settled on.
void replace_unit_select(ConfigureChannelsDialog& d, LabeledChannel channel, kui::Window& window,
                         DialogCx& cx) {
    auto unit = d.unit_selects.find(channel);
    if (unit == d.unit_selects.end())
        return;
    std::vector<kui::SharedString> units;
    for (ConcreteUnit u : telemetry::allowed_units_for_kind(channel))
        units.emplace_back(unit_select_title(u));
    std::optional<std::size_t> index;
    if (auto s = d.choices.source_units.find(channel); s != d.choices.source_units.end())
        index = index_of(units, unit_select_title(s->second));
    d.select_confirmations.erase(unit->second.id());
    unit->second = make_select(units, index, window, cx.app());
    listen_to_unit(d, channel, window, cx);
}

void select_channel(ConfigureChannelsDialog& d, LabeledChannel channel,
                    const ConfirmedTexts& values, kui::Window& window, DialogCx& cx) {
    std::optional<telemetry::ChannelName> choice;
    if (!values.empty() && values.front().view() != configure_channels_none_entry)
        for (const auto& entry : channel_entries(d, row_of(channel)))
            if (entry.name == values.front().view())
                choice = entry;
    d.choices.select_channel(channel, choice, *d.file);
    d.columns.reset();  // the channel column holds the assigned channels
    replace_unit_select(d, channel, window, cx);
    edited(d, cx);
}

void select_time_unit(ConfigureChannelsDialog& d, const ConfirmedTexts& values, DialogCx& cx) {
    std::optional<telemetry::TimeUnit> unit;
    for (std::size_t i = 0; !values.empty() && i < std::size(time_units); ++i)
        if (values.front().view() == time_unit_names[i])
            unit = time_units[i];
    d.choices.select_time_unit(unit);
    edited(d, cx);
}

// Once the dialog exists: it hears every select it was built with.
void listen_to_selects(ConfigureChannelsDialog& dialog, kui::Window& window, DialogCx& cx) {
    for (const auto& [channel, select] : dialog.channel_selects)
        listen_to(
            dialog, select,
            [channel](ConfigureChannelsDialog& d, const ConfirmedTexts& values, kui::Window& w,
                      DialogCx& c) { select_channel(d, channel, values, w, c); },
            window, cx);
    for (const auto& entry : dialog.unit_selects)
        listen_to_unit(dialog, entry.first, window, cx);
    if (dialog.time_select)
        listen_to(
            dialog, *dialog.time_select,
            [](ConfigureChannelsDialog& d, const ConfirmedTexts& values, kui::Window&,
               DialogCx& c) { select_time_unit(d, values, c); },
            window, cx);
}

kui::Div row_with_label(const char* label, const ChannelMappingColumns& columns) {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(row_gap_rems)).w_full();
    auto text = kui::div();
    design::apply_type_spec(std::move(text), design::TypeRole::L2);
    text.w(kui::px(columns.label)).flex_none().child(kui::text(label));
    row.child(std::move(text));
    return row;
}

kui::AnyElement unit_cell(kui::AnyElement unit, const ChannelMappingColumns& columns) {
    return settings_form::fixed_control_slot(columns.unit, std::move(unit));
}

// A row: its label, the select, and the unit select beside it when there is one.
kui::Div labelled_row(const char* label, kui::AnyElement select,
                      std::optional<kui::AnyElement> unit, const ChannelMappingColumns& columns) {
    auto row = row_with_label(label, columns);
    auto field = kui::div();
    field.flex_grow().min_w(kui::px(columns.channel)).child(std::move(select));
    row.child(std::move(field));
    if (unit)
        row.child(unit_cell(std::move(*unit), columns));
    return row;
}

kui::Div group(const char* title) {
    auto g = kui::div();
    g.flex().flex_col().gap(kui::rems(6.f / 14)).w_full();
    auto heading = kui::div();
    design::apply_type_spec(std::move(heading), design::TypeRole::H2);
    heading.child(kui::text(title));
    g.child(std::move(heading));
    return g;
}

// The opener's completion, taken out of the cell the kit's close shares: it runs at most once.
std::optional<ConfigureChannelsCompletion> take_completion(ConfigureChannelsDialog& dialog) {
    if (!dialog.completion || !*dialog.completion)
        return std::nullopt;
    auto completion = std::move(*dialog.completion);
    dialog.completion->reset();
    return completion;
}

// The opener hears of the saved file once the update that saved or closed the dialog has ended,
// so it runs with the dialog free to be read or changed.
void finish_saved(ConfigureChannelsDialog& dialog, kui::App& app) {
    auto completion = take_completion(dialog);
    if (!completion)
        return;
    app.defer([completion = std::move(*completion), file = *dialog.configured_file](kui::App& a) {
        completion(file, a);
    });
}

void close_dialog(kui::WindowHandle handle, kui::App& app) {
    (void)app.update_window(handle, [](kui::Window& window, kui::App& a) {
        kit::Root::update(window, a,
                          [](kit::Root& root, kui::Window& w, kui::Context<kit::Root>& cx) {
                              root.close_dialog(w, cx);
                          });
    });
}

void remember_choices(const ConfigureChannelsDialog& dialog, kui::App& app) {
    if (!app.try_global<LabeledChannelHistoryEntity>())
        return;
    std::vector<ChannelMapping> mappings;
    for (LabeledChannel channel : dialog.choices.edited_channels) {
        auto it = dialog.choices.assignments.find(channel);
        if (it == dialog.choices.assignments.end() || !it->second.channel_name())
            continue;
        ChannelMapping mapping{
            .label = channel, .channel_name = it->second.channel.name, .source_unit = {}};
        if (auto unit = dialog.choices.source_units.find(channel);
            unit != dialog.choices.source_units.end())
            mapping.source_unit = telemetry::unit_to_json(unit->second);
        mappings.push_back(std::move(mapping));
    }
    std::optional<PiTimeUnit> time_unit;
    if (dialog.choices.requires_source_units && dialog.choices.time_unit)
        time_unit = static_cast<PiTimeUnit>(*dialog.choices.time_unit);
    remember_channel_mappings(app, mappings, time_unit);
}

// The configured file replaces the outing's and its laps are detected again.
void install_on_outing(const kui::WeakEntity<LoadedOuting>& weak, telemetry::FileHandle file,
                       kui::App& app) {
    auto outing = weak.upgrade();
    if (!outing)
        return;
    app.update(*outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        // The file replaced may be the last handle on its data: freed off the UI thread.
        drop_in_background(std::exchange(state.telemetry, std::move(file)), app);
        cx.notify();
    });
    refresh_outing_laps(app, *outing);
    // The workspace keeps the outing's channel configuration: it is saved with this change.
    record_workspace_change(app);
}

// The window's dialogs and sheet as a save found them: a save applies only to the same stack,
// so it never closes a dialog opened on top of this one meanwhile.
struct RootStack {
    std::size_t dialogs = 0;
    std::optional<std::uint64_t> top;
    bool sheet = false;

    bool operator==(const RootStack&) const = default;
};

RootStack stack_of(const kit::Root& root) {
    return {
        .dialogs = root.dialog_count(), .top = root.top_dialog_id(), .sheet = root.sheet_open()};
}

std::optional<RootStack> root_stack(kui::WindowHandle handle, kui::App& app) {
    std::optional<RootStack> stack;
    (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
        stack = stack_of(kit::Root::read(window, a));
    });
    return stack;
}

// The outing still shows the file the save started from: loaded in the panel, not closing, and
// not a live session that still receives.
bool outing_unchanged(const kui::WeakEntity<LoadedOuting>& weak, const telemetry::FileHandle& file,
                      const kui::App& app) {
    auto outing = weak.upgrade();
    auto panel = files_panel(app);
    if (!outing || !panel)
        return false;
    const auto& outings = app.read(*panel).outings;
    if (std::ranges::none_of(outings, [&](const auto& o) { return o.id() == outing->id(); }))
        return false;
    const LoadedOuting& state = app.read(*outing);
    return !state.closing && state.telemetry == file &&
           (!state.live || state.live->controller.reception_stopped());
}

void saved(const kui::Entity<ConfigureChannelsDialog>& dialog,
           const telemetry::Configuration& configuration,
           std::expected<telemetry::TelemetryFile, telemetry::ConfigurationError> result,
           kui::WindowHandle window, const RootStack& stack, kui::App& app) {
    bool close = false;
    const bool same_stack = root_stack(window, app) == stack;
    app.update(dialog, [&](ConfigureChannelsDialog& d, kui::Context<ConfigureChannelsDialog>& cx) {
        d.saving = false;
        cx.notify();
        if (!same_stack)
            return;  // another dialog came or went meanwhile: the result is dropped unseen
        // Choices edited back to the saved ones, or a choice made again, still match.
        if (d.choices.configuration() != configuration) {
            d.error = configure_channels_changed_message;
            return;
        }
        if (!result) {
            d.error = result.error().message;
            return;
        }
        if (d.outing && !outing_unchanged(*d.outing, d.file, app)) {
            d.error = "The outing changed while saving. Reopen Configure Channels.";
            return;
        }
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*result));
        d.configured_file = file;
        remember_choices(d, app);
        if (d.outing)
            install_on_outing(*d.outing, file, app);
        close = true;
    });
    // A result the dialog did not take is freed off the UI thread.
    drop_in_background(std::move(result), app);
    if (!close)
        return;
    // Closed before the opener hears of the file, so a dialog it opens next stays open.
    close_dialog(window, app);
    app.update(dialog, [&](ConfigureChannelsDialog& d, kui::Context<ConfigureChannelsDialog>&) {
        finish_saved(d, app);
    });
}

// The end of a close without a save: the load hears of the configured file, or why it failed,
// while its window is open. A window closed meanwhile ends the load unheard, its result dropped.
void finish_configured(
    const kui::Entity<ConfigureChannelsDialog>& dialog, const telemetry::FileHandle& file,
    std::expected<telemetry::TelemetryFile, telemetry::ConfigurationError> result,
    kui::WindowHandle window, kui::App& app) {
    const bool window_open = app.find_window(window) != nullptr;
    std::optional<ConfigureChannelsCompletion> completion;
    app.update(dialog, [&](ConfigureChannelsDialog& d, kui::Context<ConfigureChannelsDialog>&) {
        completion = take_completion(d);
        if (completion && window_open && result)
            remember_choices(d, app);
    });
    if (!completion || !window_open)
        return drop_in_background(std::move(result), app);
    if (!result)
        return (*completion)(std::unexpected(fmt::format("Failed to import {}: {}",
                                                         file->display_name().value_or("data file"),
                                                         result.error().message)),
                             app);
    (*completion)(std::make_shared<const telemetry::TelemetryFile>(std::move(*result)), app);
}

// Closed without a save while a load waits on it: the file is loaded as the dialog shows its
// choices, configured off the UI thread; choices that do not configure it fail the load with
// the file's name and the reason.
void finish_closed(const kui::Entity<ConfigureChannelsDialog>& dialog, kui::WindowHandle window,
                   kui::App& app) {
    telemetry::Configuration configuration;
    telemetry::FileHandle file;
    bool waiting = false;
    app.update(dialog, [&](ConfigureChannelsDialog& d, kui::Context<ConfigureChannelsDialog>&) {
        if (d.configured_file) {
            finish_saved(d, app);
            return;
        }
        waiting = d.completion && *d.completion;
        configuration = d.choices.configuration();
        file = d.file;
    });
    if (!waiting)
        return;
    // The closed dialog is held until the load hears of the file: the opener may keep no handle
    // of its own. It is handed on, never let go off the UI thread.
    app.background().run([dialog, configuration, file, window, &app]() mutable {
        auto result = std::make_shared<
            std::expected<telemetry::TelemetryFile, telemetry::ConfigurationError>>(
            telemetry::apply_configuration(configuration, *file));
        app.foreground().post([dialog = std::move(dialog), file, result, window, &app] {
            finish_configured(dialog, file, std::move(*result), window, app);
        });
    });
}

}  // namespace

kui::AnyElement ConfigureChannelsDialog::render(kui::Window& window,
                                                kui::Context<ConfigureChannelsDialog>& cx) {
    kui::App& app = cx.app();
    columns = columns_at(*this, window, app);
    auto page = kui::div();
    page.id("configure-channels-page")
        .flex()
        .flex_col()
        .gap(kui::rems(12.f / 14))
        .w_full()
        .px(kui::rems(page_inset_x_rems))
        .py(kui::rems(page_inset_y_rems))
        .text_color(design::design_color("foreground"));
    if (error) {
        auto box = kui::div();
        box.border(kui::px(1))
            .border_color(kit::Theme::global(app).colors.values[kit::theme_entry::border])
            .px(kui::rems(12.f / 14))
            .py(kui::rems(8.f / 14))
            .child(kui::text(kui::SharedString(*error)));
        page.child(std::move(box));
    }
    if (choices.requires_source_units && time_select) {
        auto time = group("Time");
        // The time column's unit is chosen as the channels' units are, in a select as wide.
        time.child(row_with_label("Source unit", *columns)
                       .child(unit_cell(kit::SelectElement{.state = *time_select,
                                                           .id = "configure-time-unit",
                                                           .placeholder = kui::SharedString(
                                                               source_unit_placeholder)}
                                            .render(window, app),
                                        *columns)));
        page.child(std::move(time));
    }
    auto required = group("Required channels");
    auto optional = group("Optional channels");
    for (const auto& row : predefined_channel_rows()) {
        auto select = kit::SelectElement{.state = channel_selects.at(row.channel),
                                         .id = kui::ElementId(kui::SharedString(
                                             std::string("configure-channel-") + row.slug)),
                                         .placeholder = kui::SharedString(channel_placeholder),
                                         .search_placeholder = kui::SharedString(channel_search)}
                          .render(window, app);
        std::optional<kui::AnyElement> unit;
        if (choices.requires_source_units) {
            if (choices.assigned(row.channel))
                unit = kit::SelectElement{.state = unit_selects.at(row.channel),
                                          .id = kui::ElementId(kui::SharedString(
                                              std::string("configure-channel-unit-") + row.slug)),
                                          .placeholder = kui::SharedString(source_unit_placeholder)}
                           .render(window, app);
            else
                unit = kui::into_any(kui::div());
        }
        (row.required ? required : optional)
            .child(labelled_row(row.label, std::move(select), std::move(unit), *columns));
    }
    page.child(std::move(required)).child(std::move(optional));
    auto dialog = kui::div();
    dialog.id("configure-channels").w_full().child(std::move(page));
    return kui::into_any(std::move(dialog));
}

namespace {

// What the kit's dialog does with the keys and its own close: Enter saves, Escape and the close
// tile finish the dialog as it stands. The frame draws the title and the Save button.
DialogForm dialog_form(const kui::Entity<ConfigureChannelsDialog>& dialog) {
    DialogForm form;
    form.close_button = false;
    form.flush = true;
    form.children.push_back(kui::into_any(kui::to_any_view(dialog)));
    form.confirm_id = "configure-channels-save";
    form.on_confirm([dialog](const kui::ClickEvent&, kui::Window& win, kui::App& app) {
        save_channel_configuration(dialog, win, app);
        return false;  // the dialog closes when the save has finished
    });
    // Closed by the user: a load waiting on it goes on with the choices shown.
    form.buttons.close =
        std::make_shared<const DialogCloseCallback>([dialog](kui::Window& window, kui::App& app) {
            finish_closed(dialog, window.handle(), app);
        });
    return form;
}

ConfigureChannelsFrame dialog_frame(const kui::Entity<ConfigureChannelsDialog>& dialog,
                                    kui::Window& window, kui::App& app) {
    const ConfigureChannelsDialog& d = app.read(dialog);
    return {.file_name = d.file->display_name(),
            .time_unit_row = d.choices.requires_source_units && d.time_select.has_value(),
            .width_px = columns_at(d, window, app).total,
            .save = DialogButton{.id = "configure-channels-save",
                                 .label = d.saving ? "Saving\u2026" : "Save",
                                 .style = ButtonKind::primary,
                                 .disabled = d.saving || !d.choices.complete(),
                                 .on_click =
                                     [dialog](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                         save_channel_configuration(dialog, w, a);
                                     }},
            .on_close = [dialog](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                kit::close_top_dialog(w, a);
                finish_closed(dialog, w.handle(), a);
            }};
}

}  // namespace

kui::Entity<ConfigureChannelsDialog> open_configure_channels(
    telemetry::FileHandle file, std::optional<kui::Entity<LoadedOuting>> outing,
    bool apply_remembered, std::optional<ConfigureChannelsCompletion> completion,
    kui::Window& window, kui::App& app) {
    ChannelChoices choices = initial_channel_choices(*file, apply_remembered, app);
    return open_configure_channels(std::move(file), std::move(outing), std::move(choices),
                                   std::move(completion), window, app);
}

kui::Entity<ConfigureChannelsDialog> open_configure_channels(
    telemetry::FileHandle file, std::optional<kui::Entity<LoadedOuting>> outing,
    ChannelChoices choices, std::optional<ConfigureChannelsCompletion> completion,
    kui::Window& window, kui::App& app) {
    ConfigureChannelsDialog state;
    // The required roles read floating-point values only: other channels are not offered there.
    for (telemetry::RecordedChannelOption& option : telemetry::recorded_channel_options(*file)) {
        if (option.required_role)
            state.required_options.push_back(option.name);
        state.all_options.push_back(std::move(option.name));
    }
    state.choices = std::move(choices);
    state.file = std::move(file);
    if (outing)
        state.outing = outing->downgrade();
    state.completion =
        std::make_shared<std::optional<ConfigureChannelsCompletion>>(std::move(completion));
    build_selects(state, window, app);
    auto dialog =
        app.new_entity<ConfigureChannelsDialog>([&](kui::Context<ConfigureChannelsDialog>& cx) {
            // A closed dialog may hold the last handles on a file's data.
            release_caches_in_background(cx, [](ConfigureChannelsDialog& d) {
                return std::pair(std::exchange(d.file, {}),
                                 std::exchange(d.configured_file, std::nullopt));
            });
            listen_to_selects(state, window, cx);
            return std::move(state);
        });
    kit::Root::update(
        window, app, [dialog](kit::Root& root, kui::Window& w, kui::Context<kit::Root>& cx) {
            root.open_dialog(
                [dialog](kit::Dialog kit_dialog, kui::Window& win, kui::App& a) {
                    return frame_configure_channels(
                        apply_dialog_form(dialog_form(dialog), std::move(kit_dialog), win),
                        dialog_frame(dialog, win, a), win, a);
                },
                w, cx);
        });
    return dialog;
}

void save_channel_configuration(const kui::Entity<ConfigureChannelsDialog>& dialog,
                                kui::Window& window, kui::App& app) {
    telemetry::Configuration configuration;
    telemetry::FileHandle file;
    bool start = false;
    app.update(dialog, [&](ConfigureChannelsDialog& d, kui::Context<ConfigureChannelsDialog>& cx) {
        if (d.saving || !d.choices.complete())
            return;
        start = true;
        d.saving = true;
        d.error.reset();
        configuration = d.choices.configuration();
        file = d.file;
        cx.notify();
    });
    if (!start)
        return;
    const kui::WindowHandle handle = window.handle();
    const RootStack stack = stack_of(kit::Root::read(window, app));
    app.background().run([dialog = dialog.downgrade(), configuration, file, handle, stack, &app] {
        auto result = std::make_shared<
            std::expected<telemetry::TelemetryFile, telemetry::ConfigurationError>>(
            telemetry::apply_configuration(configuration, *file));
        app.foreground().post([dialog, configuration, result, handle, stack, &app] {
            if (auto strong = dialog.upgrade())
                saved(*strong, configuration, std::move(*result), handle, stack, app);
        });
    });
    app.refresh_windows();
}

}  // namespace kelvanor::desk
