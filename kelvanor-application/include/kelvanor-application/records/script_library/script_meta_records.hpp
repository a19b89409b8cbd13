#pragma once

// The stored forms of a library script's declaration (its kind, name,
// description, unit and declared inputs) and of the math channel registry's
// record of each library file, the list kept under "math-channels". These
// records skip keys they do not know; a channel input's default refuses them.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::application::records::script_library {

enum class ScriptKind { math, events, aggregation };
const UnitEnumSpec& unit_enum_spec(ScriptKind);

struct RecordedDefault {
    std::string channel{};
    std::optional<std::string> system{};
    static const RecordSpec<RecordedDefault>& spec();
};

struct PredefinedDefault {
    std::string predefined{};  // the name of a standard channel
    static const RecordSpec<PredefinedDefault>& spec();
};

// The channel a channel input takes when it is not bound.
struct ChannelDefault {
    using Alternatives = std::variant<RecordedDefault, PredefinedDefault>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

struct ChannelInput {
    std::optional<std::string> unit{};
    std::optional<::kelvanor::telemetry::CanonicalUnit> canonical_unit{};
    std::optional<ChannelDefault> default_channel{};
    bool optional = false;
    static const RecordSpec<ChannelInput>& spec();
};

struct NumberInput {
    double default_value = 0;
    std::optional<double> min{};
    std::optional<double> max{};
    std::optional<std::string> unit{};
    std::optional<::kelvanor::telemetry::CanonicalUnit> canonical_unit{};
    std::optional<std::string> setting{};
    bool required = false;
    static const RecordSpec<NumberInput>& spec();
};

// The kind of a declared input, tagged by "kind" inside the input's object.
struct ScriptInputKind {
    using Alternatives = std::variant<ChannelInput, NumberInput>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

struct ScriptInputDecl {
    std::string name{};
    std::optional<std::string> description{};
    ScriptInputKind kind{};
};

// One object: `name`, `description`, then the kind's tag and keys.
struct ScriptInputDeclKind {
    using Value = ScriptInputDecl;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

struct ScriptMeta {
    ScriptKind kind = ScriptKind::math;
    std::string name{};
    std::string description{};
    std::string unit{};
    ::kelvanor::telemetry::CanonicalUnit canonical_unit =
        ::kelvanor::telemetry::CanonicalUnit::None;
    std::vector<ScriptInputDecl> inputs{};
    static const RecordSpec<ScriptMeta>& spec();
};

// What the math channel registry keeps of one library file.
struct PersistedMathChannelDefinition {
    std::string file_name{};
    std::string source{};
    std::optional<ScriptMeta> meta{};
    ScriptKind kind = ScriptKind::math;
    std::optional<std::string> error{};
    bool read_failed = false;
    bool module = false;
    static const RecordSpec<PersistedMathChannelDefinition>& spec();
};

// One channel a preview input may be bound to: the binding to send back
// unchanged when it is taken, and its label.
struct PreviewChannelChoice {
    Json binding{};
    std::string label{};
    static const RecordSpec<PreviewChannelChoice>& spec();
};

struct NumberControl {
    double default_value = 0;
    std::optional<double> min{};
    std::optional<double> max{};
    std::optional<::kelvanor::telemetry::CanonicalUnit> canonical_unit{};
    static const RecordSpec<NumberControl>& spec();
};

struct ChannelControl {
    std::optional<std::string> unit{};
    bool optional = false;
    std::optional<std::string> automatic{};  // the channel taken when unbound, as text
    // One immutable list: copies of the control share it, and so may the controls of one
    // preview that offer the same channels.
    std::shared_ptr<const std::vector<PreviewChannelChoice>> choices =
        std::make_shared<const std::vector<PreviewChannelChoice>>();
    bool choices_truncated = false;
    static const RecordSpec<ChannelControl>& spec();
};

// The kind of a preview input, tagged by "kind" inside the input's object.
struct InputKind {
    using Alternatives = std::variant<NumberControl, ChannelControl>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

// One input of a script with its current choices, as the analysis worker
// describes it to the script preview. Only read.
struct InputControl {
    std::string name{};
    std::optional<std::string> description{};
    InputKind kind{};
};

struct InputControlKind {
    using Value = InputControl;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
};

// The value under "math-channels": one definition per library file.
using MathChannelDefinitions = kinds::List<Record<PersistedMathChannelDefinition>>;
inline constexpr std::string_view math_channels_key = "math-channels";

}  // namespace kelvanor::application::records::script_library
