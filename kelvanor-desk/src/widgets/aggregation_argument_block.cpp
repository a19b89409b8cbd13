#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"

#include <memory>

#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace ss = application::records::script_settings;
namespace ts = telemetry::scripting;

// Numbers are held in canonical units; "channel" means the aggregated channel's unit.
std::optional<kui::SharedString> number_unit(const ts::NumberInputDecl& decl,
                                             const std::optional<ts::Channel>& channel) {
    std::optional<telemetry::CanonicalUnit> kind;
    if (decl.unit == "channel" && channel) {
        if (const auto* computed = channel->computed())
            kind = ts::canonical_unit(*computed);
        else if (const auto* base = channel->base())
            kind = ts::canonical_unit(*base);
    } else if (decl.concrete_unit) {
        kind = decl.concrete_unit->kind();
    }
    if (!kind)
        return std::nullopt;
    return kui::SharedString(std::string(telemetry::ConcreteUnit::canonical_of(*kind).symbol()));
}

// A number field kept under its id; its edits reach the latest frame's owner.
struct NumberField {
    kui::Entity<kit::InputState> input;
    std::shared_ptr<ScriptArgumentChange> change = std::make_shared<ScriptArgumentChange>();
    kui::Subscription edits;
};

kui::Div number_field(const ts::ScriptedAggregation& script, const ts::ScriptInputDecl& input,
                      const std::optional<ts::Channel>& channel, const std::string& id,
                      ScriptArgumentChange change, kui::Window& window, kui::App& app) {
    const ts::NumberInputDecl decl = *input.number();
    // A different script starts from its own values.
    auto& kept = window.element_state<std::shared_ptr<NumberField>>(
        kui::ElementId(kui::SharedString(id), script.source_hash()), [&] {
            const double shown = script.number_argument(input.name).value_or(decl.default_value);
            auto field = std::make_shared<NumberField>(NumberField{
                .input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
                    return kit::InputState::make(window, cx)
                        .default_value(ts::format_number_argument(shown));
                }),
                .change = std::make_shared<ScriptArgumentChange>(),
                .edits = {}});
            field->edits = app.subscribe<kit::InputEvent>(
                field->input, [handler = field->change, name = input.name, decl](
                                  const kui::Entity<kit::InputState>& from,
                                  const kit::InputEvent& event, kui::App& a) {
                    if (event.kind != kit::InputEvent::Kind::change || !*handler)
                        return;
                    if (const auto number = parse_aggregation_number(from.read(a).text(), decl))
                        (*handler)(
                            [&](const ts::ScriptedAggregation& held) {
                                return held.with_number(name, *number);
                            },
                            a);
                });
            return field;
        });
    *kept->change = std::move(change);
    const bool valid = parse_aggregation_number(kept->input.read(app).text(), decl).has_value();
    auto input_box = kit::Input(kept->input).render(window, app);
    input_box.w_full();
    if (!valid)
        input_box.text_color(kit::design::design_color("danger"));
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::px(4)).w_full();
    row.child(kui::div().flex_1().min_w(kui::px(0)).child(std::move(input_box)));
    if (auto suffix = axis::unit_suffix(number_unit(decl, channel)))
        row.child(std::move(*suffix));
    return row;
}

}  // namespace

std::optional<kui::Div> aggregation_argument_block(const ss::SavedAggregation& aggregation,
                                                   const std::optional<ts::Channel>& channel,
                                                   const std::string& id,
                                                   ScriptArgumentChange change, kui::Window& window,
                                                   kui::App& app) {
    const auto* saved = std::get_if<ss::ScriptedAggregation>(&aggregation.value);
    if (saved == nullptr)
        return std::nullopt;
    const auto script = runnable_script(*saved);
    const AggregationValue value{script};
    if (!shows_aggregation_arguments(value, app))
        return std::nullopt;
    // The fields beside a label naming the script whose arguments they are.
    auto fields = kui::div();
    fields.flex().flex_col().gap(kui::px(6)).flex_1().min_w(kui::px(0));
    if (!aggregation_library_script(value, app))
        fields.child(kui::text(kui::SharedString(aggregation_script_missing_text)));
    for (const ts::ScriptInputDecl& input : aggregation_argument_inputs(value, app)) {
        const std::string field_id = id + "-" + input.name;
        if (input.number()) {
            fields.child(kui::div().child(kui::text(kui::SharedString(input.name))));
            fields.child(number_field(*script, input, channel, field_id, change, window, app));
        } else {
            fields.child(
                aggregation_channel_argument(*script, input, field_id, change, window, app));
        }
    }
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_start()
        .w_full()
        .gap(kui::px(16))
        .child(settings_form::label_column(kui::SharedString("Aggregation arguments"),
                                           kui::SharedString(saved->name)))
        .child(std::move(fields));
    auto block = kui::div();
    block.id(kui::SharedString(id)).flex().w_full().child(std::move(row));
    return block;
}

}  // namespace kelvanor::desk
