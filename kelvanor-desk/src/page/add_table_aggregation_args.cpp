#include "kelvanor-desk/page/add_table_aggregation_args.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/math_args/aggregation_argument_field.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
using DialogRef = kui::WeakEntity<AddTableDialogState>;
using telemetry::scripting::Channel;
using telemetry::scripting::ChannelInputDecl;
using telemetry::scripting::NumberInputDecl;
using telemetry::scripting::ScriptedAggregation;
using telemetry::scripting::ScriptInputDecl;
using telemetry::scripting::SharedScriptedAggregation;

const ScriptedAggregation* script_of(const AggregationValue& aggregation) {
    const auto* scripted = std::get_if<SharedScriptedAggregation>(&aggregation.value);
    return scripted && *scripted ? scripted->get() : nullptr;
}

// The inputs a record binds, for a script whose declaration is not at hand.
std::vector<ScriptInputDecl> recorded_inputs(const ScriptedAggregation& script) {
    std::vector<ScriptInputDecl> inputs;
    for (const auto& [name, value] : *script.args) {
        NumberInputDecl number;
        number.default_value = value;
        inputs.push_back({.name = name, .description = std::nullopt, .kind = number});
    }
    for (const auto& [name, channel] : *script.channels) {
        ChannelInputDecl input;
        input.optional = true;
        inputs.push_back({.name = name, .description = std::nullopt, .kind = input});
    }
    return inputs;
}

using SharedEdit = std::shared_ptr<const AggregationArgumentEdit>;

// Replaces the metric's script by the same script with one argument changed.
void change_metric_argument(const DialogRef& dialog, std::uint64_t key, const ArgumentChange& edit,
                            kui::App& app) {
    (void)app.update(dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
        const auto entry = std::ranges::find(s.metrics, key, &TableMetricEntry::key);
        if (entry == s.metrics.end())
            return;
        const ScriptedAggregation* script = script_of(entry->aggregation);
        if (script == nullptr)
            return;
        s.replace_aggregation(
            key, AggregationValue{std::make_shared<const ScriptedAggregation>(edit(*script))}, cx);
    });
    app.refresh_windows();
}

// Numbers are held in canonical units; "channel" means the aggregated channel's unit.
std::optional<kui::SharedString> number_unit(const NumberInputDecl& decl,
                                             const std::optional<Channel>& channel) {
    std::optional<telemetry::CanonicalUnit> kind;
    if (decl.unit == "channel" && channel) {
        if (const auto* computed = channel->computed())
            kind = telemetry::scripting::canonical_unit(*computed);
        else if (const auto* base = channel->base())
            kind = telemetry::scripting::canonical_unit(*base);
    } else if (decl.concrete_unit) {
        kind = decl.concrete_unit->kind();
    }
    if (!kind)
        return std::nullopt;
    return kui::SharedString(std::string(telemetry::ConcreteUnit::canonical_of(*kind).symbol()));
}

struct NumberFieldState {
    kui::Entity<kit::InputState> input;
    kui::Subscription edits;
};
using SharedNumberField = std::shared_ptr<NumberFieldState>;

SharedNumberField make_number_field(const ScriptedAggregation& script, const ScriptInputDecl& input,
                                    const SharedEdit& change, kui::Window& window, kui::App& app) {
    const NumberInputDecl decl = *input.number();
    const double shown = script.number_argument(input.name).value_or(decl.default_value);
    auto state = std::make_shared<NumberFieldState>(NumberFieldState{
        .input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
            return kit::InputState::make(window, cx)
                .default_value(telemetry::scripting::format_number_argument(shown));
        }),
        .edits = {}});
    state->edits = app.subscribe<kit::InputEvent>(
        state->input, [change, name = input.name, decl](const kui::Entity<kit::InputState>& from,
                                                        const kit::InputEvent& event, kui::App& a) {
            if (event.kind != kit::InputEvent::Kind::change)
                return;
            if (const auto number = parse_aggregation_number(from.read(a).text(), decl))
                (*change)(
                    [&](const ScriptedAggregation& held) {
                        return held.with_number(name, *number);
                    },
                    a);
        });
    return state;
}

kui::Div number_field(const std::optional<Channel>& channel, const ScriptedAggregation& script,
                      const ScriptInputDecl& input, const std::string& id, const SharedEdit& change,
                      kui::Window& window, kui::App& app) {
    // A different script starts from its own values.
    const SharedNumberField field = window.element_state<SharedNumberField>(
        kui::ElementId(kui::SharedString(id), script.source_hash()),
        [&] { return make_number_field(script, input, change, window, app); });
    const bool valid =
        parse_aggregation_number(field->input.read(app).text(), *input.number()).has_value();
    auto box = kui::div().flex_1().min_w(kui::px(0));
    auto input_box = kit::Input(field->input).render(window, app);
    input_box.w_full();
    // Text that is no number for this input is marked, and the last number stays.
    if (!valid)
        input_box.text_color(kit::design::design_color("danger"));
    box.child(std::move(input_box));
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(0.25F)).w_full();
    row.child(std::move(box));
    if (auto suffix = axis::unit_suffix(number_unit(*input.number(), channel)))
        row.child(std::move(*suffix));
    return row;
}

}  // namespace

std::vector<ScriptInputDecl> aggregation_argument_inputs(const AggregationValue& aggregation,
                                                         const kui::App& app) {
    const ScriptedAggregation* script = script_of(aggregation);
    if (script == nullptr)
        return {};
    const auto library = aggregation_library_script(aggregation, app);
    if (!library)
        return recorded_inputs(*script);
    return library->meta ? library->meta->inputs : std::vector<ScriptInputDecl>{};
}

bool shows_aggregation_arguments(const AggregationValue& aggregation, const kui::App& app) {
    if (script_of(aggregation) == nullptr)
        return false;
    const auto library = aggregation_library_script(aggregation, app);
    // A declaration not read yet may still declare inputs.
    return !library || !library->meta || !library->meta->inputs.empty();
}

std::optional<double> parse_aggregation_number(std::string_view text, const NumberInputDecl& decl) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    if ((decl.min && value < *decl.min) || (decl.max && value > *decl.max))
        return std::nullopt;
    return value;
}

kui::AnyElement aggregation_channel_argument(const ScriptedAggregation& script,
                                             const ScriptInputDecl& input, const std::string& id,
                                             AggregationArgumentEdit change, kui::Window& window,
                                             kui::App& app) {
    return render_aggregation_argument_fields(
        {.id = id,
         .input = input,
         .value = script.channel_argument(input.name),
         .empty_text = "Not bound",
         .required_text = std::string(aggregation_channel_hint),
         .on_change =
             [change = std::move(change), name = input.name](std::optional<Channel> chosen,
                                                             kui::App& a) {
                 change(
                     [&](const ScriptedAggregation& held) {
                         return held.with_channel(name, chosen);
                     },
                     a);
             }},
        window, app);
}

std::optional<kui::Div> aggregation_argument_fields(const TableMetricEntry& entry,
                                                    const std::string& prefix,
                                                    const DialogRef& dialog, kui::Window& window,
                                                    kui::App& app) {
    return aggregation_argument_fields(
        entry.aggregation, entry.channel, prefix + "-aggregation-args",
        [dialog, key = entry.key](const ArgumentChange& edit, kui::App& a) {
            change_metric_argument(dialog, key, edit, a);
        },
        window, app);
}

std::optional<kui::Div> aggregation_argument_fields(const AggregationValue& aggregation,
                                                    const std::optional<Channel>& channel,
                                                    const std::string& id,
                                                    AggregationArgumentEdit change,
                                                    kui::Window& window, kui::App& app) {
    if (!shows_aggregation_arguments(aggregation, app))
        return std::nullopt;
    const ScriptedAggregation& script = *script_of(aggregation);
    const auto shared = std::make_shared<const AggregationArgumentEdit>(std::move(change));
    auto fields = kui::div();
    fields.id(kui::SharedString(id)).flex().flex_col().gap(kui::rems(0.5F)).w_full();
    if (!aggregation_library_script(aggregation, app))
        fields.child(kui::text(kui::SharedString(aggregation_script_missing_text)));
    for (const ScriptInputDecl& input : aggregation_argument_inputs(aggregation, app)) {
        const std::string field_id = id + "-" + input.name;
        if (input.number()) {
            fields.child(kui::div().child(kui::text(kui::SharedString(input.name))));
            fields.child(number_field(channel, script, input, field_id, shared, window, app));
        } else {
            fields.child(
                aggregation_channel_argument(script, input, field_id, *shared, window, app));
        }
    }
    return fields;
}

}  // namespace kelvanor::desk
