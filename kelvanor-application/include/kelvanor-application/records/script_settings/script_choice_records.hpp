#pragma once

// Scripts as widgets and pages hold them: the choice of a channel or of a
// script input's value in operation arguments, a library aggregation or event
// script chosen by path and revision, a page's event detectors, and complete
// aggregation scripts with their sources as saved widgets keep them.

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/telemetry/aggregation_arguments.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"

namespace kelvanor::application::records::script_settings {

namespace ts = ::kelvanor::telemetry::scripting;
using telemetry::PredefinedInput;
using telemetry::RecordedInput;

// The value given to one script input: a number (canonical unit), a
// predefined channel or a recorded channel; tried in that order.
struct ArgumentChoice {
    using Alternatives = std::variant<double, PredefinedInput, RecordedInput>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};
using ArgumentChoices = kinds::Map<UntaggedEnum<ArgumentChoice>>;

struct ScriptChoice {
    std::string script{};
    std::string script_revision{};
    std::map<std::string, ArgumentChoice, std::less<>> arguments{};
    static const RecordSpec<ScriptChoice>& spec();
};

// The channel an operation works with: predefined, recorded or a library math
// script with its inputs; read only.
struct ChannelChoice {
    using Alternatives = std::variant<PredefinedInput, RecordedInput, ScriptChoice>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

// A library aggregation script chosen as a widget's aggregation.
struct ScriptAggregationSetting {
    std::string script{};
    std::optional<std::string> script_revision{};
    std::map<std::string, ArgumentChoice, std::less<>> arguments{};
    std::optional<std::string> name{};  // published; ignored on input
    static const RecordSpec<ScriptAggregationSetting>& spec();
};

// A built-in aggregation (its name) or a library script (an object). Its schema is written in
// place where a setting is taken (aggregation_setting_json_schema).
struct AggregationSetting {
    std::variant<widgets::AggregationKind, ScriptAggregationSetting> value;
};
struct AggregationSettingKind {
    using Value = AggregationSetting;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
};

// A library event script chosen for a detector.
struct EventScript {
    std::string script{};
    std::string script_revision{};
    std::map<std::string, ArgumentChoice, std::less<>> arguments{};
    static const RecordSpec<EventScript>& spec();
};

// A detector of a page composition command.
struct DetectorConfiguration {
    EventScript script{};
    bool enabled = true;
    static const RecordSpec<DetectorConfiguration>& spec();
};

// A detector as a saved page holds it; a detector without an identity gets a new one.
struct SavedDetector {
    Uuid id = Uuid::random_v4();
    std::optional<std::string> script_name{};
    ts::ScriptArgs arguments{};
    std::optional<ts::ScriptedMathChannel> script{};
    bool enabled = false;
    static const RecordSpec<SavedDetector>& spec();
};

// A complete aggregation script as saved widgets keep it, read straight into the shared
// definition that runs it.
const RecordSpec<ts::ScriptedAggregation>& scripted_aggregation_spec();
using ScriptedAggregation = RecordOf<ts::ScriptedAggregation, &scripted_aggregation_spec>;

// A saved widget's aggregation: a built-in name or {"script": <ScriptedAggregation>}. Copies of
// a script choice share one definition, with what is derived from it once.
struct SavedAggregation {
    std::variant<widgets::AggregationKind, ts::SharedScriptedAggregation> value;
};
struct SavedAggregationKind {
    using Value = SavedAggregation;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

}  // namespace kelvanor::application::records::script_settings
