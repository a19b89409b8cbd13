/*
 * Describes how channel definitions, from plain recorded names to user math channels, are read and
 * written. A Channel is a tagged choice whose Math variant can hold a smoothed channel, which
 * leads through SharedChannel back to Channel, so reading is recursive. Both Channel readers, for
 * Json values and for text, take a NestingGuard first, and the two share one per-thread depth
 * count. The spec functions hand out tables built once on first use, while the small adapter kinds
 * convert values whose stored form differs from the written one.
 */
#include "kelvanor-application/records/channels/channel_records.hpp"

#include <bit>

#include "kelvanor-application/records/channels/script_modules_field.hpp"

namespace kelvanor::application::records::channels {
namespace {

// Channels being read on this thread, outermost first; readers keep no other
// state and may run on any thread.
thread_local std::size_t channel_depth = 0;

// Holds one level of channel_depth for as long as it lives. The destructor gives the level back on
// any way out of a reader, so channels side by side do not add up; only nested ones do. Copying is
// deleted because a copy would take a level off without having added one.
class NestingGuard {
  public:
    NestingGuard() { ++channel_depth; }
    ~NestingGuard() { --channel_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // The constructor has already counted the current channel, so exactly max_channel_nesting
    // levels are accepted. With a limit of 2, the outer channel sees 1, its inner channel 2, and a
    // third level sees 3 and is refused.
    bool too_deep() const { return channel_depth > max_channel_nesting; }
};

// The unit is held as optional but every definition must give it; definitions have always been
// written with it.
FieldSpec<ts::ScriptedMathChannel> required_unit() {
    auto spec = application::field<&ts::ScriptedMathChannel::unit, DeclaredUnit>(
        "unit", {.description = "the kind of quantity of the channel's values"});
    // This must come after field() has built the shape, since it replaces the presence that
    // field() chose for an optional member.
    spec.shape.presence = Presence::required;
    return spec;
}

// Passed to declare_record as the starting value of a scripted channel, so a defaulted key that is
// absent keeps what is set here; for explicit_numbers that is false.
ts::ScriptedMathChannel scripted_initial() {
    ts::ScriptedMathChannel channel;
    // A saved definition without the flag predates it: its numbers are not
    // known to be explicit choices.
    channel.explicit_numbers = false;
    return channel;
}

}  // namespace

// The table lists names without enumerator values, so a name's position is its only tie to the
// enum. Reordering or inserting in the middle would shift the meaning of the names after it.
const UnitEnumSpec& base_channel_spec() {
    static const UnitEnumSpec spec{.name = "BaseChannel",
                                   .identity = "telemetry::scripting::BaseChannel",
                                   .names = {"Speed", "Heading", "Time", "Latitude", "Longitude"}};
    return spec;
}

const UnitEnumSpec& computed_channel_spec() {
    static const UnitEnumSpec spec{
        .name = "ComputedChannel",
        .identity = "telemetry::scripting::ComputedChannel",
        .names = {"DeltaT", "TimeGain", "LateralOffset", "TrackDistance", "DistanceTraveled",
                  "ElapsedTime", "LateralG", "LongitudinalG", "HorizontalG", "YawRate"}};
    return spec;
}

// LateralG, LongitudinalG and YawRate are also names of computed channels. The surrounding variant
// name, Mandatory or Computed, tells them apart, so the inner name alone does not identify a
// channel.
const UnitEnumSpec& mandatory_channel_spec() {
    static const UnitEnumSpec spec{
        .name = "MandatoryChannel",
        .identity = "telemetry::scripting::MandatoryChannel",
        .names = {"Throttle", "Brake", "Clutch", "Gear", "Rpm", "SteeringAngle", "LateralG",
                  "LongitudinalG", "VerticalG", "YawRate"}};
    return spec;
}

// Both parts are needed to identify a recorded channel, as two systems may use the same name. They
// are plain text, and this table folds neither case nor spaces.
const RecordSpec<tl::ChannelName>& channel_name_spec() {
    static const auto spec = declare_record<tl::ChannelName>(
        {.name = "ChannelName",
         .identity = "telemetry::ChannelName",
         .unknown_keys = UnknownKeys::skip,
         .description = "a recorded channel: its recording system and its name there"},
        {application::field<&tl::ChannelName::system, kinds::Text>(
             "system", {.description = "the recording system or group, exactly as recorded"}),
         application::field<&tl::ChannelName::name, kinds::Text>(
             "name", {.description = "the channel's name within that system, exactly as "
                                     "recorded"})});
    return spec;
}

const ExternalEnumSpec<ChannelDeclaration::Alternatives>& ChannelDeclaration::spec() {
    using A = Alternatives;
    // The number in each entry is the position of that type in Alternatives, while the string is
    // the written variant name. Changing the order of Alternatives means changing these numbers
    // too; the written names can stay as they are.
    static const auto spec = declare_external_enum<A>(
        {.name = "Channel",
         .identity = "telemetry::scripting::Channel",
         .variants = {external_newtype<A, 0, ComputedChannel>(
                          "Computed", "a channel computed from the outing's data"),
                      external_newtype<A, 1, BaseChannel>("Base", "one of the basic channels"),
                      external_newtype<A, 2, MandatoryChannel>(
                          "Mandatory", "a standard channel that files map to their own names"),
                      external_newtype<A, 3, ChannelName>(
                          "Extra", "any other recorded channel, by its name"),
                      external_newtype<A, 4, MathChannel>("Math", "a user math channel")},
         .description = "the identity of one channel"});
    return spec;
}

// Each alternative is moved into ts::Channel through the constructor for its type. The index is
// not carried over, so the types in Alternatives must stay distinct enough to pick the right
// constructor.
ts::Channel ChannelDeclaration::from_alternatives(Alternatives&& alternatives) {
    return std::visit([](auto&& value) { return ts::Channel(std::move(value)); },
                      std::move(alternatives));
}

ReadResult Channel::read(Json& value, Value& out, const ReadContext& context) {
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the nested read below, and the depth would never grow past one.
    const NestingGuard guard;
    // Refusing here, before the enum reader runs, ends the recursion with an ordinary read error
    // instead of letting deeply nested input use up the stack.
    if (guard.too_deep()) {
        return std::unexpected("recursion limit exceeded");
    }
    return ExternalEnum<ChannelDeclaration>::read(value, out, context);
}

bool Channel::read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                        std::size_t level) {
    const NestingGuard guard;
    // The depth test comes first, so && skips the nested read once the limit is passed. This path
    // reports failure as a bare false, with no message.
    return !guard.too_deep() &&
           ExternalEnum<ChannelDeclaration>::read_text(cursor, out, context, level);
}

ReadResult SharedChannel::read(Json& value, Value& out, const ReadContext& context) {
    // Reading goes into a local channel, and out is assigned only after success, so a failed read
    // leaves the caller's pointer as it was.
    ts::Channel channel;
    if (auto read = Channel::read(value, channel, context); !read) {
        return read;
    }
    out = std::make_shared<const ts::Channel>(std::move(channel));
    return {};
}

bool SharedChannel::read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                              std::size_t level) {
    ts::Channel channel;
    if (!Channel::read_text(cursor, channel, context, level)) {
        return false;
    }
    out = std::make_shared<const ts::Channel>(std::move(channel));
    return true;
}

Json SharedChannel::write(const Value& value) {
    // A null pointer is written as a default-constructed channel, so null does not survive a write
    // and a later read. The conditional yields a temporary in both cases, which means a non-null
    // channel is copied before it is written.
    return Channel::write(value != nullptr ? *value : ts::Channel());
}

const RecordSpec<ts::SmoothedMathChannel>& smoothed_math_channel_spec() {
    using ts::SmoothedMathChannel;
    // The parameter is a fixed-point integer, not a decimal number: 9223372036854775808 is 2^63,
    // which stands for 2^63 / 2^64 = 0.5. The smoothed channel goes through SharedChannel, so it
    // counts toward the nesting limit.
    static const auto spec = declare_record<SmoothedMathChannel>(
        {.name = "SmoothedMathChannel",
         .identity = "telemetry::scripting::SmoothedMathChannel",
         .unknown_keys = UnknownKeys::skip,
         .description = "another channel, smoothed"},
        {application::field<&SmoothedMathChannel::parameter, kinds::U64>(
             "parameter", {.description = "the smoothing amount as a fraction of 2^64, at most 1"}),
         application::field<&SmoothedMathChannel::channel, SharedChannel>(
             "channel", {.description = "the channel that is smoothed"})});
    return spec;
}

const RecordSpec<ts::ScriptedMathChannel>& scripted_math_channel_spec() {
    using ts::ScriptedMathChannel;
    // The defaulted keys here are those a saved definition may lack. settings is also left out on
    // writing while it has its default value, so a definition without settings does not gain the
    // key when it is saved again.
    static const auto spec = declare_record<ScriptedMathChannel>(
        {.name = "ScriptedMathChannel",
         .identity = "telemetry::scripting::ScriptedMathChannel",
         .unknown_keys = UnknownKeys::skip,
         .description = "the output of a library script"},
        {application::field<&ScriptedMathChannel::name, kinds::Shared<kinds::Text>>(
             "name", {.description = "the channel's name, as the script declares it"}),
         application::field<&ScriptedMathChannel::description, kinds::Shared<kinds::Text>>(
             "description", {.description = "the description the script declares"}),
         required_unit(),
         application::field<&ScriptedMathChannel::unit_label, kinds::Shared<kinds::Text>>(
             "unit_label",
             {.defaulted = true, .description = "the unit text shown with the values"}),
         application::field<&ScriptedMathChannel::source, kinds::Shared<kinds::Text>>(
             "source", {.description = "the script's Luau source text"}),
         application::field<&ScriptedMathChannel::file_name,
                            kinds::Optional<kinds::Shared<kinds::Text>>>(
             "file_name", {.description = "the library-relative path of the script file; null "
                                          "for a script not saved in the library"}),
         application::field<&ScriptedMathChannel::args, kinds::Shared<ScriptArgs>>(
             "args", {.description = "the explicit binding of each script input"}),
         application::field<&ScriptedMathChannel::input_context,
                            kinds::Shared<kinds::Map<InputContext>>>(
             "input_context", {.defaulted = true, .description = "how each input may be bound"}),
         script_modules_field<&ScriptedMathChannel::modules>(
             "the library modules the script requires"),
         application::field<&ScriptedMathChannel::explicit_numbers, kinds::Bool>(
             "explicit_numbers",
             {.defaulted = true,
              .description = "whether every number bound in `args` is an explicit choice"}),
         application::field<&ScriptedMathChannel::settings, kinds::Shared<units::ScriptSettings>>(
             "settings", {.defaulted = true,
                          .omit = Omit::when_default,
                          .description = "the values of the script's settings"})},
        &scripted_initial);
    return spec;
}

const ExternalEnumSpec<MathChannelDeclaration::Alternatives>& MathChannelDeclaration::spec() {
    using A = Alternatives;
    static const auto spec = declare_external_enum<A>(
        {.name = "MathChannel",
         .identity = "telemetry::scripting::MathChannel",
         .variants = {external_newtype<A, 0, SmoothedMathChannel>("Smoothed"),
                      external_newtype<A, 1, kinds::Shared<ScriptedMathChannel>>("Scripted")},
         .description = "the definition of a user math channel"});
    return spec;
}

// Takes an unsigned integer and reinterprets its 64 bits as a double; no numeric conversion
// happens. The integer 1 therefore gives a tiny subnormal number, not 1.0. out is assigned even
// when the integer read fails, so callers must look at the result before using it.
ReadResult DoubleBits::read(const Json& value, Value& out, const ReadContext& context) {
    std::uint64_t bits = 0;
    auto read = kinds::U64::read(value, bits, context);
    out = std::bit_cast<double>(bits);
    return read;
}

// The value 1.0 is written as 4607182418800017408, which is 0x3FF0000000000000. Writing the bits
// keeps the sign of zero, infinities and NaN payloads, which a decimal JSON number cannot all
// carry.
Json DoubleBits::write(const Value& value) {
    return Json(std::bit_cast<std::uint64_t>(value));
}

const ExternalEnumSpec<ScriptArgBindingDeclaration::Alternatives>&
ScriptArgBindingDeclaration::spec() {
    using A = Alternatives;
    // A Channel binding runs the guarded Channel reader, so a channel used as a script input adds
    // to the depth of the channel that contains the script.
    static const auto spec = declare_external_enum<A>(
        {.name = "ScriptArgBinding",
         .identity = "telemetry::scripting::ScriptArgBinding",
         .variants = {external_newtype<A, 0, Channel>("Channel", "the input reads this channel"),
                      external_newtype<A, 1, DoubleBits>(
                          "Number",
                          "the input takes this number: the 64-bit pattern of its "
                          "double, in the canonical unit of the input's kind")},
         .description = "the explicit binding of one script input"});
    return spec;
}

const RecordSpec<ts::InputContext>& input_context_spec() {
    using ts::InputContext;
    static const auto spec = declare_record<InputContext>(
        {.name = "InputContext",
         .identity = "telemetry::scripting::InputContext",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&InputContext::optional, kinds::Bool>(
             "optional", {.description = "the input may stay unbound"}),
         application::field<&InputContext::default_needs_reference, kinds::Bool>(
             "default_needs_reference",
             {.description = "the input's default binding needs a reference lap"})});
    return spec;
}

ReadResult DeclaredUnit::read(const Json& value, Value& out, const ReadContext& context) {
    // The unit reader needs a plain unit, while the member is optional. The assignment below
    // always leaves out holding a value, CanonicalUnit::None if nothing else was read, so only the
    // returned result tells success from failure.
    tl::CanonicalUnit unit = tl::CanonicalUnit::None;
    auto read = units::CanonicalUnit::read(value, unit, context);
    out = unit;
    return read;
}

}  // namespace kelvanor::application::records::channels
