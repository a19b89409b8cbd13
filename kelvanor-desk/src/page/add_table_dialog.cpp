/*
 * Builds the form for a new table from a name, a lap scope and a list of metrics, each with a
 * channel, an aggregation and their arguments. A metric is identified by a key that stays with it
 * for life. Its controls capture that key and a weak handle to the dialog, and their changes come
 * back through state methods that look the entry up again. The readiness test walks the same list
 * and reports whether a metric still lacks something.
 */
#include "kelvanor-desk/page/add_table_dialog.hpp"

#include <algorithm>
#include <string>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"
#include "kelvanor-desk/page/add_widget_dialog_updates.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
using application::records::widgets::TableLapScope;
using DialogRef = kui::WeakEntity<AddTableDialogState>;
using telemetry::scripting::Channel;

// A channel input the script needs, with no default and no channel bound to it.
bool has_unbound_channel_input(const telemetry::scripting::ScriptedAggregation& script) {
    const auto meta = telemetry::scripting::cached_script_meta(*script.source, script.modules);
    if (!meta)
        return false;  // not read yet: the table reports what is missing when it runs
    return std::ranges::any_of(meta->inputs, [&](const auto& input) {
        const auto* channel = input.channel();
        // All four conditions have to hold. A required channel input with a default does not
        // count, nor does one with an argument bound. An input that is not a channel gives null in
        // the first test, so a number never holds the dialog back here.
        return channel != nullptr && !channel->optional && !channel->default_channel &&
               !script.channel_argument(input.name);
    });
}

kui::Div label(std::string text) {
    return kui::div().child(kui::text(kui::SharedString(text)));
}

kui::Div lap_scope_group(const AddTableDialogState& state, const DialogRef& dialog,
                         kui::Window& window, kui::App& app) {
    auto group = kui::div();
    group.id("add-table-lap-scope").flex().flex_row().gap(kui::rems(1));
    for (TableLapScope scope : {TableLapScope::selected, TableLapScope::all}) {
        // The radios share one group name, and the number of the enum value tells them apart
        // within it.
        group.child(kit::Radio("add-table-lap-scope", static_cast<std::uint64_t>(scope))
                        .label(kui::SharedString(std::string(select_title(scope))))
                        .checked(state.lap_scope == scope)
                        .on_click([dialog, scope](bool, kui::Window& w, kui::App& a) {
                            (void)a.update(dialog, [&](AddTableDialogState& s,
                                                       kui::Context<AddTableDialogState>& cx) {
                                // The scope is stored without comparing it to the old one, so a
                                // click on the radio already checked also notifies and refreshes.
                                s.lap_scope = scope;
                                cx.notify();
                                w.refresh();
                            });
                        })
                        .render(window, app));
    }
    return group;
}

// The argument fields of the metric's scripted math channel: one row per input its script
// declares, a channel select ("Not bound" without a channel) or a number field. None for another
// channel or a script read to declare no input; one not read yet gets the fields, which read it.
std::optional<kui::Div> math_argument_fields(const TableMetricEntry& entry,
                                             const std::string& prefix, const DialogRef& dialog,
                                             kui::Window& window, kui::App& app) {
    // A metric without a channel, with a channel that is not math, or with a math channel that has
    // no script ends up null here and gets no fields.
    const auto* math = entry.channel ? entry.channel->math() : nullptr;
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return std::nullopt;
    if (const auto declaration =
            telemetry::scripting::cached_script_meta(*scripted->source, scripted->modules);
        declaration && declaration->inputs.empty())
        return std::nullopt;
    // The callback keeps the entry's key because the entry is a reference into the metrics list
    // and may have moved or gone by the time an argument is edited.
    auto args = MathChannelArgs::create(
        prefix, *scripted,
        [dialog, key = entry.key](
            const std::string& input, std::optional<telemetry::scripting::ScriptArgBinding> binding,
            kui::App& a) { bind_metric_argument(dialog, key, input, std::move(binding), a); });
    args.empty_channel_text = "Not bound";
    auto fields = kui::div();
    fields.id(kui::SharedString(prefix + "-args")).flex().flex_col().w_full();
    fields.child(args.render(window, app));
    return fields;
}

kui::Div metric_block(const TableMetricEntry& entry, std::size_t position, const DialogRef& dialog,
                      kui::Window& window, kui::App& app) {
    // Ids are built from the key, while the heading shows the position. With keys 4, 5 and 6,
    // removing the first metric leaves key 5 titled "Metric 1" but still under
    // "add-table-metric-5", so its controls keep their ids when the numbering shifts.
    const std::string prefix = "add-table-metric-" + std::to_string(entry.key);
    auto header = kui::div();
    header.flex().flex_row().items_center().justify_between().w_full();
    header.child(label("Metric " + std::to_string(position)));
    header.child(kit::Button(kui::ElementId(kui::SharedString("add-table-remove-metric-" +
                                                              std::to_string(entry.key))))
                     .icon(IconName::path(IconName::minus))
                     .label("Remove Metric")
                     .on_click([dialog, key = entry.key](const kui::ClickEvent&, kui::Window& w,
                                                         kui::App& a) {
                         (void)a.update(dialog, [&](AddTableDialogState& s,
                                                    kui::Context<AddTableDialogState>& cx) {
                             s.remove_metric(key, w, cx);
                         });
                     })
                     .render(window, app));
    auto block = kui::div();
    block.id(kui::SharedString(prefix)).flex().flex_col().gap(kui::rems(0.5F));
    block.child(std::move(header));
    block.child(ChannelChoiceSelect{
        .value = entry.channel,
        .id = kui::ElementId(kui::SharedString(prefix + "-channel")),
        .placeholder = std::nullopt,
        .on_change =
            [dialog, key = entry.key](std::optional<Channel> channel, kui::App& a) {
                (void)a.update(dialog,
                               [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
                                   s.choose_channel(key, std::move(channel), cx);
                               });
                // choose_channel takes no window, so the redraw is requested here. It happens even
                // when the same channel was picked and the state did not change.
                a.refresh_windows();
            },
    }
                    .render(window, app));
    // These arguments belong to the channel and sit between its select and the aggregation. Those
    // of the aggregation follow its own select, so a metric with scripts in both places shows two
    // separate groups.
    if (auto arguments = math_argument_fields(entry, prefix, dialog, window, app))
        block.child(std::move(*arguments));
    block.child(label("Aggregation"));
    block.child(AggregationSelect{
        .sections = aggregation_choice_sections(aggregation_choices(true, entry.aggregation, app)),
        .value = entry.aggregation,
        .id = kui::ElementId(kui::SharedString(prefix + "-aggregation")),
        .on_change =
            [dialog, key = entry.key](const AggregationValue& value, kui::App& a) {
                (void)a.update(dialog,
                               [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
                                   s.choose_aggregation(key, value, cx);
                               });
            },
    }
                    .render(window, app));
    if (auto arguments = aggregation_argument_fields(entry, prefix, dialog, window, app))
        block.child(std::move(*arguments));
    return block;
}

}  // namespace

kui::Entity<AddTableDialogState> AddTableDialogState::make(kui::Window& window, kui::App& app) {
    // The name input has to exist before the state, which is built around its handle. The metrics
    // start empty, so a new dialog counts as incomplete until a metric has been added and given a
    // channel.
    auto name = app.new_entity<kit::InputState>(
        [&](kui::Context<kit::InputState>& cx) { return kit::InputState::make(window, cx); });
    AddTableDialogState state{.name = std::move(name), .metrics = {}};
    return app.new_entity_with(std::move(state));
}

void AddTableDialogState::add_metric(kui::Window& window, kui::Context<AddTableDialogState>& cx) {
    // A new metric has an aggregation from the start but no channel, so adding one to a complete
    // table makes it incomplete again. The key counter only moves forward and remove_metric does
    // not lower it. A late callback for a removed metric therefore cannot reach a newer one by
    // accident.
    metrics.push_back({.aggregation = AggregationValue{telemetry::Aggregation::Current},
                       .channel = std::nullopt,
                       .key = next_metric_key++});
    cx.notify();
    window.refresh();
}

void AddTableDialogState::remove_metric(std::uint64_t key, kui::Window& window,
                                        kui::Context<AddTableDialogState>& cx) {
    // Keys are unique, so at most one entry goes and the others keep their order. An unknown key
    // removes nothing, though the notification and the refresh still follow.
    std::erase_if(metrics, [key](const TableMetricEntry& entry) { return entry.key == key; });
    cx.notify();
    window.refresh();
}

void AddTableDialogState::choose_channel(std::uint64_t key,
                                         std::optional<telemetry::scripting::Channel> channel,
                                         kui::Context<AddTableDialogState>& cx) {
    const auto entry = std::ranges::find(metrics, key, &TableMetricEntry::key);
    // The test for the end has to come first, because reading the channel through an end iterator
    // is undefined. A metric removed in the meantime and a repeated pick of the same channel both
    // leave without a notification.
    if (entry == metrics.end() || entry->channel == channel)
        return;
    entry->channel = std::move(channel);
    cx.notify();
}

bool AddTableDialogState::is_incomplete() const {
    // An empty list has to be caught here: the loop below would not run at all and the function
    // would end by calling the table complete.
    if (metrics.empty())
        return true;
    for (const TableMetricEntry& entry : metrics) {
        if (!entry.channel)
            return true;
        // This is null for an aggregation without a script, which needs nothing more. A scripted
        // value with a null pointer inside counts as incomplete, and that test has to stand before
        // the double dereference that follows it.
        const auto* script =
            std::get_if<telemetry::scripting::SharedScriptedAggregation>(&entry.aggregation.value);
        if (script != nullptr && (!*script || has_unbound_channel_input(**script)))
            return true;
        const auto* math = entry.channel->math();
        const auto* scripted = math ? math->scripted_channel() : nullptr;
        // A channel without a script needs no inputs, but later metrics still have to be looked
        // at, so this continues instead of returning. With a plain channel in the first metric and
        // none in the second, the loop goes on and returns true at the second.
        if (scripted == nullptr)
            continue;
        // A result without a value does not block the table. Only a list that is present and names
        // at least one input does.
        const auto unbound = scripted->unbound_required_inputs();
        if (unbound && !unbound->empty())
            return true;
    }
    return false;
}

void AddTableDialogState::choose_aggregation(std::uint64_t key, AggregationValue aggregation,
                                             kui::Context<AddTableDialogState>& cx) {
    const auto entry = std::ranges::find(metrics, key, &TableMetricEntry::key);
    // Choosing the aggregation already held leaves the entry alone, along with any arguments bound
    // in it, and sends no notification. An argument edit goes through replace_aggregation instead,
    // which makes no such comparison.
    if (entry == metrics.end() || same_aggregation(entry->aggregation, aggregation))
        return;
    entry->aggregation = std::move(aggregation);
    cx.notify();
}

void AddTableDialogState::replace_aggregation(std::uint64_t key, AggregationValue aggregation,
                                              kui::Context<AddTableDialogState>& cx) {
    // Stores whatever it is given and notifies, even if the value equals the old one. Only a key
    // that matches no metric is ignored.
    const auto entry = std::ranges::find(metrics, key, &TableMetricEntry::key);
    if (entry == metrics.end())
        return;
    entry->aggregation = std::move(aggregation);
    cx.notify();
}

kui::AnyElement AddTableDialogState::render(kui::Window& window,
                                            kui::Context<AddTableDialogState>& cx) {
    // The handle is weak so that the callbacks stored in the controls do not keep the dialog's
    // state alive after it has closed.
    const DialogRef dialog = cx.weak_entity();
    kui::App& app = cx.app();
    auto body = kui::div();
    body.flex().flex_col().gap(kui::rems(1)).w_full();
    body.child(name_row(name, window, app));
    body.child(label("Lap Scope"));
    body.child(lap_scope_group(*this, dialog, window, app));
    body.child(label("Metrics"));
    // Positions are counted from one for the headings. The references to the entries are used only
    // while the blocks are being built; the handlers inside them keep keys, so a later push_back
    // that moves the entries does not affect them.
    for (std::size_t i = 0; i < metrics.size(); ++i)
        body.child(metric_block(metrics[i], i + 1, dialog, window, app));
    body.child(kit::Button("add-table-metric")
                   .icon(IconName::path(IconName::figma_plus))
                   .label("Add Metric")
                   .on_click([dialog](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                       (void)a.update(dialog, [&](AddTableDialogState& s,
                                                  kui::Context<AddTableDialogState>& c) {
                           // The new metric goes to the end of the list, so the headings of the
                           // existing ones keep their numbers.
                           s.add_metric(w, c);
                       });
                   })
                   .render(window, app));
    return kui::into_any(std::move(body));
}

}  // namespace kelvanor::desk
