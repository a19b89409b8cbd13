/*
 * Draws the argument fields of a scripted aggregation and turns each edit into a new script value.
 * An edit travels as a function from the held script to its replacement, so for a dialog's metric
 * it applies to the script held when the edit arrives, not to the one that was drawn. Scripts are
 * shared and const, so an edit swaps the pointer and leaves other holders of the old script
 * untouched.
 */
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"

#include <memory>

#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using DialogRef = kui::WeakEntity<AddTableDialogState>;
using telemetry::scripting::Channel;
using telemetry::scripting::ScriptArgBinding;
using telemetry::scripting::ScriptedAggregation;
using telemetry::scripting::SharedScriptedAggregation;

SharedScriptedAggregation script_of(const AggregationValue& aggregation) {
    // The result is null both for a value that holds no script and for one that holds a null
    // script pointer, so callers need a single test.
    const auto* scripted = std::get_if<SharedScriptedAggregation>(&aggregation.value);
    return scripted ? *scripted : nullptr;
}

// Replaces the metric's script by the same script with one argument changed.
void change_metric_argument(const DialogRef& dialog, std::uint64_t key,
                            const AggregationScriptEdit& edit, kui::App& app) {
    (void)app.update(dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
        // The metric may have been removed since the fields were drawn. The key then matches
        // nothing and the edit is dropped.
        const auto entry = std::ranges::find(s.metrics, key, &TableMetricEntry::key);
        if (entry == s.metrics.end())
            return;
        const SharedScriptedAggregation script = script_of(entry->aggregation);
        // The metric may also have been switched to an aggregation without a script, which leaves
        // nothing to edit.
        if (script == nullptr)
            return;
        s.replace_aggregation(
            key, AggregationValue{std::make_shared<const ScriptedAggregation>(edit(*script))}, cx);
    });
    // This stands outside the update, so the windows are refreshed even when the edit was dropped.
    app.refresh_windows();
}

// The script with one argument bound; without a binding the input goes back to its default
// (a number) or to automatic (a channel).
ScriptedAggregation with_binding(const ScriptedAggregation& held, const std::string& input,
                                 const std::optional<ScriptArgBinding>& binding) {
    if (binding && binding->number())
        return held.with_number(input, *binding->number());
    if (binding && binding->channel())
        return held.with_channel(input, *binding->channel());
    // Reached only when there is no number or channel to bind. An input present in args is cleared
    // there; any other name is cleared as a channel input.
    if (held.args->contains(input))
        return held.with_arg(input, std::nullopt);
    return held.with_channel(input, std::nullopt);
}

// The argument editor of the script, whose edits reach `change`.
ScriptAggregationArgs script_arguments(const SharedScriptedAggregation& script,
                                       const std::optional<Channel>& channel, const std::string& id,
                                       AggregationArgumentEdit change, const kui::App& app) {
    return ScriptAggregationArgs::create(
        id, script, channel_unit_kind(channel, app),
        [change = std::move(change)](const std::string& input,
                                     std::optional<ScriptArgBinding> binding, kui::App& a) {
            // The edit refers to input and binding by reference, so change has to run it before
            // returning. Keeping it for later would leave it with dangling references.
            change(
                [&](const ScriptedAggregation& held) { return with_binding(held, input, binding); },
                a);
        });
}

}  // namespace

bool shows_aggregation_arguments(const AggregationValue& aggregation, const kui::App& app) {
    if (script_of(aggregation) == nullptr)
        return false;
    // The library's copy decides only whether fields are shown. A script the library does not have
    // still gets them, because nothing then proves that it takes no inputs.
    const auto library = aggregation_library_script(aggregation, app);
    // A declaration not read yet may still declare inputs.
    return !library || !library->meta || !library->meta->inputs.empty();
}

// Unlike the functions below, this does not ask shows_aggregation_arguments first, so a caller
// that wants no editor for a script without inputs has to test that itself.
kui::AnyElement aggregation_script_arguments(const SharedScriptedAggregation& script,
                                             const std::optional<Channel>& channel,
                                             const std::string& id, AggregationArgumentEdit change,
                                             kui::Window& window, kui::App& app) {
    // The declaration is read from the record's own source, whether or not the library still
    // has the script.
    return script_arguments(script, channel, id, std::move(change), app).render(window, app);
}

std::optional<kui::Div> aggregation_argument_fields(const TableMetricEntry& entry,
                                                    const std::string& prefix,
                                                    const DialogRef& dialog, kui::Window& window,
                                                    kui::App& app) {
    // The callback keeps the key and not the entry, which is a reference into a list that can grow
    // or shrink before the edit comes.
    return aggregation_argument_fields(
        entry.aggregation, entry.channel, prefix + "-aggregation-args",
        [dialog, key = entry.key](const AggregationScriptEdit& edit, kui::App& a) {
            change_metric_argument(dialog, key, edit, a);
        },
        window, app);
}

std::optional<kui::Div> aggregation_argument_fields(const AggregationValue& aggregation,
                                                    const std::optional<Channel>& channel,
                                                    const std::string& id,
                                                    AggregationArgumentEdit change,
                                                    kui::Window& window, kui::App& app) {
    // This test also rules out a null script, since shows_aggregation_arguments returns false for
    // one. The call to script_arguments below relies on that.
    if (!shows_aggregation_arguments(aggregation, app))
        return std::nullopt;
    // The fields read the script's declaration from the record's own source, whether or not
    // the library still has the script.
    auto fields = kui::div();
    fields.id(kui::SharedString(id)).flex().flex_col().gap(kui::rems(0.5F)).w_full();
    fields.child(script_arguments(script_of(aggregation), channel, id, std::move(change), app)
                     .render(window, app));
    return fields;
}

}  // namespace kelvanor::desk
