#pragma once

// The saved forms of channel identities and math channels. A channel is a
// one-member object naming its kind: {"Base":"Speed"}, {"Computed":"DeltaT"},
// {"Mandatory":"Rpm"}, {"Extra":{"system":"Logger","name":"Oil"}} or
// {"Math":{"Smoothed":{...}}} / {"Math":{"Scripted":{...}}}. Smoothed
// channels hold channels and scripted ones hold bindings of channels, so the
// forms nest; reading refuses nesting deeper than `max_channel_nesting`
// before descending, whatever carried the value.

#include <cstddef>
#include <memory>

#include "kelvanor-application/records/external_enums.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::application::records::channels {

namespace tl = ::kelvanor::telemetry;
namespace ts = ::kelvanor::telemetry::scripting;

// Channels inside channels deeper than this are refused with the JSON
// reader's "recursion limit exceeded".
inline constexpr std::size_t max_channel_nesting = 128;

const UnitEnumSpec& base_channel_spec();
const UnitEnumSpec& computed_channel_spec();
const UnitEnumSpec& mandatory_channel_spec();
using BaseChannel = UnitEnumOf<ts::BaseChannel, &base_channel_spec>;
using ComputedChannel = UnitEnumOf<ts::ComputedChannel, &computed_channel_spec>;
using MandatoryChannel = UnitEnumOf<ts::MandatoryChannel, &mandatory_channel_spec>;

// A recorded channel by its system and name; other keys are skipped.
const RecordSpec<tl::ChannelName>& channel_name_spec();
using ChannelName = RecordOf<tl::ChannelName, &channel_name_spec>;

struct ChannelDeclaration {
    using Value = ts::Channel;
    using Alternatives = ts::Channel::Value;
    static const ExternalEnumSpec<Alternatives>& spec();
    static Value from_alternatives(Alternatives&& alternatives);
    static const Alternatives& alternatives(const Value& channel) { return channel.value(); }
};

// The kind of a channel identity.
struct Channel {
    using Value = ts::Channel;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static bool read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                          std::size_t level);
    static Json write(const Value& value) { return ExternalEnum<ChannelDeclaration>::write(value); }
    static SchemaType schema_type() { return ExternalEnum<ChannelDeclaration>::schema_type(); }
};

// The channel a smoothed channel smooths, held by reference.
struct SharedChannel {
    using Value = std::shared_ptr<const ts::Channel>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static bool read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                          std::size_t level);
    static Json write(const Value& value);
    static SchemaType schema_type() { return Channel::schema_type(); }
};

const RecordSpec<ts::SmoothedMathChannel>& smoothed_math_channel_spec();
const RecordSpec<ts::ScriptedMathChannel>& scripted_math_channel_spec();
using SmoothedMathChannel = RecordOf<ts::SmoothedMathChannel, &smoothed_math_channel_spec>;
using ScriptedMathChannel = RecordOf<ts::ScriptedMathChannel, &scripted_math_channel_spec>;

struct MathChannelDeclaration {
    using Value = ts::MathChannel;
    using Alternatives = decltype(ts::MathChannel::value);
    static const ExternalEnumSpec<Alternatives>& spec();
    static Value from_alternatives(Alternatives&& alternatives) {
        return Value{std::move(alternatives)};
    }
    static const Alternatives& alternatives(const Value& math) { return math.value; }
};
using MathChannel = ExternalEnum<MathChannelDeclaration>;

// A number held as the 64 bits of its double, written as that unsigned integer.
struct DoubleBits {
    using Value = double;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type() { return kinds::U64::schema_type(); }
};

// An input's explicit binding: {"Channel":<channel>} or {"Number":<bits>}.
struct ScriptArgBindingDeclaration {
    using Value = ts::ScriptArgBinding;
    using Alternatives = decltype(ts::ScriptArgBinding::value);
    static const ExternalEnumSpec<Alternatives>& spec();
    static Value from_alternatives(Alternatives&& alternatives) {
        return Value{std::move(alternatives)};
    }
    static const Alternatives& alternatives(const Value& binding) { return binding.value; }
};
using ScriptArgBinding = ExternalEnum<ScriptArgBindingDeclaration>;
using ScriptArgs = kinds::Map<ScriptArgBinding>;

const RecordSpec<ts::InputContext>& input_context_spec();
using InputContext = RecordOf<ts::InputContext, &input_context_spec>;

// A canonical unit that the holder keeps optional but the form requires;
// none is written as "None".
struct DeclaredUnit {
    using Value = std::optional<tl::CanonicalUnit>;
    static constexpr bool named_by_string_or_map = true;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value) {
        return units::CanonicalUnit::write(value.value_or(tl::CanonicalUnit::None));
    }
    static SchemaType schema_type() { return units::CanonicalUnit::schema_type(); }
};

}  // namespace kelvanor::application::records::channels
