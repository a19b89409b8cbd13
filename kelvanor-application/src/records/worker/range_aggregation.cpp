/*
 * Describes how a query asks for an aggregation over a range: by a built-in name or by a script
 * with its inputs. RangeAggregation joins the two forms without a tag, so the shape of the value
 * alone tells them apart. The script form wraps a ScriptAggregationSpec in an object under the key
 * `script`. The aggregate query in telemetry_query.cpp takes a list of these values and can mix
 * both forms.
 */
#include "kelvanor-application/records/worker/range_aggregation.hpp"

#include "kelvanor-application/records/worker/checked_setting_value.hpp"
#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::application::records::worker {

const UnitEnumSpec& unit_enum_spec(NativeAggregation) {
    // The names are taken from the telemetry library's own table, so a name added there is
    // accepted here with no edit. NativeAggregation has to keep the order of that table, as names
    // and enumerators meet only by position.
    static const UnitEnumSpec spec{
        .name = "NativeAggregation",
        .identity = "kelvanor_analysis::Aggregation",
        .names = {telemetry::aggregation_names.begin(), telemetry::aggregation_names.end()}};
    return spec;
}

const RecordSpec<ScriptAggregationSpec>& ScriptAggregationSpec::spec() {
    using S = ScriptAggregationSpec;
    // Only `source` isn't marked as defaulted, so the shortest script form is an object holding
    // the source text alone.
    static const auto spec = declare_record<S>(
        {.name = "ScriptAggregationSpec", .identity = "kelvanor_analysis::ScriptAggregationSpec"},
        {application::field<&S::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true, .description = "the script's library path, its label"}),
         application::field<&S::source, kinds::Text>("source",
                                                     {.description = "the script's source"}),
         application::field<&S::modules, scripting::ScriptModules>(
             "modules", {.defaulted = true, .description = "the modules the script requires"}),
         application::field<&S::arguments, kinds::Map<kinds::F64>>(
             "arguments", {.defaulted = true, .description = "number inputs by name"}),
         application::field<&S::inputs, kinds::Map<UntaggedEnum<script_queries::Binding>>>(
             "inputs", {.defaulted = true, .description = "bound inputs by name"}),
         application::field<&S::channel_inputs, kinds::Bool>(
             "channel_inputs",
             {.defaulted = true, .description = "whether the script reads channel inputs"}),
         application::field<&S::settings, kinds::Map<CheckedSettingValue>>(
             "settings", {.defaulted = true, .description = "the script's setting values"})});
    return spec;
}

const RecordSpec<ScriptRangeAggregation>& ScriptRangeAggregation::spec() {
    // The record has the single member `script`, which gives this alternative an object shape that
    // can't be confused with a plain name.
    static const auto spec = declare_record<ScriptRangeAggregation>(
        {.name = "Script",
         .identity = "kelvanor_analysis::RangeAggregation::Script",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "RangeAggregation"},
        {application::field<&ScriptRangeAggregation::script, Record<ScriptAggregationSpec>>(
            "script", {.description = "the aggregation script"})});
    return spec;
}

const UntaggedEnumSpec<RangeAggregation::Alternatives>& RangeAggregation::spec() {
    // Index 0 is the name form and index 1 the object form; both must match the order of
    // Alternatives. A further alternative needs a shape of its own, since no tag would separate it
    // from these.
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "RangeAggregation",
        .identity = "kelvanor_analysis::RangeAggregation",
        .variants = {untagged_value<Alternatives, 0, UnitEnum<NativeAggregation>>(),
                     untagged_struct<Alternatives, 1>()},
        .description = "A built-in aggregation name, or an aggregation script."};
    return spec;
}

}  // namespace kelvanor::application::records::worker
