// The lap table's settings view, drawn top-down from the table's saved form each frame: the
// "Display" section (name, lap scope), the metric tabs with their actions, and the selected
// metric's form.

#include "kelvanor-desk/widgets/table/table_settings_view.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"
#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/table/table_edits.hpp"
#include "kelvanor-desk/widgets/table/table_labels.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace wr = application::records::widgets;
namespace design = orsolt::ui::design;
using WeakTable = kui::WeakEntity<TableView>;
using WeakSettings = kui::WeakEntity<TableSettingsView>;
using TableEdit = std::function<EditedTable(const TableSaved&)>;

// The placeholder of better_select, whose choices are just the two directions, so this text is not
// itself a choice there.
constexpr const char* no_coloring = "No coloring";

// The editor's sizes are pixels at the design's 14 px text, so they follow the window's text size.
kui::AbsoluteLength design_px(float px) {
    // The length scales with the window: a value equal to design_px_per_rem becomes 1 rem, half of
    // it 0.5 rem.
    return kui::rems(px / design::design_px_per_rem);
}

// Runs one edit on the table's current saved form; the table checks what comes out.
void edit_table(const WeakTable& table, kui::App& app, const TableEdit& edit) {
    (void)app.update(table, [&](TableView& view, kui::Context<TableView>& cx) {
        // The edit works on the form as saved now, not as it was when the handler was made, so an
        // index captured by a handler may be out of date by this point. An empty result, or one
        // that apply_edit refuses, leaves the table as it was and sends no notification.
        const EditedTable edited = edit(view.saved());
        if (edited && view.apply_edit(*edited, cx.app()))
            cx.notify();
    });
    // Runs whether or not the edit took effect, so the controls are drawn again from the saved
    // form after a refused edit too.
    app.refresh_windows();
}

// Hashes the metric's whole written form, so a change to whatever is written there counts as an
// edit. render compares the hash to tell an edited metric from an unchanged one.
std::size_t metric_hash(const wr::PersistedTableMetric& metric) {
    return std::hash<std::string>{}(
        application::write_value<application::Record<wr::PersistedTableMetric>>(metric).dump());
}

// Element ids of one metric's controls start with this; the second chip of the third metric is
// table-metric-2-selected-1.
std::string metric_prefix(std::size_t index) {
    return "table-metric-" + std::to_string(index);
}

kui::Entity<kit::InputState> text_input(std::string text, kui::Window& window, kui::App& app,
                                        std::string placeholder = {}) {
    return app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        return kit::InputState::make(window, cx)
            .default_value(std::move(text))
            .placeholder(std::move(placeholder));
    });
}

// A metric's name field shows over an empty text what its column is called without a name.
std::string metric_name_placeholder(const wr::PersistedTableMetric& metric) {
    // sync_metric_name_inputs reads this when it makes the input, which is why a change of channel
    // calls for a new input.
    return metric.channel.channel ? metric.channel.channel->label() : "Channel";
}

kui::AnyElement scope_select(const TableSaved& table, const WeakTable& weak, kui::Window& window,
                             kui::App& app) {
    return ChoiceField{
        .choices = {kui::SharedString(std::string(select_title(wr::TableLapScope::selected))),
                    kui::SharedString(std::string(select_title(wr::TableLapScope::all)))},
        .id = kui::ElementId("table-lap-scope"),
        .value = kui::SharedString(std::string(select_title(table.scope))),
        .on_change =
            [weak](kui::SharedString text, kui::App& a) {
                // Only the title of the all scope selects it; whatever other text arrives falls
                // back to the selected laps.
                const auto scope = std::string_view(text) == select_title(wr::TableLapScope::all)
                                       ? wr::TableLapScope::all
                                       : wr::TableLapScope::selected;
                edit_table(weak, a,
                           [&](const TableSaved& t) { return with_table_scope(t, scope); });
            },
    }
        .render(window, app);
}

kui::AnyElement better_select(const wr::PersistedTableMetric& metric, std::size_t index,
                              const WeakTable& weak, kui::Window& window, kui::App& app) {
    // The list is captured by value in on_change because the handler outlives this call. It also
    // gives the choices, so each title offered can be mapped back to its direction.
    const std::vector<wr::PerformanceDirection> directions = {wr::PerformanceDirection::lower,
                                                              wr::PerformanceDirection::higher};
    std::string shown;
    if (metric.better)
        shown = select_title(*metric.better);
    // The id carries the channel's id beside the index, because after a removal another metric
    // takes over the index and would otherwise share the id of the control that was there.
    return ChoiceField{
        .choices = select_titles(directions),
        .id = kui::ElementId(
            kui::SharedString(metric_prefix(index) + "-better-" + metric.channel.id.to_string())),
        .value = kui::SharedString(shown),
        .on_change =
            [weak, index, directions](kui::SharedString text, kui::App& a) {
                // Finds the direction by its title. A text that matches none makes no edit, and
                // the titles must differ from each other, since each match would run an edit of
                // its own.
                for (wr::PerformanceDirection better : directions)
                    if (select_title(better) == text.view())
                        edit_table(weak, a, [&](const TableSaved& t) {
                            return with_metric_direction(t, index, better);
                        });
            },
        .placeholder = kui::SharedString(no_coloring),
    }
        .render(window, app);
}

// One chip per aggregation of the metric; a click anywhere on a chip removes its aggregation.
kui::Div aggregation_chips(const wr::PersistedTableMetric& metric, std::size_t index,
                           const WeakTable& weak) {
    const kui::Hsla support = design::design_color("support");
    auto chips = kui::div();
    chips.flex().flex_row().flex_wrap().gap(design_px(4));
    // A chip stands for a position in the list, not for an aggregation: k goes into its id and
    // into the removal, so the chips must follow the saved order.
    for (std::size_t k = 0; k < metric.aggregations.size(); ++k) {
        auto chip = kui::div();
        chip.id(kui::SharedString(metric_prefix(index) + "-selected-" + std::to_string(k)))
            .role(kui::AccessRole::button)
            .aria_label(kui::SharedString(table_aggregation_name(metric.aggregations[k])))
            .flex()
            .flex_row()
            .items_center()
            .gap(design_px(2))
            .h(design_px(20))
            .px(design_px(4))
            .border_1()
            .border_color(design::design_color("border"))
            .rounded(design_px(4))
            .bg(design::design_color("secondary"))
            .text_color(support)
            .cursor(kui::CursorStyle::pointing_hand)
            .child(kui::text(kui::SharedString(table_aggregation_name(metric.aggregations[k]))))
            .child(kit::Icon(IconName::path(IconName::figma_close)).with_color(support))
            .on_click([weak, index, k](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                edit_table(weak, a, [&](const TableSaved& t) {
                    return with_aggregation_removed(t, index, k);
                });
            });
        chips.child(kit::hover_bg_color(std::move(chip), design::design_color("hover")));
    }
    return chips;
}

// The built-ins and library scripts the metric does not hold yet.
kui::AnyElement add_aggregation_select(const wr::PersistedTableMetric& metric, std::size_t index,
                                       const WeakTable& weak, kui::Window& window, kui::App& app) {
    // The select is an action rather than a setting: it is given no value to show, and what is
    // picked goes into the metric's list, which takes it out of the offer when the select is next
    // drawn.
    std::vector<AggregationValue> offered;
    for (AggregationValue& value : aggregation_choices(true, std::nullopt, app)) {
        // The metric holds saved aggregations, so a choice is brought to the same saved form
        // before it is compared.
        const auto saved = saved_aggregation_of(value);
        if (std::ranges::none_of(metric.aggregations, [&](const auto& held) {
                return same_saved_aggregation(held, saved);
            }))
            offered.push_back(std::move(value));
    }
    return AggregationSelect{
        .sections = aggregation_choice_sections(offered),
        .value = std::nullopt,
        .id = kui::ElementId(kui::SharedString(metric_prefix(index) + "-add-aggregation")),
        .placeholder = kui::SharedString("Add aggregation"),
        .on_change =
            [weak, index](const AggregationValue& value, kui::App& a) {
                const auto saved = saved_aggregation_of(value);
                edit_table(weak, a, [&](const TableSaved& t) {
                    return with_aggregation_added(t, index, saved);
                });
            },
    }
        .render(window, app);
}

// An edit of the metric's channel style; a metric that has gone changes nothing.
ChannelRecordEditor metric_style_edit(const WeakTable& weak, std::size_t index) {
    return [weak, index](const auto& edit, kui::App& a) {
        edit_table(weak, a, [&](const TableSaved& t) -> EditedTable {
            if (index >= t.metrics.size())
                return std::nullopt;
            // The saved form is read-only here; the change is made on a copy, which edit_table
            // then hands to apply_edit to be checked.
            TableSaved edited = t;
            edit(edited.metrics[index].channel);
            return edited;
        });
    };
}

// The step that replaces a script aggregation of the metric by the script with one argument
// changed; an aggregation that has gone or is no script changes nothing.
ScriptArgumentChange argument_change(const WeakTable& weak, std::size_t index,
                                     std::size_t position) {
    return [weak, index, position](const ScriptArgumentEdit& edit, kui::App& a) {
        edit_table(weak, a, [&](const TableSaved& t) -> EditedTable {
            // The metric is tested before its aggregations are indexed; both positions date from
            // when the block was drawn.
            if (index >= t.metrics.size() || position >= t.metrics[index].aggregations.size())
                return std::nullopt;
            const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                &t.metrics[index].aggregations[position].value);
            if (script == nullptr)
                return std::nullopt;
            // Scripted aggregations are shared and const, so the changed one is a new object, and
            // other holders of the old one keep their arguments.
            const auto edited =
                std::make_shared<const telemetry::scripting::ScriptedAggregation>(edit(**script));
            return with_aggregation_replaced(t, index, position,
                                             saved_aggregation_of(AggregationValue{edited}));
        });
    };
}

// Puts the metric's form together from its channel row, name input, direction select, and the
// chips with the add select. The handlers made here capture the index and the weak table, not the
// metric reference, which need not be valid once the form has been drawn.
kui::Div metric_form(const wr::PersistedTableMetric& metric, std::size_t index,
                     std::optional<telemetry::CanonicalUnit> quantity,
                     const kui::Entity<kit::InputState>& name, const WeakTable& weak,
                     kui::Window& window, kui::App& app) {
    auto aggregations = kui::div();
    aggregations.flex()
        .flex_col()
        .gap(kui::px(4))
        .child(aggregation_chips(metric, index, weak))
        .child(add_aggregation_select(metric, index, weak, window, app));
    // The channel itself is the table's edit; its unit, smoothing and arguments edit its style.
    ChannelRowSetters setters = record_setters(metric_style_edit(weak, index));
    // A unit chosen again reloads the metric all the same.
    setters.display_unit = [weak, index, set = std::move(setters.display_unit)](
                               std::optional<telemetry::ConcreteUnit> unit, kui::App& a) {
        set(unit, a);
        (void)a.update(weak, [&](TableView& view, kui::Context<TableView>& cx) {
            // Comes after the setter, so that the reload runs with the chosen unit already saved.
            // Choosing the unit already in force leaves the saved form the same, and set_saved
            // then starts no rebuild by itself.
            view.reload_metric(index, cx.app());
            cx.notify();
        });
    };
    setters.channel = [weak, index](std::optional<telemetry::scripting::Channel> channel,
                                    kui::App& a) {
        // The channel is moved out inside the edit, which therefore may run only once; edit_table
        // calls it a single time.
        edit_table(weak, a, [&](const TableSaved& t) {
            return with_metric_channel(t, index, std::move(channel));
        });
    };
    auto row = channel_settings_row(metric_prefix(index), metric.channel, quantity,
                                    std::move(setters), window, app);
    settings_form::MetricColumnFields fields{
        .channel = std::move(row),
        .extra_rows = {},
        .column_name = kui::into_any(
            kit::Input(name).min_w(kui::Length(kui::relative(1))).render(window, app)),
        .aggregation_label = kui::SharedString("Aggregations"),
        .aggregation = kui::into_any(std::move(aggregations)),
        .better = better_select(metric, index, weak, window, app),
    };
    // The argument blocks follow the form, each a card of its own.
    settings_form::Section section =
        settings_form::metric_column_fields(settings_form::Section(), std::move(fields));
    // An aggregation without an argument block gives an empty result and adds nothing. The k
    // handed to argument_change is the position in the saved list, so skipped ones still count:
    // with arguments only on the third, its block edits position 2.
    for (std::size_t k = 0; k < metric.aggregations.size(); ++k)
        if (auto block = aggregation_argument_block(
                metric.aggregations[k], metric.channel.channel,
                metric_prefix(index) + "-aggregation-" + std::to_string(k),
                argument_change(weak, index, k), window, app))
            std::move(section).close_group().row(kui::into_any(std::move(*block)));
    auto form = kui::div();
    form.id(kui::SharedString(metric_prefix(index))).w_full().child(std::move(section).render());
    return form;
}

// One tab per metric, named as its column is; "Add metric" appends one, a tab's remove tile
// takes its own metric.
TabList metric_tabs(const TableView& table, std::optional<std::size_t> selection,
                    const WeakSettings& weak) {
    // Labels are in metric order, so the index a tab reports is the metric's index in the saved
    // form. The unit comes from the table's trace, and a metric without a trace is labelled with
    // an empty unit.
    const auto& metrics = table.saved().metrics;
    std::vector<kui::SharedString> labels;
    for (std::size_t i = 0; i < metrics.size(); ++i)
        labels.emplace_back(table_metric_label(metrics[i], table.unit_label(i)));
    return TabList("table-metrics", std::move(labels), selection)
        .on_select([weak](std::size_t index, kui::Window&, kui::App& a) {
            (void)a.update(weak,
                           [index](TableSettingsView& v, auto& cx) { v.select_metric(index, cx); });
        })
        .on_add("Add metric",
                [weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                    (void)a.update(weak, [](TableSettingsView& v, auto& cx) { v.add_metric(cx); });
                })
        .on_remove("Remove metric", [weak](std::size_t index, kui::Window&, kui::App& a) {
            (void)a.update(weak,
                           [index](TableSettingsView& v, auto& cx) { v.remove_metric(index, cx); });
        });
}

}  // namespace

// Makes an empty view first and fills it in one update afterwards. Both the view and the name
// handler hold the table weakly, so neither keeps it alive.
kui::Entity<TableSettingsView> TableSettingsView::create(const kui::Entity<TableView>& table,
                                                         kui::Window& window, kui::App& app) {
    auto view = app.new_entity_with(TableSettingsView{});
    auto name = text_input(table.read(app).saved().name, window, app);
    auto changes = app.subscribe<kit::InputEvent>(
        name, [weak = table.downgrade()](const kui::Entity<kit::InputState>& from,
                                         const kit::InputEvent& event, kui::App& a) {
            if (event.kind != kit::InputEvent::Kind::change)
                return;
            const std::string text = from.read(a).text();
            edit_table(weak, a, [&](const TableSaved& t) { return with_table_name(t, text); });
        });
    app.update(view, [&](TableSettingsView& v, kui::Context<TableSettingsView>&) {
        v.table_ = table.downgrade();
        v.name_ = std::move(name);
        v.name_changes_ = std::move(changes);
        // Has to follow the setting of table_: the inputs are made from the table's metrics, and
        // without a table the call returns at once.
        v.sync_metric_name_inputs(window, app);
    });
    return view;
}

// The pointer leads into metric_names_ and holds good only until sync_metric_name_inputs next adds
// or erases an entry. Null means that the metric has no input.
const TableSettingsView::MetricNameInput* TableSettingsView::name_input(
    const application::Uuid& metric) const {
    const auto found = std::ranges::find(metric_names_, metric, &MetricNameInput::metric);
    return found == metric_names_.end() ? nullptr : &*found;
}

// Every metric has its input; one made for another channel is made anew, with that channel's
// placeholder.
void TableSettingsView::sync_metric_name_inputs(kui::Window& window, kui::App& app) {
    const auto table = table_.upgrade();
    if (!table)
        return;
    const auto metrics = table->read(app).saved().metrics;
    // Erasing comes first, so that a metric whose channel was changed counts as having no input in
    // the loop below and gets one with the new placeholder. The entry's subscription is destroyed
    // along with it.
    std::erase_if(metric_names_, [&](const MetricNameInput& held) {
        return std::ranges::none_of(metrics, [&](const auto& metric) {
            return metric.channel.id == held.metric && metric.channel.channel == held.channel;
        });
    });
    for (const auto& metric : metrics) {
        // An input that still fits is kept together with its editing state; a new one at each
        // frame would lose what the user is in the middle of.
        if (name_input(metric.channel.id))
            continue;
        auto input =
            text_input(metric.name.value_or(""), window, app, metric_name_placeholder(metric));
        auto changes = app.subscribe<kit::InputEvent>(
            input,
            [weak = table_, id = metric.channel.id](const kui::Entity<kit::InputState>& from,
                                                    const kit::InputEvent& event, kui::App& a) {
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                const std::string text = from.read(a).text();
                // The metric is found by its identity at each edit: others may have gone.
                edit_table(weak, a, [&](const TableSaved& t) -> EditedTable {
                    const auto found = std::ranges::find_if(
                        t.metrics, [&](const auto& m) { return m.channel.id == id; });
                    if (found == t.metrics.end())
                        return std::nullopt;
                    // with_metric_label works by index, so the identity is turned into the
                    // metric's present one.
                    return with_metric_label(t, static_cast<std::size_t>(found - t.metrics.begin()),
                                             text);
                });
            });
        metric_names_.push_back({.metric = metric.channel.id,
                                 .channel = metric.channel.channel,
                                 .input = std::move(input),
                                 .changes = std::move(changes)});
    }
}

void TableSettingsView::select_metric(std::size_t index, kui::Context<TableSettingsView>& cx) {
    // The index is stored unchecked; render limits it to the metrics there are.
    selected_ = index;
    cx.notify();
}

void TableSettingsView::add_metric(kui::Context<TableSettingsView>& cx) {
    std::size_t count = 0;
    (void)cx.app().update(table_, [&](TableView& view, kui::Context<TableView>& tcx) {
        if (view.apply_edit(with_metric_added(view.saved()), tcx.app()))
            tcx.notify();
        // Read after the edit and whether or not it was accepted. Going from 3 to 4 metrics
        // selects index 3, the new one; a refused edit selects the last metric there was.
        count = view.saved().metrics.size();
    });
    selected_ = count == 0 ? 0 : count - 1;
    cx.notify();
    cx.app().refresh_windows();
}

void TableSettingsView::remove_metric(std::size_t index, kui::Context<TableSettingsView>& cx) {
    edit_table(table_, cx.app(),
               [&](const TableSaved& t) { return with_column_removed(t, index); });
    // Keeps the selection on the same metric when an earlier one goes: with 2 selected, removing 0
    // leaves 1 selected. Removing the selected metric moves to the one before it, and at index 0
    // the selection stays and meets the metric that follows.
    if (selected_ >= index && selected_ > 0)
        --selected_;
    cx.notify();
}

// Draws the view from the table's saved form. The order matters: the name inputs are matched to
// the metrics first, then the selection is limited, then the table may be asked to scroll, and
// last the sections are built.
kui::AnyElement TableSettingsView::render(kui::Window& window,
                                          kui::Context<TableSettingsView>& cx) {
    kui::App& app = cx.app();
    const auto table = table_.upgrade();
    auto body = kui::div();
    body.id("table-settings").flex().flex_col().w_full().gap(design_px(24));
    if (!table || !name_)
        return kui::into_any(std::move(body));
    sync_metric_name_inputs(window, app);
    const TableView& view = table->read(app);
    const TableSaved& saved = view.saved();
    std::optional<std::size_t> selection;
    // selected_ itself is not changed: with 3 metrics and 5 stored, index 2 is shown. Without
    // metrics there is no selection and hence no metric form.
    if (!saved.metrics.empty())
        selection = std::min(selected_, saved.metrics.size() - 1);
    // Selecting another metric, or editing the selected one, brings its column into view once.
    if (selection) {
        // Compared with the last pair asked for, so frames that change nothing leave the user free
        // to scroll elsewhere; without the test each frame would pull the columns back.
        const std::pair scroll{*selection, metric_hash(saved.metrics[*selection])};
        if (scrolled_to_ != scroll) {
            scrolled_to_ = scroll;
            app.update(*table, [&](TableView& t, kui::Context<TableView>& tcx) {
                t.request_column_scroll(scroll.first);
                tcx.notify();
            });
        }
    }

    auto display =
        settings_form::Section("Display")
            .field("Name",
                   settings_form::control_slot(
                       kit::Input(*name_).min_w(kui::Length(kui::relative(1))).render(window, app)))
            .field("Lap scope",
                   settings_form::control_slot(scope_select(saved, table_, window, app)))
            .render();
    body.child(std::move(display));

    // Only the shown metric asks for its controls' states, so another metric's are made afresh
    // from its saved form when it is shown again: its smoothness slider reads the saved value
    // only when its state is made, and a state kept alive while hidden would show a value that
    // an undo or the assistant has since changed.
    std::vector<settings_form::Section> detail;
    if (selection) {
        const auto& metric = saved.metrics[*selection];
        const MetricNameInput* name = name_input(metric.channel.id);
        // The inputs were synchronized earlier in this call from the table's saved metrics, so
        // each metric has one; the check catches a change in that order.
        if (name == nullptr)
            telemetry::fail_invariant("metric name input must be synchronized before rendering");
        detail.push_back(settings_form::Section().child(
            kui::into_any(metric_form(metric, *selection, view.metric_quantity(*selection),
                                      name->input, table_, window, app))));
    }
    body.child(settings_form::Section()
                   .child(tab_list_page(metric_tabs(view, selection, cx.weak_entity()),
                                        std::move(detail), window, app))
                   .render());
    return kui::into_any(std::move(body));
}

}  // namespace kelvanor::desk::widgets
