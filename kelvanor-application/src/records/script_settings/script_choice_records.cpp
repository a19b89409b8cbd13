/*
 * Maps script choices, aggregation settings, saved aggregations and detectors to and from JSON.
 * Most types are declared as records or untagged enums, while the two aggregation kinds have
 * hand-written read and write functions that branch on the JSON type: a string is an aggregation
 * name, an object is a script. A setting refers to a library script by path, whereas a saved
 * aggregation carries the script itself, source included. Saved detectors also go through a
 * conversion step after their fields are read, which brings the inline form of older pages to the
 * present one.
 */
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

#include "kelvanor-application/records/channels/script_modules_field.hpp"
#include "kelvanor-application/records/script_settings/saved_detector_configuration.hpp"

namespace kelvanor::application::records::script_settings {

using application::field;

namespace {

// The two expected texts differ because "script" means different things: in a saved aggregation it
// holds an object, in a setting it holds the library path as text.
constexpr std::string_view saved_aggregation_expected =
    R"(an aggregation name or {"script": {...}})";
constexpr std::string_view aggregation_setting_expected =
    R"(an aggregation name or {"script": "<library path>", "arguments": {...}})";
// Used as the description of ScriptAggregationSetting's arguments, from where it also reaches the
// generated JSON schema, so the wording is read by clients as well as by maintainers.
constexpr std::string_view aggregation_arguments_text =
    "Inputs by name; omitted inputs use their declared defaults (channel inputs their default "
    "channel for each outing). Number inputs are canonical (m/s, bar, seconds, degrees, 0-1 "
    "fractions), whatever unit an input declares; unit \"channel\" means the aggregated "
    "channel's canonical unit. Channel inputs bind {\"predefined\": \"brake\"} or "
    "{\"system\": ..., \"channel\": ...}; the script reads them as sample.channels.<input> at "
    "each sample of the aggregated channel. scripts.list reports each input's kind and unit.";

// The object form of a saved script aggregation: only the key "script".
struct ScriptKey {
    ts::SharedScriptedAggregation script{};
    static const RecordSpec<ScriptKey>& spec() {
        static const auto spec = declare_record<ScriptKey>(
            {.name = "SavedAggregation", .identity = "kelvanor_desk::widgets::SavedScript"},
            {field<&ScriptKey::script, kinds::Shared<ScriptedAggregation>>("script")});
        return spec;
    }
};

Json name_or_object_schema(SchemaGenerator& generator, const SchemaType& name,
                           const SchemaType& object) {
    Json schema = Json::object();
    // Both forms are requested from the generator rather than spelled out, so this schema follows
    // changes to the enum's or the record's declaration.
    schema["anyOf"] =
        Json::array({generator.request_subschema(name), generator.request_subschema(object)});
    return schema;
}

}  // namespace

// Alternative 0 is a bare value, so a number input is written as 0.5 and not wrapped in an object;
// the other two are objects. The indexes are positions in Alternatives and have to follow its
// order.
const UntaggedEnumSpec<ArgumentChoice::Alternatives>& ArgumentChoice::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "ArgumentChoice",
        .identity = "kelvanor_application::channels::ArgumentChoice",
        .variants = {untagged_value<Alternatives, 0, kinds::F64>(),
                     untagged_struct<Alternatives, 1>(), untagged_struct<Alternatives, 2>()}};
    return spec;
}

// The source hash is a plain required text here, while ScriptAggregationSetting makes it optional:
// this choice always names one exact version of the script. Arguments may be left out.
const RecordSpec<ScriptChoice>& ScriptChoice::spec() {
    static const auto spec = declare_record<ScriptChoice>(
        {.name = "Script", .identity = "kelvanor_application::channels::ChannelChoice::Script"},
        {field<&ScriptChoice::script, kinds::Text>(
             "script", {.description = "Normalized library-relative path from scripts.list."}),
         field<&ScriptChoice::script_revision, kinds::Text>(
             "script_revision",
             {.description = "Exact source hash from scripts.list/read/validation."}),
         field<&ScriptChoice::arguments, ArgumentChoices>(
             "arguments", {.defaulted = true,
                           .description = "Values by input name. Numbers are canonical (m/s, bar, "
                                          "seconds,\ndegrees, 0-1 fractions), whatever unit the "
                                          "input declares;\nscripts.list reports each number "
                                          "input's unit and canonical_unit."})});
    return spec;
}

const UntaggedEnumSpec<ChannelChoice::Alternatives>& ChannelChoice::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "ChannelChoice",
        .identity = "kelvanor_application::channels::ChannelChoice",
        .variants = {untagged_struct<Alternatives, 0>(), untagged_struct<Alternatives, 1>(),
                     untagged_struct<Alternatives, 2>()}};
    return spec;
}

// script_setting_schema walks these fields, so adding, reordering or rewording one changes the
// published schema too. The value type does not follow along: member_schema treats "arguments" as
// an object and the rest as strings, so a field of another kind has to be handled there as well.
const RecordSpec<ScriptAggregationSetting>& ScriptAggregationSetting::spec() {
    using S = ScriptAggregationSetting;
    static const auto spec = declare_record<S>(
        {.name = "ScriptAggregationSetting",
         .identity = "kelvanor_desk::widgets::ScriptAggregationSetting",
         .description = "A library aggregation script (kind = \"aggregation\") from scripts.list."},
        {field<&S::script, kinds::Text>("script", {.description = "Library-relative script path."}),
         field<&S::script_revision, kinds::Optional<kinds::Text>>(
             "script_revision", {.description = "Optional exact SHA-256 source revision."}),
         field<&S::arguments, ArgumentChoices>(
             "arguments", {.defaulted = true, .description = aggregation_arguments_text}),
         field<&S::name, kinds::Optional<kinds::Text>>(
             "name", {.description = "Published display name; ignored on input."})});
    return spec;
}

// The JSON type alone picks the branch, so a string that names no aggregation is not tried as a
// script path. Numbers, arrays and null are refused with the expected text. In both accepted
// branches out is assigned before the result is returned, so after a failure its content has no
// meaning and callers must go by the result.
ReadResult AggregationSettingKind::read(Json& value, Value& out, const ReadContext& context) {
    if (value.is_string()) {
        widgets::AggregationKind kind{};
        auto read = UnitEnum<widgets::AggregationKind>::read(value, kind, context);
        out.value = kind;
        return read;
    }
    if (value.is_object()) {
        ScriptAggregationSetting script;
        auto read = Record<ScriptAggregationSetting>::read(value, script, context);
        out.value = std::move(script);
        return read;
    }
    return std::unexpected(invalid_type_text(value, aggregation_setting_expected));
}

// The inverse of read: a kind becomes its name, and the script form an object. std::get throws if
// the value holds neither.
Json AggregationSettingKind::write(const Value& value) {
    if (const auto* kind = std::get_if<widgets::AggregationKind>(&value.value)) {
        return UnitEnum<widgets::AggregationKind>::write(*kind);
    }
    return Record<ScriptAggregationSetting>::write(std::get<ScriptAggregationSetting>(value.value));
}

// As in ScriptChoice, the source hash is a required text, so an event script is tied to an exact
// revision. Leaving out arguments is different from binding inputs explicitly, since inputs that
// are not given keep their automatic defaults.
const RecordSpec<EventScript>& EventScript::spec() {
    static const auto spec = declare_record<EventScript>(
        {.name = "Script", .identity = "kelvanor_application::page_events::Script"},
        {field<&EventScript::script, kinds::Text>(
             "script", {.description = "Normalized library-relative event script path."}),
         field<&EventScript::script_revision, kinds::Text>("script_revision"),
         field<&EventScript::arguments, ArgumentChoices>(
             "arguments", {.defaulted = true,
                           .description = "Replaces explicit bindings. Omitted inputs retain "
                                          "automatic defaults."})});
    return spec;
}

// Only the script has to be given; enabled may be left out.
const RecordSpec<DetectorConfiguration>& DetectorConfiguration::spec() {
    static const auto spec = declare_record<DetectorConfiguration>(
        {.name = "Detector", .identity = "kelvanor_application::page_events::Detector"},
        {field<&DetectorConfiguration::script, Record<EventScript>>("script"),
         field<&DetectorConfiguration::enabled, kinds::Bool>(
             "enabled", {.defaulted = true, .description = "whether the detector runs"})});
    return spec;
}

namespace {

// Older pages kept a detector's script inline and named no library script:
// it is made again as a new detector of that script (the script's file names
// the library script, its bindings are the arguments) whose declaration is
// read again from its source; the record's identity, enabled state and, when
// it gives them, arguments stay.
void convert_inline_detector(SavedDetector& detector, const GivenFields& given) {
    // A detector that already names a library script is current and stays as read, as does one
    // without an inline script. Since a converted detector has a name, writing it and reading it
    // back does not convert it again.
    if (detector.script_name || !detector.script) {
        return;
    }
    // The inline script is copied, not moved, so detector stays intact until the last line. The
    // helper takes the arguments from the script's bindings, which means the script's args must
    // not be null.
    SavedDetector converted = saved_detector_from_configuration(
        {.script_name = std::optional<std::string>(detector.script->file_name_text()),
         .script = *detector.script});
    // Runs after the helper has copied the arguments, so they come from the stored bindings and
    // not from the refreshed script.
    converted.script = converted.script->refresh_declaration();
    // The helper made a random id and set enabled to true; both are overwritten here, otherwise
    // the detector would lose its identity on the page and a disabled one would start running.
    converted.id = detector.id;
    converted.enabled = detector.enabled;
    // Tests whether the key was present, not whether the map is empty. A record with "arguments":
    // {} ends up with no arguments, while one without the key takes the bindings stored in its
    // script.
    if (given.has("arguments")) {
        converted.arguments = std::move(detector.arguments);
    }
    detector = std::move(converted);
}

}  // namespace

// The defaulted fields let both generations of the record be read: the present form gives
// script_name, the older one only an inline script. convert_inline_detector then works on the
// filled detector and is told which keys were given. An absent script_name or script is omitted on
// writing instead of being written as null.
const RecordSpec<SavedDetector>& SavedDetector::spec() {
    // Read under the name older pages used, which the length message shows.
    static const auto spec = declare_record<SavedDetector>(
        {.name = "Saved",
         .identity = "kelvanor_desk::events::Detector",
         .unknown_keys = UnknownKeys::skip},
        {field<&SavedDetector::id, kinds::UuidText>(
             "id", {.defaulted = true, .description = "the detector's identity on the page"}),
         field<&SavedDetector::script_name, kinds::Optional<kinds::Text>>(
             "script_name", {.defaulted = true, .omit = Omit::when_none}),
         field<&SavedDetector::arguments, channels::ScriptArgs>(
             "arguments",
             {.defaulted = true, .description = "the bindings of the script's inputs"}),
         field<&SavedDetector::script, kinds::Optional<channels::ScriptedMathChannel>>(
             "script", {.defaulted = true, .omit = Omit::when_none}),
         field<&SavedDetector::enabled, kinds::Bool>("enabled")},
        nullptr, &convert_inline_detector);
    return spec;
}

const RecordSpec<ts::ScriptedAggregation>& scripted_aggregation_spec() {
    using S = ts::ScriptedAggregation;
    // The maps are held shared, so a map is left out when what it writes is the empty map's.
    constexpr FieldOptions left_out_when_empty = {.defaulted = true, .omit = Omit::when_default};
    // Name and source are required; the rest of the fields written out here may be missing when
    // read. Defaulted alone does not affect writing, so an empty args or description is still
    // written, while channels and settings are left out when empty. Numbers are kept as the bits
    // of their doubles, so a value such as 0.1 comes back exactly, with no rounding through
    // decimal text.
    static const auto spec = declare_record<S>(
        {.name = "ScriptedAggregation",
         .identity = "telemetry::scripting::ScriptedAggregation",
         .unknown_keys = UnknownKeys::skip},
        {field<&S::name, kinds::Shared<kinds::Text>>("name"),
         field<&S::description, kinds::Shared<kinds::Text>>("description", {.defaulted = true}),
         field<&S::unit, units::AggregateUnit>("unit", {.defaulted = true}),
         field<&S::source, kinds::Shared<kinds::Text>>("source"),
         field<&S::file_name, kinds::Optional<kinds::Shared<kinds::Text>>>("file_name",
                                                                           {.defaulted = true}),
         field<&S::args, kinds::Shared<kinds::Map<channels::DoubleBits>>>(
             "args", {.defaulted = true,
                      .description = "the numbers of the number inputs, as the bits of their "
                                     "doubles"}),
         field<&S::channels, kinds::Shared<kinds::Map<channels::Channel>>>("channels",
                                                                           left_out_when_empty),
         channels::script_modules_field<&S::modules>(),
         field<&S::settings, kinds::Shared<units::ScriptSettings>>("settings",
                                                                   left_out_when_empty)});
    return spec;
}

// Branches as AggregationSettingKind::read does, but the object holds the whole aggregation under
// "script" instead of a library path. Again out is set even when reading fails, so the result
// decides whether it may be used.
ReadResult SavedAggregationKind::read(Json& value, Value& out, const ReadContext& context) {
    if (value.is_string()) {
        widgets::AggregationKind kind{};
        auto read = UnitEnum<widgets::AggregationKind>::read(value, kind, context);
        out.value = kind;
        return read;
    }
    if (value.is_object()) {
        ScriptKey script;
        auto read = Record<ScriptKey>::read(value, script, context);
        // ScriptKey exists just to describe the JSON wrapper; the value keeps the shared script
        // inside it, and write wraps it again.
        out.value = std::move(script.script);
        return read;
    }
    return std::unexpected(invalid_type_text(value, saved_aggregation_expected));
}

Json SavedAggregationKind::write(const Value& value) {
    if (const auto* kind = std::get_if<widgets::AggregationKind>(&value.value)) {
        return UnitEnum<widgets::AggregationKind>::write(*kind);
    }
    return Record<ScriptKey>::write(
        ScriptKey{std::get<ts::SharedScriptedAggregation>(value.value)});
}

// Offers the same two forms that read accepts, a name or the object with "script", so a form added
// to read has to be added here too.
SchemaType SavedAggregationKind::schema_type() {
    return {"SavedAggregation", "kelvanor_desk::widgets::SavedAggregation", false,
            [](SchemaGenerator& generator) {
                return name_or_object_schema(generator,
                                             UnitEnum<widgets::AggregationKind>::schema_type(),
                                             Record<ScriptKey>::schema_type());
            }};
}

}  // namespace kelvanor::application::records::script_settings
