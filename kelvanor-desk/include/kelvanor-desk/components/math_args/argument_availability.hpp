#pragma once
// Whether an argument of a script aggregation can be given a value on each selected source, kept
// per argument field and refreshed in the background: a request clears what the field shows,
// waits 200 ms, computes the answers off the UI thread and keeps them only when no later request
// came meanwhile. The field shows how many sources it is unavailable for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// One selected source's answer: the channel the argument takes there, or why it has none.
struct AvailabilityEntry {
    bool available = false;
    std::optional<std::string> error{};
    std::optional<telemetry::scripting::Channel> value{};
    friend bool operator==(const AvailabilityEntry&, const AvailabilityEntry&) = default;
};
using AvailabilityEntries = std::vector<AvailabilityEntry>;

// The field's state, under "{field id}-availability".
struct Availability {
    // The answers of the newest request that ended; none while one is pending and before the
    // first ends.
    std::optional<AvailabilityEntries> entries{};
    std::uint64_t generation = 0;  // of the newest request
    bool pending = false;          // from a request until its task ends
};

inline constexpr auto availability_delay = std::chrono::milliseconds(200);

// Runs off the UI thread on what it captured.
using AvailabilityComputation = std::function<AvailabilityEntries()>;

// Starts a refresh of generation `generation`: the stored answers are dropped at once (without
// a notification), and the answers computed after the delay are kept, with a notification, only
// while `generation` is still the newest. A state dropped meanwhile takes nothing.
void request_availability(const kui::Entity<Availability>& availability, std::uint64_t generation,
                          AvailabilityComputation compute, kui::App& app);

// The answers for one channel argument on each source, in order: the explicit binding, else the
// declared default, as a run of the script would bind it on that source.
AvailabilityComputation channel_argument_availability(
    telemetry::scripting::ScriptInputDecl input,
    std::optional<telemetry::scripting::Channel> binding,
    std::vector<telemetry::TelemetryFile> sources, bool reference_available);

// "Unavailable for {}/{} selected sources: {}" with the first source's error ("Unavailable" when
// none carries one); none when every source has a value or there are no answers.
std::optional<std::string> unavailable_sources_text(const AvailabilityEntries& entries);

// What an automatic argument shows as its value: the channel it takes on the first source, when
// it takes one there.
std::optional<telemetry::scripting::Channel> automatic_value(const AvailabilityEntries& entries);

// The answers for the channel argument field `field_id` on each selected source; none while they
// are pending. The field's state, under "{field_id}-availability", asks for them again whenever
// the selected sources, the binding or the reference lap change.
std::optional<AvailabilityEntries> argument_availability(
    const std::string& field_id, const telemetry::scripting::ScriptInputDecl& input,
    const std::optional<telemetry::scripting::Channel>& binding, kui::Window& window,
    kui::App& app);

// The line, in 11 px text of the warning colour, under the field `field_id` that says for how
// many selected sources the argument finds no channel; none while every source has one.
std::optional<kui::AnyElement> unavailable_sources_line(const std::string& field_id,
                                                        const AvailabilityEntries& entries);

}  // namespace kelvanor::desk
