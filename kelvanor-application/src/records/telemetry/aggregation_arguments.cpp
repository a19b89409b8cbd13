/*
 * Declares how a request names an aggregation: a built-in name, or a library script with inputs.
 * Two untagged enumerations do the work, so the data holds no tag and the form of a value decides
 * which alternative it is. AggregationInput covers one input of a script,
 * ScriptAggregationArgument collects such inputs by name, and AggregationArgument puts the script
 * form beside the built-in names. The records marked with `variant_of` are the struct alternatives
 * of these enumerations.
 */
#include "kelvanor-application/records/telemetry/aggregation_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// These strings are the values a request writes, such as "mean"; the parameter only selects the
// overload. They are also the first alternative of AggregationArgument.
const UnitEnumSpec& unit_enum_spec(Aggregation) {
    static const UnitEnumSpec spec{
        .name = "Aggregation",
        .identity = "kelvanor_application::telemetry::Aggregation",
        .names = {"first", "last", "change", "mean", "integral", "median", "min", "max"}};
    return spec;
}

// `variant_of` repeats the `.name` of the enclosing enumeration as text, so renaming
// AggregationInput means changing it here too.
const RecordSpec<PredefinedInput>& PredefinedInput::spec() {
    static const auto spec = declare_record<PredefinedInput>(
        {.name = "Predefined",
         .identity = "kelvanor_application::telemetry::AggregationInput::Predefined",
         .variant_of = "AggregationInput"},
        {application::field<&PredefinedInput::predefined, kinds::Text>("predefined")});
    return spec;
}

// Both keys are needed to name a recorded channel; neither has a default.
const RecordSpec<RecordedInput>& RecordedInput::spec() {
    static const auto spec = declare_record<RecordedInput>(
        {.name = "Recorded",
         .identity = "kelvanor_application::telemetry::AggregationInput::Recorded",
         .variant_of = "AggregationInput"},
        {application::field<&RecordedInput::system, kinds::Text>("system"),
         application::field<&RecordedInput::channel, kinds::Text>("channel")});
    return spec;
}

// The numbers 0, 1 and 2 are positions in Alternatives, so reordering that list means changing
// them as well. A value of 0.5 fits the first, an object with `predefined` the second, and an
// object with `system` and `channel` the third. With no tag to help, a new alternative needs a
// form that differs from these.
const UntaggedEnumSpec<AggregationInput::Alternatives>& AggregationInput::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "AggregationInput",
        .identity = "kelvanor_application::telemetry::AggregationInput",
        .variants = {untagged_value<Alternatives, 0, kinds::F64>(),
                     untagged_struct<Alternatives, 1>(), untagged_struct<Alternatives, 2>()},
        .description = "A number, or a channel for a channel input."};
    return spec;
}

// Numbers are given in canonical units, so a speed of 180 km/h is passed as 50 and 35 percent as
// 0.35. Leaving out `script_revision` accepts the script as it stands, while giving one turns a
// changed script into a conflict.
const RecordSpec<ScriptAggregationArgument>& ScriptAggregationArgument::spec() {
    static const auto spec = declare_record<ScriptAggregationArgument>(
        {.name = "ScriptAggregationArgument",
         .identity = "kelvanor_application::telemetry::ScriptAggregationArgument"},
        {application::field<&ScriptAggregationArgument::script, kinds::Text>(
             "script",
             {.description =
                  "Library-relative path of a `kind = \"aggregation\"` script from scripts.list."}),
         application::field<&ScriptAggregationArgument::script_revision,
                            kinds::Optional<kinds::Text>>(
             "script_revision", {.defaulted = true,
                                 .description = "Optional exact source revision from "
                                                "scripts.list/read; a mismatch is a conflict."}),
         application::field<&ScriptAggregationArgument::arguments,
                            kinds::Map<UntaggedEnum<AggregationInput>>>(
             "arguments",
             {.defaulted = true,
              .description =
                  "Inputs by name. Number inputs are canonical (m/s, bar, 0-1 for\n"
                  "percentages); `unit = \"channel\"` inputs are in the aggregated channel's\n"
                  "canonical unit. Channel inputs, which the script reads as\n"
                  "`sample.channels.<input>`, bind `{\"predefined\": ...}` or\n"
                  "`{\"system\": ..., \"channel\": ...}`. Omitted inputs use their declared\n"
                  "defaults, channel inputs their default channel."})});
    return spec;
}

// `script` holds a value of any form here, whereas the same key in ScriptAggregationArgument is a
// text path.
const RecordSpec<ResolvedAggregation>& ResolvedAggregation::spec() {
    static const auto spec = declare_record<ResolvedAggregation>(
        {.name = "Resolved",
         .identity = "kelvanor_application::telemetry::AggregationArgument::Resolved",
         .variant_of = "AggregationArgument"},
        {application::field<&ResolvedAggregation::script, kinds::AnyValue>("script")});
    return spec;
}

// The text "mean" is alternative 0, and an object whose `script` is a path is alternative 1.
// Alternative 2 is declared write-only: it uses the key `script` as well, so as an input form it
// could not be told from alternative 1 by its key.
const UntaggedEnumSpec<AggregationArgument::Alternatives>& AggregationArgument::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "AggregationArgument",
        .identity = "kelvanor_application::telemetry::AggregationArgument",
        .variants = {untagged_value<Alternatives, 0, UnitEnum<Aggregation>>(),
                     untagged_value<Alternatives, 1, Record<ScriptAggregationArgument>>(),
                     untagged_write_only<Alternatives, 2>()},
        .description = "A built-in aggregation name, or an aggregation script from the library."};
    return spec;
}

// Has no keys; its identity keeps it apart from the Empty of the script records.
const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::telemetry::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
