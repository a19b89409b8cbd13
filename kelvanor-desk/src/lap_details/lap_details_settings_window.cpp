// The lap details settings, drawn top-down from the saved preferences each frame: the metric
// tabs with their actions, then the selected metric's form.

#include "kelvanor-desk/lap_details/lap_details_settings_window.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"
#include "kelvanor-desk/components/window_chrome/secondary_window_options.hpp"
#include "kelvanor-desk/components/window_chrome/window_brand.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/lap_details/lap_details_edits.hpp"
#include "kelvanor-desk/lap_details/lap_details_metric.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
namespace wr = application::records::widgets;
using View = LapDetailsSettingsWindow;
using Weak = kui::WeakEntity<View>;
using Edit = std::function<EditedLapDetails(const SavedLapDetailsPreferences&)>;

using settings_form::no_coloring_text;
// Stated in pixels but divided by design_px_per_rem where it is used, so the gap between the table
// copy and the settings follows the rem size. The name width below is passed on as plain pixels.
constexpr float settings_editor_gap_px = 24;
constexpr float name_input_width_px = 200;

using Preferences = LapDetailsPreferencesHandle;

// Runs one edit on the preferences of the settings' table, which carries them on to the
// files panel's table.
void edit_preferences(const Preferences& preferences, kui::App& app, const Edit& edit) {
    // An edit that returns nothing leaves the preferences as they are and redraws no window. The
    // edit runs before this function returns, which is why callers may pass lambdas that capture
    // their locals by reference.
    if (EditedLapDetails edited = edit(*preferences.read(app))) {
        // The result goes into a new shared object instead of being written over the old one, so a
        // caller still holding the earlier preferences keeps reading consistent data.
        replace_lap_details_preferences(
            app, preferences, std::make_shared<const SavedLapDetailsPreferences>(*edited));
        // All windows are refreshed, since the edit shows both in the settings window and in the
        // files panel's table outside it.
        app.refresh_windows();
    }
}

// The files panel's table takes the settings' preferences whenever the two differ as saved;
// the exchange runs this way only.
void carry_to_files_panel_table(const Preferences& preferences, kui::App& app) {
    // There is nothing to carry when no global preferences exist, or when the handle passed in is
    // itself the global one, which would only be copied onto itself.
    const auto global = lap_details_preferences_entity(app);
    if (!global || *global == preferences)
        return;
    using Saved = application::Record<SavedLapDetailsPreferences>;
    // Only the pointer is copied: after the replacement both handles refer to the same read-only
    // preferences, until the next edit puts a new object in one of them.
    const SharedLapDetailsPreferences copy = preferences.read(app);
    // Comparing the written records means a notification that changed nothing in the saved form
    // does not replace the other table's preferences.
    if (Saved::write(*copy) != Saved::write(*global->read(app)))
        replace_lap_details_preferences(app, *global, copy);
}

// Built from the channel record's id and not from the metric's position, so removing an earlier
// metric does not hand its fields' element ids to the one that moves into its place.
std::string metric_prefix(const wr::PersistedLapDetailsMetric& metric) {
    return "lap-details-metric-" + metric.channel.id.to_string();
}

// Offers lower, higher or no coloring. The choice field deals in texts, so the handler turns the
// chosen title back into a direction; it captures the metric's id, because the metric reference
// belongs to preferences that the next edit replaces.
kui::AnyElement better_select(const wr::PersistedLapDetailsMetric& metric,
                              const Preferences& preferences, kui::Window& window, kui::App& app) {
    const kui::SharedString lower(std::string(select_title(wr::PerformanceDirection::lower)));
    const kui::SharedString higher(std::string(select_title(wr::PerformanceDirection::higher)));
    // A metric without a preferred direction shows the no-coloring text, which is also the first
    // choice in the list.
    kui::SharedString shown(no_coloring_text);
    if (metric.better)
        shown = *metric.better == wr::PerformanceDirection::lower ? lower : higher;
    return ChoiceField{
        .choices = {kui::SharedString(no_coloring_text), lower, higher},
        .id = kui::ElementId(
            kui::SharedString("lap-details-better-" + metric.channel.id.to_string())),
        .value = shown,
        .on_change =
            [id = metric.channel.id, preferences, higher, lower](kui::SharedString text,
                                                                 kui::App& a) {
                // Stays empty unless the text equals one of the two titles, so picking the
                // no-coloring choice clears the saved direction.
                std::optional<wr::PerformanceDirection> better;
                if (text == higher)
                    better = wr::PerformanceDirection::higher;
                else if (text == lower)
                    better = wr::PerformanceDirection::lower;
                edit_preferences(preferences, a, [&](const auto& saved) {
                    return with_lap_details_metric_better(saved, id, better);
                });
            },
        .placeholder = kui::SharedString(no_coloring_text),
    }
        .render(window, app);
}

// Every built-in (the current value among them) and the library's aggregation scripts, with the
// metric's own script at the end when the library no longer has it.
kui::AnyElement aggregation_select(const wr::PersistedLapDetailsMetric& metric,
                                   const Preferences& preferences, kui::Window& window,
                                   kui::App& app) {
    // The current value is passed in so that it is among the choices; the shown value is then
    // looked up in this same list.
    const std::vector<AggregationValue> offered =
        aggregation_choices(true, aggregation_value_of(metric.aggregation), app);
    return AggregationSelect{
        .sections = aggregation_choice_sections(offered),
        .value = offered_value_of(metric.aggregation, offered),
        .id = kui::ElementId(
            kui::SharedString("lap-details-aggregation-" + metric.channel.id.to_string())),
        .on_change =
            [id = metric.channel.id, preferences](const AggregationValue& value, kui::App& a) {
                // Converted once, before the edit, from the select's value to the form in which
                // preferences store an aggregation.
                const auto chosen = saved_aggregation_of(value);
                edit_preferences(preferences, a, [&](const auto& saved) {
                    return with_lap_details_metric_aggregation(saved, id, chosen);
                });
            },
    }
        .render(window, app);
}

// An argument edited in the aggregation's block: the metric's script with that argument changed,
// as a new choice of the aggregation select would apply it.
ScriptArgumentChange argument_change(const application::Uuid& id, const Preferences& preferences) {
    // The id and the preferences handle are captured by value, as the returned function is called
    // after this one has ended. The metric and its script are looked up anew in the current
    // preferences on each call, not remembered from when the block was drawn.
    return [id, preferences](const ScriptArgumentEdit& edit, kui::App& a) {
        edit_preferences(
            preferences, a, [&](const SavedLapDetailsPreferences& saved) -> EditedLapDetails {
                const auto index = lap_details_metric_index(saved, id);
                // A metric removed in the meantime has no index; returning nothing makes
                // edit_preferences leave everything unchanged.
                if (!index)
                    return std::nullopt;
                // This yields a pointer to the shared script held in the variant, hence the double
                // dereference below: once for the variant's alternative, once for the script it
                // shares.
                const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                    &saved.metrics[*index].aggregation.value);
                if (script == nullptr)
                    return std::nullopt;  // a built-in takes no arguments
                // The script is shared and read-only, so the edit produces a changed copy, and
                // other holders of the same script keep their arguments.
                const auto edited =
                    std::make_shared<const telemetry::scripting::ScriptedAggregation>(
                        edit(**script));
                return with_lap_details_metric_aggregation(
                    saved, id, saved_aggregation_of(AggregationValue{edited}));
            });
    };
}

// The select, then the arguments of a library script that declares some.
kui::AnyElement aggregation_field(const wr::PersistedLapDetailsMetric& metric,
                                  const Preferences& preferences, kui::Window& window,
                                  kui::App& app) {
    // Stacks the select and the argument block in one column, so that the form can place both as a
    // single aggregation field.
    auto field = kui::div();
    field.flex()
        .flex_col()
        .gap(kui::px(4))
        .child(aggregation_select(metric, preferences, window, app));
    // An empty result means there are no arguments to show, and the column then holds the select
    // alone.
    if (auto arguments = aggregation_argument_block(
            metric.aggregation, metric.channel.channel,
            "lap-details-aggregation-args-" + metric.channel.id.to_string(),
            argument_change(metric.channel.id, preferences), window, app))
        field.child(std::move(*arguments));
    return kui::into_any(std::move(field));
}

// An edit of the metric's channel record (its channel, unit, smoothing, arguments); a metric
// that has gone changes nothing.
ChannelRecordEditor channel_edit(const application::Uuid& id, const Preferences& preferences) {
    // The metric is found by its id inside the edit, when a field changes, so the setters stay
    // correct after metrics before it have been removed.
    return [id, preferences](const ChannelRecordEdit& change, kui::App& a) {
        edit_preferences(preferences, a, [&](const SavedLapDetailsPreferences& saved) {
            return with_lap_details_metric_trace(saved, id, change);
        });
    };
}

// Builds one metric's form. Its values are taken from the saved metric at each render, except the
// column name: that is an input entity owned by the view, passed in so that its text and editing
// state outlast the frame. The quantity is empty when the metric has no channel or the files panel
// is gone.
kui::AnyElement metric_form(const wr::PersistedLapDetailsMetric& metric,
                            const Preferences& preferences,
                            std::optional<telemetry::CanonicalUnit> quantity,
                            const kui::Entity<kit::InputState>& name, kui::Window& window,
                            kui::App& app) {
    settings_form::MetricColumnFields fields{
        .channel = channel_settings_row(
            metric_prefix(metric), metric.channel, quantity,
            record_setters(channel_edit(metric.channel.id, preferences)), window, app),
        .extra_rows = {},
        .column_name =
            kui::into_any(kit::Input(name).min_w(kui::px(name_input_width_px)).render(window, app)),
        .aggregation_label = "Aggregation",
        .aggregation = aggregation_field(metric, preferences, window, app),
        .better = better_select(metric, preferences, window, app),
    };
    return settings_form::metric_column_fields(settings_form::Section(), std::move(fields))
        .render();
}

// The metric's label as its column is headed; without a files panel, the label without a unit.
std::string metric_list_label(const kui::App& app, const wr::PersistedLapDetailsMetric& metric) {
    // The panel is looked up at each call, so a label follows the panel's current state.
    const auto panel = files_panel(app);
    return panel ? metric_label(app, panel->read(app), metric) : metric_column_label(metric);
}

// One tab per metric, named as its column is headed; "Add metric" appends one, a tab's remove
// tile takes its own metric.
TabList metric_tabs(const std::vector<wr::PersistedLapDetailsMetric>& metrics,
                    std::optional<std::size_t> selection, const Weak& weak, const kui::App& app) {
    // Labels keep the order of the metrics, so the index the tab list hands to its callbacks is
    // also the index into the metrics. The callbacks hold the view weakly, and the result of an
    // update on a view that has gone is ignored.
    std::vector<kui::SharedString> labels;
    for (const auto& metric : metrics)
        labels.emplace_back(metric_list_label(app, metric));
    return TabList("lap-details-metrics", std::move(labels), selection)
        .on_select([weak](std::size_t index, kui::Window&, kui::App& a) {
            (void)a.update(weak, [index](View& view, auto& cx) { view.select_metric(index, cx); });
        })
        .on_add("Add metric",
                [weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                    (void)a.update(weak, [](View& view, auto& cx) { view.add_metric(cx); });
                })
        .on_remove("Remove metric", [weak](std::size_t index, kui::Window&, kui::App& a) {
            (void)a.update(weak, [index](View& view, auto& cx) { view.remove_metric(index, cx); });
        });
}

}  // namespace

// Builds the view in steps: the entity first, then its handles, then the observer, which needs the
// entity's weak handle and is stored back in the view last. The weak capture avoids a cycle in
// which the view owns a subscription that owns the view.
kui::Entity<View> View::create(kui::WeakEntity<FilesPanel> files_panel,
                               const kui::Entity<LapDetailsTable>& table, kui::App& app) {
    // The table must already have preferences, as they are dereferenced here. The settings use the
    // same handle, so an edit in the form reaches the copy of the table without being carried
    // over.
    const Preferences preferences = *table.read(app).preferences;
    auto view = app.new_entity_with(View{});
    app.update(view, [&](View& v, kui::Context<View>&) {
        v.files_panel_ = std::move(files_panel);
        // Held weakly: the window's content owns the table, and the settings only send it scroll
        // requests.
        v.table_ = table.downgrade();
        v.preferences_ = preferences;
    });
    // Every change of the table's preferences (an edit here, a sort in the table) redraws the
    // settings and reaches the files panel's table.
    auto changes =
        app.observe(preferences, [weak = view.downgrade()](const auto& changed, kui::App& a) {
            (void)a.update(weak, [](View&, kui::Context<View>& cx) { cx.notify(); });
            // Runs whether or not the view could be updated, because it depends only on the
            // preferences and the app.
            carry_to_files_panel_table(changed, a);
        });
    app.update(view,
               [&](View& v, kui::Context<View>&) { v.preferences_changes_ = std::move(changes); });
    return view;
}

// The pointer leads into name_inputs_ and is valid only until that vector next changes, so a
// caller must not keep it across sync_name_inputs.
const View::NameInput* View::name_input(const application::Uuid& metric) const {
    const auto found = std::ranges::find(name_inputs_, metric, &NameInput::metric);
    return found == name_inputs_.end() ? nullptr : &*found;
}

// Matches the inputs to the metrics by id. With inputs for A and B and metrics now B and C, A's
// input is dropped, B's is kept with the text being typed, and C gets a new one. It must run
// before the forms are built, since each form takes its input from here.
void View::sync_name_inputs(kui::Window& window, kui::App& app) {
    // Holding the shared pointer keeps the metrics alive while the loop below changes the app by
    // creating entities and subscriptions.
    const SharedLapDetailsPreferences held = preferences_->read(app);
    const auto& metrics = held->metrics;
    // Inside this lambda, held is the name input under test and hides the preferences of the same
    // name above.
    std::erase_if(name_inputs_, [&](const NameInput& held) {
        return std::ranges::none_of(
            metrics, [&](const auto& metric) { return metric.channel.id == held.metric; });
    });
    for (const auto& metric : metrics) {
        if (name_input(metric.channel.id))
            continue;
        // The saved name, or empty text for a metric without one, only seeds the input. From then
        // on text flows from the input to the preferences and is not written back, so a redraw
        // does not disturb typing.
        auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
            return kit::InputState::make(window, cx).default_value(metric.name.value_or(""));
        });
        // The handler keeps the id and a copy of the preferences handle, not the loop's metric,
        // which belongs to a snapshot that later edits replace.
        auto changes = app.subscribe<kit::InputEvent>(
            input, [id = metric.channel.id, preferences = *preferences_](
                       const kui::Entity<kit::InputState>& from, const kit::InputEvent& event,
                       kui::App& a) {
                // The input reports other kinds of events too; only a change of its text is saved.
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                const std::string text = from.read(a).text();
                edit_preferences(preferences, a, [&](const auto& saved) {
                    return with_lap_details_metric_name(saved, id, text);
                });
            });
        // The input and its subscription are stored in one entry, so erasing a metric's entry lets
        // go of both together.
        name_inputs_.push_back({.metric = metric.channel.id,
                                .input = std::move(input),
                                .changes = std::move(changes)});
    }
}

// Asks the table copy to scroll to the selected metric, but only when the selection or that
// metric's saved content differs from the last report. A plain redraw therefore leaves the table
// where the user scrolled it, while choosing another tab or editing the metric brings its column
// back into view.
void View::report_selected_metric(std::size_t selection,
                                  const wr::PersistedLapDetailsMetric& metric, kui::App& app) {
    // The position is paired with the metric's written record, so a different metric that moves
    // into the same position after a removal also counts as a change.
    std::pair<std::size_t, std::string> reported{
        selection, application::Record<wr::PersistedLapDetailsMetric>::write(metric).dump()};
    if (reported_metric_ == reported)
        return;
    // Remembered before the table is notified, so a render that follows from the notification
    // finds the same pair and requests nothing.
    reported_metric_ = std::move(reported);
    (void)app.update(table_, [selection](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
        t.request_metric_scroll(selection);
        cx.notify();
    });  // a table gone with its window wants no column shown
}

// Replaces the preferences directly instead of going through edit_preferences, because adding
// always yields a result and the new size is needed to select the added metric.
void View::add_metric(kui::Context<View>& cx) {
    auto edited = std::make_shared<const SavedLapDetailsPreferences>(
        with_lap_details_metric_added(*preferences_->read(cx.app())));
    // Must come before the move below, which empties the pointer. With two metrics before, the
    // list now holds three and the selection becomes 2, the new last one.
    selected_ = edited->metrics.size() - 1;
    replace_lap_details_preferences(cx.app(), *preferences_, std::move(edited));
    cx.notify();
    cx.app().refresh_windows();
}

void View::remove_metric(std::size_t index, kui::Context<View>& cx) {
    edit_preferences(*preferences_, cx.app(), [&](const SavedLapDetailsPreferences& saved) {
        return with_lap_details_metric_removed(saved, index);
    });
    // Keeps the selection on the same metric when an earlier one goes: with 3 selected, removing 1
    // gives 2. Removing the selected metric itself selects the one before it, and a selection of 0
    // stays at 0, so the unsigned index cannot wrap.
    if (selected_ >= index && selected_ > 0)
        --selected_;
    cx.notify();
}

// The selection belongs to the view and is not saved, so choosing a tab redraws the settings
// without touching the preferences. The index is stored as given, and render limits it to the
// metrics there are.
void View::select_metric(std::size_t index, kui::Context<View>& cx) {
    selected_ = index;
    cx.notify();
}

// The order matters: the name inputs are matched to the metrics first, then the selection is
// limited to the list and reported to the table, and only then are the forms built from those
// inputs and placed under the tabs.
kui::AnyElement View::render(kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    sync_name_inputs(window, app);
    // The local shared pointer keeps this snapshot alive for the whole render, as saved and the
    // metric references below point into it while the app is being changed.
    const SharedLapDetailsPreferences held = preferences_->read(app);
    const SavedLapDetailsPreferences& saved = *held;
    // Stays empty without metrics, and otherwise never points past the end: with selected_ at 4
    // and three metrics it becomes 2. selected_ itself is left alone.
    std::optional<std::size_t> selection;
    if (!saved.metrics.empty())
        selection = std::min(selected_, saved.metrics.size() - 1);

    if (selection)
        report_selected_metric(*selection, saved.metrics[*selection], app);
    // Ends up with at most one section, that of the selected metric.
    std::vector<settings_form::Section> detail;
    // Every metric's form is built, so that the fields of the hidden ones keep their state (text
    // being typed among it) until their metric is shown again; only the selected one is shown.
    for (std::size_t i = 0; i < saved.metrics.size(); ++i) {
        const auto& metric = saved.metrics[i];
        const NameInput* name = name_input(metric.channel.id);
        if (name == nullptr)
            continue;
        // Left empty unless the files panel still exists and the metric has a channel, as both are
        // needed to look the quantity up.
        std::optional<telemetry::CanonicalUnit> quantity;
        if (auto panel = files_panel_.upgrade(); panel && metric.channel.channel)
            quantity = lap_details_channel_quantity(app, app.read(*panel), *metric.channel.channel);
        auto form = metric_form(metric, *preferences_, quantity, name->input, window, app);
        // Compares an index with an optional, and an empty optional equals no index.
        if (i == selection)
            detail.push_back(settings_form::Section().child(std::move(form)));
    }
    auto editor = kui::div();
    editor.id("lap-details-settings-editor")
        .flex()
        .flex_col()
        .w_full()
        .child(
            settings_form::Section()
                .child(tab_list_page(metric_tabs(saved.metrics, selection, cx.weak_entity(), app),
                                     std::move(detail), window, app))
                .render());
    return kui::into_any(std::move(editor));
}

namespace {

// The content of the settings window: the headerless copy of the table over the settings.
struct LapDetailsWindowContent {
    // These are the strong handles that tie the table copy and the settings to the window's
    // content; the settings and the close handler refer to the table only weakly.
    kui::Entity<LapDetailsTable> table;
    kui::Entity<View> settings;

    kui::AnyElement render(kui::Window& window, kui::Context<LapDetailsWindowContent>& cx) {
        // The copy keeps its height however tall the settings grow: they scroll below it.
        auto copy = kui::div();
        copy.flex_shrink_0().child(kui::into_any(kui::to_any_view(table)));
        // The zero minimum height lets this flex item become smaller than its content. Without it
        // the body would grow with the settings instead of scrolling them.
        auto body = kui::div();
        body.id("lap-details-window-body")
            .flex()
            .flex_col()
            .flex_grow()
            .min_h(kui::px(0))
            .overflow_y_scroll()
            .p(kui::rems(design::design_geometry("dialog_padding")))
            .gap(kui::rems(settings_editor_gap_px / design::design_px_per_rem))
            .child(std::move(copy))
            .child(kui::into_any(kui::to_any_view(settings)));
        auto view = kui::div();
        view.relative_position()
            .size_full()
            .flex()
            .flex_col()
            .bg(design::design_color("app"))
            .text_color(design::design_color("foreground"))
            .child(secondary_title_bar(window, cx.app()))
            .child(std::move(body));
        // Added after the title bar and the body, so that the layers come later in child order and
        // lie over both.
        kit::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

auto log() {
    return telemetry::module_logger("kelvanor_desk::lap_details");
}

// The open settings window, while there is one.
struct LapDetailsWindowGlobal {
    // An empty value means the same as no global at all: no settings window is open. Closing the
    // window resets it to empty.
    std::optional<kui::WindowHandle> window;
};

}  // namespace

kui::WindowOptions lap_details_window_options(float font_size_px,
                                              const std::optional<kui::Bounds>& primary_display) {
    return secondary_window_options(lap_details_title, lap_details_window_size,
                                    lap_details_window_minimum_size, font_size_px, primary_display);
}

// The global does not exist until a window has first been opened, hence the lookup that may return
// null.
std::optional<kui::WindowHandle> lap_details_window(const kui::App& app) {
    const auto* open = app.try_global<LapDetailsWindowGlobal>();
    return open ? open->window : std::nullopt;
}

// Returns the handle of the open window or of a new one, and nothing when opening fails. A
// recorded handle whose window can no longer be updated does not end the call: it goes on to open
// a new window. When a window is reused, scroll_x_px has no effect.
std::optional<kui::WindowHandle> open_lap_details_window(kui::WeakEntity<FilesPanel> files_panel,
                                                         float scroll_x_px, kui::App& app) {
    // One settings window: asked again, the open one is drawn afresh.
    if (const auto open = lap_details_window(app))
        if (app.update_window(*open, [](kui::Window& w, kui::App&) { w.refresh(); }))
            return open;
    const auto primary = app.primary_display();
    // Without a primary display the options are computed from the font size alone, with no bounds
    // to go by.
    const kui::WindowOptions options = lap_details_window_options(
        kit::Theme::global(app).font_size, primary ? std::optional(primary->bounds) : std::nullopt);
    // Declared outside the callback that fills it, because the close handler set up after opening
    // needs the same table.
    std::optional<kui::Entity<LapDetailsTable>> table;
    auto opened = app.open_window(options, [&](kui::Window& window, kui::App& a) {
        // The copy starts from the files panel's preferences and has its own from then on.
        table =
            make_lap_details_table(files_panel, true, scroll_x_px, a, lap_details_preferences(a));
        // The copy opens scrolled as the table it was opened from, not at the metric the
        // settings show first.
        a.update(*table, [](LapDetailsTable& t, kui::Context<LapDetailsTable>&) {
            // Set before the settings exist, as their first render already reports the selected
            // metric and so requests a scroll.
            t.skip_next_metric_request = true;
        });
        // Created after the table, since the settings take their preferences handle from it.
        auto settings = View::create(files_panel, *table, a);
        auto content = a.new_entity_with(
            LapDetailsWindowContent{.table = *table, .settings = std::move(settings)});
        return kui::to_any_view(kit::Root::make(kui::to_any_view(content), window, a));
    });
    // Nothing has been recorded at this point, so a later call tries to open the window again.
    if (!opened) {
        log()->error("Cannot open the lap details settings: {}", opened.error().message);
        return std::nullopt;
    }
    // Recorded only after a successful opening; from here on, further calls find this window and
    // refresh it.
    app.set_global(LapDetailsWindowGlobal{.window = *opened});
    (void)app.update_window(*opened, [weak = table->downgrade()](kui::Window& window, kui::App&) {
        // The handler holds the table weakly, so registering it on the window does not keep the
        // copy alive.
        window.on_close([weak](kui::Window&, kui::App& a) {
            // Forgets the handle, so the next request opens a new window with a new copy of the
            // table.
            a.set_global(LapDetailsWindowGlobal{});
            // The copy stops following the outings' scripts once nobody sees it.
            (void)a.update(weak, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
                t.open = false;
                cx.notify();
            });
        });
    });  // just opened: it exists
    return *opened;
}

}  // namespace kelvanor::desk
