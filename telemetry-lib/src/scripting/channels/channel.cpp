/*
 * Gives channels their names, units, reference needs, equality, order and hash. Queries test the
 * variant's kinds one after another; a math channel is either a smoothing wrapped around another
 * channel or a scripted definition, so many answers recurse into the wrapped channel. Math
 * channels hold their parts through shared pointers to const, which makes copies cheap, and
 * comparison looks at the pointed-to values. Sorting goes through a family of mutually recursive
 * comparison functions, and the hash builds on the key text.
 */
#include "telemetry-lib/scripting/channels/channel.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// 2^64 as a double: the scale of the smoothing fixed point.
constexpr double kTwoTo64 = 18446744073709551616.0;

struct PredefinedEntry {
    std::string_view name;
    std::variant<ComputedChannel, BaseChannel, MandatoryChannel, std::monostate> channel;
};

// std::monostate marks "distance": the outing's recorded Distance channel.
constexpr PredefinedEntry kPredefined[] = {
    {"speed", BaseChannel::Speed},
    {"heading", BaseChannel::Heading},
    {"time", BaseChannel::Time},
    {"latitude", BaseChannel::Latitude},
    {"longitude", BaseChannel::Longitude},
    {"distance", std::monostate{}},
    {"throttle", MandatoryChannel::Throttle},
    {"brake", MandatoryChannel::Brake},
    {"clutch", MandatoryChannel::Clutch},
    {"gear", MandatoryChannel::Gear},
    {"rpm", MandatoryChannel::Rpm},
    {"steering_angle", MandatoryChannel::SteeringAngle},
    {"lateral_g", MandatoryChannel::LateralG},
    {"longitudinal_g", MandatoryChannel::LongitudinalG},
    {"vertical_g", MandatoryChannel::VerticalG},
    {"yaw_rate", MandatoryChannel::YawRate},
    {"distance_traveled", ComputedChannel::DistanceTraveled},
    {"track_distance", ComputedChannel::TrackDistance},
    {"delta_t", ComputedChannel::DeltaT},
    {"time_gain", ComputedChannel::TimeGain},
    {"lateral_offset", ComputedChannel::LateralOffset},
    {"elapsed_time", ComputedChannel::ElapsedTime},
    {"computed_lateral_g", ComputedChannel::LateralG},
    {"computed_longitudinal_g", ComputedChannel::LongitudinalG},
    {"horizontal_g", ComputedChannel::HorizontalG},
    {"computed_yaw_rate", ComputedChannel::YawRate},
};

// Turns an amount in 0..1 into a 64-bit fraction, so equality, order and hash work on an exact
// integer instead of a double. 0.5 becomes 2^63; 0 and below become 0; 1 and above, and NaN,
// become the maximum.
std::uint64_t smoothing_parameter(double amount) {
    if (std::isnan(amount) || amount >= 1.0)
        return UINT64_MAX;
    if (amount <= 0.0)
        return 0;
    double scaled = amount * kTwoTo64;
    return scaled >= kTwoTo64 ? UINT64_MAX : static_cast<std::uint64_t>(scaled);
}

}  // namespace

std::string_view display_name(ComputedChannel channel) {
    // Indexed by the enumerator's value: the names must keep the enum's declaration order, and an
    // enumerator added without a name here would read past the end.
    constexpr std::string_view names[] = {
        "Delta T",      "Time-Gain", "Lateral Offset", "Track Distance", "Distance Traveled",
        "Elapsed Time", "Lateral G", "Longitudinal G", "Horizontal G",   "Yaw Rate"};
    return names[static_cast<std::size_t>(channel)];
}

std::string_view display_name(BaseChannel channel) {
    constexpr std::string_view names[] = {"Speed", "Heading", "Time", "Latitude", "Longitude"};
    return names[static_cast<std::size_t>(channel)];
}

std::string_view display_name(MandatoryChannel channel) {
    constexpr std::string_view names[] = {
        "Throttle",       "Brake",     "Clutch",         "Gear",       "RPM",
        "Steering Angle", "Lateral G", "Longitudinal G", "Vertical G", "Yaw Rate"};
    return names[static_cast<std::size_t>(channel)];
}

CanonicalUnit canonical_unit(ComputedChannel channel) {
    // Must keep the same order as the names above: entry 1, Time-Gain, has no unit and entry 9,
    // Yaw Rate, is an angular velocity.
    constexpr CanonicalUnit units[] = {CanonicalUnit::Time,         CanonicalUnit::None,
                                       CanonicalUnit::Distance,     CanonicalUnit::Distance,
                                       CanonicalUnit::Distance,     CanonicalUnit::Time,
                                       CanonicalUnit::Acceleration, CanonicalUnit::Acceleration,
                                       CanonicalUnit::Acceleration, CanonicalUnit::AngularVelocity};
    return units[static_cast<std::size_t>(channel)];
}

CanonicalUnit canonical_unit(BaseChannel channel) {
    constexpr CanonicalUnit units[] = {CanonicalUnit::Speed, CanonicalUnit::Angle,
                                       CanonicalUnit::Time, CanonicalUnit::Angle,
                                       CanonicalUnit::Angle};
    return units[static_cast<std::size_t>(channel)];
}

bool needs_reference_lap(ComputedChannel channel) {
    return channel == ComputedChannel::DeltaT || channel == ComputedChannel::TimeGain ||
           channel == ComputedChannel::LateralOffset;
}

double SmoothedMathChannel::amount() const {
    // The maximum parameter, 2^64 - 1, has no exact double and rounds to 2^64, so full smoothing
    // reads back as exactly 1.0.
    return std::min(1.0, static_cast<double>(parameter) / kTwoTo64);
}

bool operator==(const SmoothedMathChannel& a, const SmoothedMathChannel& b) {
    // The wrapped channels are compared by value, so two separately built smoothings of one
    // channel are equal.
    return a.parameter == b.parameter && *a.channel == *b.channel;
}

// The wrapped channel moves into its own shared, immutable allocation, because a channel cannot
// contain another channel directly by value.
Channel MathChannel::smoothed(Channel channel, double amount) {
    return Channel(MathChannel{SmoothedMathChannel{
        std::make_shared<const Channel>(std::move(channel)), smoothing_parameter(amount)}});
}

Channel MathChannel::scripted(ScriptedMathChannel definition) {
    return Channel(MathChannel{std::make_shared<const ScriptedMathChannel>(std::move(definition))});
}

const ScriptedMathChannel* MathChannel::scripted_channel() const {
    auto* scripted = std::get_if<std::shared_ptr<const ScriptedMathChannel>>(&value);
    return scripted ? scripted->get() : nullptr;
}

bool operator==(const MathChannel& a, const MathChannel& b) {
    if (a.value.index() != b.value.index())
        return false;
    if (const auto* smoothed = a.smoothed_channel())
        return *smoothed == *b.smoothed_channel();
    const auto* left = a.scripted_channel();
    const auto* right = b.scripted_channel();
    // Copies of one channel share the definition, and the address test then spares comparing it
    // field by field.
    return left == right || *left == *right;
}

std::optional<Channel> Channel::from_predefined_name(std::string_view name,
                                                     const MandatoryChannelNames& names) {
    for (const auto& entry : kPredefined) {
        if (entry.name != name)
            continue;
        return std::visit(
            [&](auto which) -> Channel {
                // Plain distance has no enumerator of its own, so it becomes the channel name that
                // the outing's naming supplies; the other entries convert directly.
                if constexpr (std::is_same_v<decltype(which), std::monostate>)
                    return Channel(names.distance());
                else
                    return Channel(which);
            },
            entry.channel);
    }
    return std::nullopt;
}

// Peels smoothing layers until a channel that is not smoothed remains: Smoothed(Smoothed(Speed))
// gives Speed, and an unsmoothed channel gives itself. The reference points to this channel or one
// it keeps alive, so it must not outlive this channel.
const Channel& Channel::unsmoothed() const {
    const Channel* channel = this;
    while (const MathChannel* math = channel->math()) {
        const SmoothedMathChannel* smoothed = math->smoothed_channel();
        if (!smoothed)
            break;
        channel = smoothed->channel.get();
    }
    return *channel;
}

std::string Channel::display_name() const {
    if (const auto* c = computed())
        return std::string(scripting::display_name(*c));
    if (const auto* b = base())
        return std::string(scripting::display_name(*b));
    if (const auto* m = mandatory())
        return std::string(scripting::display_name(*m));
    if (const auto* e = extra())
        return e->name;
    // The checks above have ruled out the other four kinds, so math() is not null here.
    const MathChannel& m = *math();
    if (const auto* smoothed = m.smoothed_channel())
        return "Smoothed " + smoothed->channel->display_name();
    return *m.scripted_channel()->name;
}

std::optional<CanonicalUnit> Channel::canonical_unit(const OutingView& outing) const {
    if (const auto* c = computed())
        return scripting::canonical_unit(*c);
    if (const auto* b = base())
        return scripting::canonical_unit(*b);
    if (const auto* m = mandatory())
        return outing.mandatory_unit(*m);
    if (const auto* e = extra())
        return outing.channel_unit(*e);
    const Channel& inner = unsmoothed();
    // Smoothing leaves the unit alone, so the innermost channel answers. A different address means
    // a layer was removed; the same address leaves just a scripted channel, so the dereference
    // below is valid.
    if (&inner != this)
        return inner.canonical_unit(outing);
    return math()->scripted_channel()->unit;
}

// The three reference queries agree for a computed channel and can differ only for a scripted one,
// whose definition answers each separately. Recorded and base channels need no reference.
bool Channel::requires_reference() const {
    const Channel& inner = unsmoothed();
    if (const auto* c = inner.computed())
        return needs_reference_lap(*c);
    if (const auto* m = inner.math())
        return m->scripted_channel()->requires_reference();
    return false;
}

bool Channel::uses_reference() const {
    const Channel& inner = unsmoothed();
    if (const auto* c = inner.computed())
        return needs_reference_lap(*c);
    if (const auto* m = inner.math())
        return m->scripted_channel()->uses_reference();
    return false;
}

bool Channel::requires_reference_lap() const {
    const Channel& inner = unsmoothed();
    if (const auto* c = inner.computed())
        return needs_reference_lap(*c);
    if (const auto* m = inner.math())
        return m->scripted_channel()->requires_reference_lap();
    return false;
}

// The prefixes keep apart kinds whose display names coincide: mandatory "Lateral G" gives
// "Mandatory:Lateral G" while the computed one stays "Lateral G". A smoothed channel falls through
// to its display name, which leaves out the amount, so this text alone does not identify a
// channel.
std::string Channel::key_text() const {
    if (const auto* m = mandatory())
        return "Mandatory:" + std::string(scripting::display_name(*m));
    if (const auto* e = extra())
        return e->system + "::" + e->name;
    if (const auto* math_channel = math()) {
        if (const auto* scripted = math_channel->scripted_channel()) {
            // Room for sixteen zero-padded hex digits and the terminator.
            char key[17];
            std::snprintf(key, sizeof key, "%016llx",
                          static_cast<unsigned long long>(scripted->source_hash()));
            return "Math:" + *scripted->name + ":" + key;
        }
    }
    return display_name();
}

std::string Channel::label() const {
    if (const auto* e = extra())
        return e->system + " / " + e->name;
    return display_name();
}

namespace {

// -1, 0 or 1 in the manner of a three-way comparison.
template <typename T>
int compare_values(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Declared ahead because the comparisons are mutually recursive: a script argument can bind a
// channel, which can itself be a math channel with arguments.
int compare_channels(const Channel& a, const Channel& b);

int compare_bindings(const ScriptArgBinding& a, const ScriptArgBinding& b) {
    // Kinds are ordered by variant index first. Once the indexes match, both sides hold the same
    // alternative and the dereferences below are valid.
    if (a.value.index() != b.value.index())
        return compare_values(a.value.index(), b.value.index());
    if (const Channel* channel = a.channel())
        return compare_channels(*channel, *b.channel());
    return compare_values(*a.number(), *b.number());
}

// Orders definitions field by field, the first difference deciding, and follows the shared
// pointers to the contents. Two definitions with the same name and source still differ if, say,
// one argument is bound to another number.
int compare_definitions(const ScriptedMathChannel& a, const ScriptedMathChannel& b) {
    if (int c = compare_values(*a.name, *b.name))
        return c;
    if (int c = compare_values(*a.source, *b.source))
        return c;
    if (int c = compare_values(a.source_hash(), b.source_hash()))
        return c;
    if (int c = compare_values(
            std::tuple(std::string_view(*a.description), a.unit, std::string_view(*a.unit_label),
                       a.file_name_text(), a.explicit_numbers),
            std::tuple(std::string_view(*b.description), b.unit, std::string_view(*b.unit_label),
                       b.file_name_text(), b.explicit_numbers)))
        return c;
    if (int c = compare_values(a.args->size(), b.args->size()))
        return c;
    // The sizes are equal by now, so testing one iterator against its end covers both.
    for (auto x = a.args->begin(), y = b.args->begin(); x != a.args->end(); ++x, ++y) {
        if (int c = compare_values(x->first, y->first))
            return c;
        if (int c = compare_bindings(x->second, y->second))
            return c;
    }
    // Copies the compared fields into tuples, because vectors and tuples have a ready
    // lexicographic operator<; a field left out here would make contexts that differ in it alone
    // sort as equal.
    auto context_key = [](const InputContexts& contexts) {
        std::vector<std::tuple<std::string, bool, bool>> key;
        for (const auto& [name, context] : contexts)
            key.emplace_back(name, context.optional, context.default_needs_reference);
        return key;
    };
    if (int c = compare_values(context_key(*a.input_context), context_key(*b.input_context)))
        return c;
    auto settings_key = [](const ScriptSettings& settings) {
        std::vector<std::tuple<std::string, double, std::optional<std::string>>> key;
        for (const auto& [name, value] : settings)
            key.emplace_back(name, value.value, value.unit);
        return key;
    };
    return compare_values(settings_key(*a.settings), settings_key(*b.settings));
}

int compare_math(const MathChannel& a, const MathChannel& b) {
    if (a.value.index() != b.value.index())
        return compare_values(a.value.index(), b.value.index());
    if (const auto* smoothed = a.smoothed_channel()) {
        // The wrapped channel decides before the parameter, so smoothings of one channel sort next
        // to each other, by rising amount.
        if (int c = compare_channels(*smoothed->channel, *b.smoothed_channel()->channel))
            return c;
        return compare_values(smoothed->parameter, b.smoothed_channel()->parameter);
    }
    return compare_definitions(*a.scripted_channel(), *b.scripted_channel());
}

int compare_channels(const Channel& a, const Channel& b) {
    if (a.value().index() != b.value().index())
        return compare_values(a.value().index(), b.value().index());
    // Math channels are compared through what their pointers refer to; the variant's own
    // comparison serves the remaining kinds.
    if (const auto* math = a.math())
        return compare_math(*math, *b.math());
    return compare_values(a.value(), b.value());
}

}  // namespace

bool operator<(const Channel& a, const Channel& b) {
    return compare_channels(a, b) < 0;
}

// Equal channels give equal hashes. Only the outer smoothing's parameter is mixed in, so
// smoothings that differ just in an inner layer's amount collide and equality must tell them
// apart. std::hash may give other values in another run of the program, so the result must not be
// stored.
std::uint64_t channel_hash(const Channel& channel) {
    std::uint64_t hash = std::hash<std::string>{}(channel.key_text());
    hash ^= channel.value().index() * 0x9E3779B97F4A7C15ull;
    if (const MathChannel* math = channel.math()) {
        if (const auto* smoothed = math->smoothed_channel())
            hash ^= smoothed->parameter + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}

}  // namespace kelvanor::telemetry::scripting
