/*
 * Builds the metric editor: a list of metrics, buttons to add and remove one, and the form of the
 * selected metric. The metrics belong to LapDetails; each render copies them, and edits go back as
 * updates to that entity. This view keeps only the selection, the name inputs and the last
 * reported metric. Inputs and element ids hang on the metric's id, which stays with it when others
 * are removed, while the selection is a plain index that has to be adjusted.
 */
#include "kelvanor-desk/lap_details/lap_details_settings.hpp"

#include "kelvanor-desk/lap_details/channel_row_fields.hpp"
#include "kelvanor-desk/lap_details/lap_details_preferences_json.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace kelvanor::desk {

namespace {

constexpr float editor_gap_px = 24;

// Prefix "lap-details-name-" and id 7 give "lap-details-name-7".
std::string with_id(std::string_view prefix, std::uint64_t id) {
    return std::string(prefix) + std::to_string(id);
}

// The metrics' channels, as the channel row builder reads its owner's rows.
struct MetricChannels final : ChannelRowOwner {
    std::vector<ChannelChoice> channels;
    // Points into this object, so it must outlive the use of the returned rows.
    const std::vector<ChannelChoice>* channel_rows() const override { return &channels; }
};

kui::Div form_row(std::string_view label, kui::AnyElement field) {
    kui::Div row = kui::div();
    row.flex().flex_col().child(kui::text(kui::SharedString(label))).child(std::move(field));
    return row;
}

kui::Div labelled_field(std::string id, std::string shown) {
    kui::Div field = kui::div();
    field.id(kui::SharedString(std::move(id))).w_full().child(kui::text(kui::SharedString(shown)));
    return field;
}

// A built-in aggregation takes no arguments. For a script the field is hidden only when the count
// is known to be 0; while the count is unknown the field is shown.
bool shows_aggregation_arguments(const AggregationSetting& aggregation, const kui::App& app) {
    const auto* script = std::get_if<ScriptAggregation>(&aggregation);
    if (script == nullptr)
        return false;
    const ScriptMetaCache* cache = app.try_global<ScriptMetaCache>();
    std::optional<std::size_t> count =
        cache ? cache->cached_argument_count(script->script) : std::nullopt;
    return !count || *count > 0;
}

// Rounds to two decimals, so 0.456 reads "0.46". A text too long for the buffer is cut off, not
// written past its end.
std::string smoothness_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A script is shown by the name saved with the setting, so no script has to be loaded for it.
std::string aggregation_text(const AggregationSetting& aggregation) {
    if (const auto* builtin = std::get_if<BuiltinAggregation>(&aggregation))
        return std::string(builtin_aggregation_name(*builtin));
    return std::get<ScriptAggregation>(aggregation).name;
}

// The form of one metric, in the order of the metric form: channel, column name, aggregation
// (with its arguments), better, display unit, smoothness, channel arguments.
kui::Div metric_form(const LapDetailsMetric& metric, const ChannelRowFields& fields,
                     const MetricNameInput& name, kui::Window& window, kui::App& app) {
    const std::uint64_t id = metric.id;
    // The select's state is held under the metric's id and starts from metric.better. What the
    // form shows is read from that state, not from the metric.
    auto better = window.element_state<kui::Entity<BetterSelectState>>(
        kui::SharedString(with_id("lap-details-better-", id)),
        [&] { return app.new_entity_with(BetterSelectState{metric.better}); });
    const std::optional<BetterDirection> chosen = app.read(better).selected;

    kui::Div aggregation = kui::div();
    aggregation.flex().flex_col().child(labelled_field(with_id("lap-details-aggregation-", id),
                                                       aggregation_text(metric.aggregation)));
    if (shows_aggregation_arguments(metric.aggregation, app))
        aggregation.child(
            labelled_field(with_id("lap-details-aggregation-args-", id), "Aggregation arguments"));

    kui::Div form = kui::div();
    form.flex()
        .flex_col()
        .child(
            form_row("Channel", kui::into_any(labelled_field(
                                    fields.channel_picker.id,
                                    metric.channel.key ? metric.channel.display_name : "Channel"))))
        .child(form_row("Column name",
                        kui::into_any(labelled_field(with_id("lap-details-name-", id), name.text))))
        .child(form_row("Aggregation", kui::into_any(std::move(aggregation))))
        .child(form_row(
            "Better", kui::into_any(labelled_field(
                          with_id("lap-details-better-", id),
                          chosen ? std::string(better_direction_label(*chosen)) : "No coloring"))))
        .child(form_row("Display unit", kui::into_any(display_unit_override_select(fields, app))))
        .child(form_row("Smoothness", kui::into_any(labelled_field(
                                          fields.smoothness_id,
                                          smoothness_text(app.read(fields.smoothness).value)))));
    // The row appears only when the channel's fields supply an id for arguments.
    if (fields.script_arguments_id)
        form.child(form_row("Channel arguments",
                            kui::into_any(labelled_field(*fields.script_arguments_id, ""))));
    return form;
}

using WeakSettings = kui::WeakEntity<LapDetailsSettings>;

// One item per metric, labelled and selectable; the shown metric is marked.
kui::Div metric_list(const std::vector<LapDetailsMetric>& metrics,
                     std::optional<std::size_t> selection, WeakSettings weak) {
    kui::Div list = kui::div();
    list.id("lap-details-metrics").flex().flex_col();
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        kui::Div item = kui::div();
        // The element is identified by the metric's id, but a click selects by index. The index
        // fits because the list is built again with each render. The handler holds the view
        // weakly, so the result of the update is ignored in case the view is gone.
        item.id(kui::ElementId(kui::SharedString("lap-details-metric-item"), metrics[i].id))
            .child(kui::text(kui::SharedString(metric_label(metrics[i]))))
            .on_click([weak, i](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                (void)a.update(
                    weak, [i](LapDetailsSettings& self, auto& scx) { self.select_metric(i, scx); });
            });
        if (selection && i == *selection)
            item.bg(orsolt::ui::design::design_color("selected"));
        list.child(std::move(item));
    }
    return list;
}

// "Remove metric" removes the metric shown in the frame that built it; "Add metric" appends.
kui::Div metric_actions(std::size_t remove_index, WeakSettings weak) {
    kui::Div remove = kui::div();
    remove.id("lap-details-remove-metric")
        .child(kui::text("Remove metric"))
        .on_click([weak, remove_index](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [remove_index](LapDetailsSettings& self, auto& scx) {
                // Uses the index captured when the button was built, not the selection at the time
                // of the click.
                self.remove_metric(remove_index, scx);
            });
        });
    kui::Div add = kui::div();
    add.id("lap-details-add-metric")
        .child(kui::text("Add metric"))
        .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [](LapDetailsSettings& self, auto& scx) { self.add_metric(scx); });
        });
    kui::Div actions = kui::div();
    actions.flex().flex_row().gap(kui::px(8)).child(std::move(remove)).child(std::move(add));
    return actions;
}

}  // namespace

// The text is stored before the event is built from it. The event carries the new name to the
// subscription made in sync_name_inputs, which writes it to the metric; the notification covers
// the input itself.
void MetricNameInput::set_text(std::string value, kui::Context<MetricNameInput>& cx) {
    text = std::move(value);
    cx.emit(MetricNameChanged{text});
    cx.notify();
}

// Brings the name inputs in line with the metrics: inputs of removed metrics go, and new metrics
// get one. It has to run before the forms are built, because a metric without an input gets no
// form.
void LapDetailsSettings::sync_name_inputs(const std::vector<LapDetailsMetric>& metrics,
                                          kui::Context<LapDetailsSettings>& cx) {
    std::unordered_set<std::uint64_t> present;
    for (const LapDetailsMetric& metric : metrics)
        present.insert(metric.id);
    // Erasing an entry drops the input together with its subscription.
    std::erase_if(name_inputs, [&](const auto& entry) { return !present.contains(entry.first); });
    for (const LapDetailsMetric& metric : metrics) {
        // An existing input is left alone, so rendering again does not reset its text.
        if (name_inputs.contains(metric.id))
            continue;
        // A metric without a name starts with an empty input.
        kui::Entity<MetricNameInput> input =
            cx.app().new_entity_with(MetricNameInput{metric.name.value_or("")});
        const std::uint64_t id = metric.id;
        // The handler captures the metric's id instead of its index, so a rename still finds its
        // metric after others were removed.
        kui::Subscription changes = cx.template subscribe<MetricNameChanged>(
            input, [id](LapDetailsSettings& self, const kui::Entity<MetricNameInput>&,
                        const MetricNameChanged& event, kui::Context<LapDetailsSettings>& scx) {
                scx.app().update(self.lap_details, [&](LapDetails& details, auto& dcx) {
                    details.set_metric_name(id, event.text, dcx);
                });
            });
        name_inputs.emplace(id, NameInput{std::move(input), std::move(changes)});
    }
}

// Once per change of selection or content, not once per frame.
void LapDetailsSettings::report_selection(std::size_t selection, const LapDetailsMetric& metric,
                                          kui::Context<LapDetailsSettings>& cx) {
    // Index and content are both compared. Renaming the selected metric changes the hash and
    // reports it again, and moving to an identical metric at another index is reported too.
    const std::uint64_t hash = metric_content_hash(metric);
    if (reported_metric && reported_metric->first == selection && reported_metric->second == hash)
        return;
    // Recorded before the update, so a render that follows from it finds the metric already
    // reported.
    reported_metric = std::pair{selection, hash};
    cx.app().update(lap_details, [&](LapDetails& details, kui::Context<LapDetails>& dcx) {
        details.report_selected_metric(selection, dcx);
    });
}

// Syncs the inputs, settles the selection and reports it, then builds the forms and lays out the
// editor. Without metrics there is no selection, no report and no form, only the empty list and
// the buttons.
kui::Div LapDetailsSettings::render_metric_editor(kui::Window& window,
                                                  kui::Context<LapDetailsSettings>& cx) {
    kui::App& app = cx.app();
    // A copy, because report_selection updates the same entity while the list is still in use.
    const std::vector<LapDetailsMetric> metrics = app.read(lap_details).metrics;
    sync_name_inputs(metrics, cx);

    std::optional<std::size_t> selection;
    if (!metrics.empty()) {
        // Limits the index for this frame only and leaves selected_metric as it is: with 3
        // metrics, a selection of 4 shows metric 2.
        selection = std::min(selected_metric, metrics.size() - 1);
        report_selection(*selection, metrics[*selection], cx);
    }

    // The channels must be in the order of the metrics, since the row builder is given the
    // metric's index to find its channel.
    MetricChannels owner;
    for (const LapDetailsMetric& metric : metrics)
        owner.channels.push_back(metric.channel);
    std::optional<kui::Div> shown_form;
    // Fields and forms are built for unselected metrics as well, but only the selected one's form
    // is kept for display.
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const LapDetailsMetric& metric = metrics[i];
        auto input = name_inputs.find(metric.id);
        if (input == name_inputs.end())
            continue;
        std::optional<ChannelRowFields> fields = build_channel_row_fields(
            with_id("lap-details-metric-", metric.id), window, owner, {.index = i}, app);
        if (!fields)
            continue;
        kui::Div form = metric_form(metric, *fields, app.read(input->second.input), window, app);
        if (selection && i == *selection)
            shown_form = std::move(form);
    }

    kui::Div section = kui::div();
    // With no metrics the remove button carries 0, an index that names no metric.
    section.flex()
        .flex_col()
        .child(metric_list(metrics, selection, cx.weak_entity()))
        .child(metric_actions(selection.value_or(metrics.size()), cx.weak_entity()));
    // The gap is given in rems, so it grows with the window's text size. The form is added only
    // when one was built.
    kui::Div editor = kui::div();
    editor.flex()
        .flex_col()
        .w_full()
        .gap(kui::rems(editor_gap_px / orsolt::ui::design::design_px_per_rem))
        .child(std::move(section));
    if (shown_form)
        editor.child(std::move(*shown_form));
    return editor;
}

kui::AnyElement LapDetailsSettings::render(kui::Window& window,
                                           kui::Context<LapDetailsSettings>& cx) {
    return kui::into_any(render_metric_editor(window, cx));
}

// The count is read inside the update, after the metric was added, so the selection lands on the
// new last entry: 3 metrics select index 2.
void LapDetailsSettings::add_metric(kui::Context<LapDetailsSettings>& cx) {
    std::size_t count = 0;
    cx.app().update(lap_details, [&](LapDetails& details, kui::Context<LapDetails>& dcx) {
        details.add_metric(dcx);
        count = details.metrics.size();
    });
    // The check for 0 keeps the unsigned subtraction from wrapping round.
    selected_metric = count == 0 ? 0 : count - 1;
    cx.notify();
}

// Keeps the selection on the same metric when an earlier one goes: with 3 selected, removing 1
// selects 2. Removing the selected metric moves to the one before it, or stays at 0. Removing a
// later one changes nothing.
void LapDetailsSettings::remove_metric(std::size_t index, kui::Context<LapDetailsSettings>& cx) {
    cx.app().update(lap_details, [&](LapDetails& details, kui::Context<LapDetails>& dcx) {
        details.remove_metric(index, dcx);
    });
    if (selected_metric >= index && selected_metric > 0)
        --selected_metric;
    cx.notify();
}

// Stores the index unchecked; render_metric_editor limits it to the list.
void LapDetailsSettings::select_metric(std::size_t index, kui::Context<LapDetailsSettings>& cx) {
    selected_metric = index;
    cx.notify();
}

}  // namespace kelvanor::desk
