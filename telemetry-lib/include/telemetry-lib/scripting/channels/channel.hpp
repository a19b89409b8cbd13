#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry::scripting {

class OutingView;
class ScriptedMathChannel;
class Channel;

// Quantities computed from an outing (and, for the first three, its reference lap).
enum class ComputedChannel : std::uint8_t {
    DeltaT,
    TimeGain,
    LateralOffset,
    TrackDistance,
    DistanceTraveled,
    ElapsedTime,
    LateralG,
    LongitudinalG,
    HorizontalG,
    YawRate,
};

// Quantities every outing has.
enum class BaseChannel : std::uint8_t { Speed, Heading, Time, Latitude, Longitude };

// Pedal and motion roles an outing may map to a recorded channel; the order is
// that of the optional labeled roles.
enum class MandatoryChannel : std::uint8_t {
    Throttle,
    Brake,
    Clutch,
    Gear,
    Rpm,
    SteeringAngle,
    LateralG,
    LongitudinalG,
    VerticalG,
    YawRate,
};

std::string_view display_name(ComputedChannel channel);
std::string_view display_name(BaseChannel channel);
std::string_view display_name(MandatoryChannel channel);
CanonicalUnit canonical_unit(ComputedChannel channel);
CanonicalUnit canonical_unit(BaseChannel channel);
// The three channels measured against the outing's reference lap.
bool needs_reference_lap(ComputedChannel channel);

// A smoothed copy of another channel; the amount is a fixed-point fraction of 2^64.
struct SmoothedMathChannel {
    std::shared_ptr<const Channel> channel;
    std::uint64_t parameter = 0;

    // min(1, parameter / 2^64).
    double amount() const;
    friend bool operator==(const SmoothedMathChannel& a, const SmoothedMathChannel& b);
};

struct MathChannel {
    std::variant<SmoothedMathChannel, std::shared_ptr<const ScriptedMathChannel>> value;

    // The channel smoothed by `amount`, clamped to 0..1 (NaN counts as 1).
    static Channel smoothed(Channel channel, double amount);
    static Channel scripted(ScriptedMathChannel definition);

    const SmoothedMathChannel* smoothed_channel() const {
        return std::get_if<SmoothedMathChannel>(&value);
    }
    const ScriptedMathChannel* scripted_channel() const;
    friend bool operator==(const MathChannel& a, const MathChannel& b);
};

// The identity of a channel everywhere: traces, inputs, bindings and caches.
// Holds no samples.
class Channel {
  public:
    using Value =
        std::variant<ComputedChannel, BaseChannel, MandatoryChannel, ChannelName, MathChannel>;

    // The first computed channel: a placeholder for readers to fill.
    Channel() = default;
    Channel(ComputedChannel c) : value_(c) {}
    Channel(BaseChannel c) : value_(c) {}
    Channel(MandatoryChannel c) : value_(c) {}
    Channel(ChannelName recorded) : value_(std::move(recorded)) {}
    Channel(MathChannel math) : value_(std::move(math)) {}

    const Value& value() const { return value_; }
    const ComputedChannel* computed() const { return std::get_if<ComputedChannel>(&value_); }
    const BaseChannel* base() const { return std::get_if<BaseChannel>(&value_); }
    const MandatoryChannel* mandatory() const { return std::get_if<MandatoryChannel>(&value_); }
    const ChannelName* extra() const { return std::get_if<ChannelName>(&value_); }
    const MathChannel* math() const { return std::get_if<MathChannel>(&value_); }

    // Exact, case-sensitive lookup among the 26 predefined names; "distance"
    // names the outing's recorded Distance channel.
    static std::optional<Channel> from_predefined_name(std::string_view name,
                                                       const MandatoryChannelNames& names);

    std::string display_name() const;
    // The channel's kind of unit on this outing; absent when the outing lacks it.
    std::optional<CanonicalUnit> canonical_unit(const OutingView& outing) const;
    // The channel under every smoothing layer.
    const Channel& unsmoothed() const;
    bool requires_reference() const;
    bool uses_reference() const;
    // Whether the channel has nothing to show without a reference lap: a computed channel
    // measured against it, or a script that needs one (`ScriptedMathChannel`'s rule).
    bool requires_reference_lap() const;

    // Identifying text: "Mandatory:RPM", "Logger::Oil Temp", "Math:{name}:{key}".
    std::string key_text() const;
    // Shown text: "Logger / Oil Temp" for recorded channels, else the display name.
    std::string label() const;

    friend bool operator==(const Channel& a, const Channel& b) { return a.value_ == b.value_; }

  private:
    Value value_;
};

// Hash of a channel consistent with equality.
std::uint64_t channel_hash(const Channel& channel);

// A total order consistent with equality, for ordered maps keyed by channel:
// by variant, then payload; scripted channels by their whole definition.
bool operator<(const Channel& a, const Channel& b);

}  // namespace kelvanor::telemetry::scripting
