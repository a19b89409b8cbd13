/*
 * Builds the labelled row in which the arguments of a scripted aggregation are edited, or nothing
 * when there is none to show. Two gates come first: the saved value must hold a script, and
 * shows_aggregation_arguments must agree. Then the argument fields are nested beside a label
 * column, inside a block that carries the caller's id.
 */
#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"

#include <memory>

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace ss = application::records::script_settings;
namespace ts = telemetry::scripting;

std::optional<kui::Div> aggregation_argument_block(const ss::SavedAggregation& aggregation,
                                                   const std::optional<ts::Channel>& channel,
                                                   const std::string& id,
                                                   ScriptArgumentChange change, kui::Window& window,
                                                   kui::App& app) {
    // The saved value is a variant; when it holds anything but a script, the caller gets nullopt
    // instead of an empty row.
    const auto* saved =
        std::get_if<telemetry::scripting::SharedScriptedAggregation>(&aggregation.value);
    if (saved == nullptr)
        return std::nullopt;
    const auto& script = *saved;
    const AggregationValue value{script};
    if (!shows_aggregation_arguments(value, app))
        return std::nullopt;
    // The fields beside a label naming the script whose arguments they are.
    auto fields = kui::div();
    // Growing with a minimum width of zero lets the fields fill what the label leaves, yet shrink
    // below their content's width.
    fields.flex().flex_col().gap(kui::px(6)).flex_1().min_w(kui::px(0));
    // The callback is moved on here, so it can't be used again further down.
    fields.child(aggregation_script_arguments(script, channel, id, std::move(change), window, app));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_start()
        .w_full()
        .gap(kui::px(16))
        .child(settings_form::label_column(kui::SharedString("Aggregation arguments"),
                                           kui::SharedString(*script->name)))
        .child(std::move(fields));
    auto block = kui::div();
    block.id(kui::SharedString(id)).flex().w_full().child(std::move(row));
    return block;
}

}  // namespace kelvanor::desk
