/*
 * Checks in advance whether one recording can be extended by another, without building the joined
 * data. check_extension compares start times, mandatory names, channel sets and the presence of
 * video, and reports the first mismatch. The overlap test is separate because extended_by applies
 * it as well, after its own steps.
 */
#include "telemetry-lib/telemetry_files/extension_check.hpp"

#include <unordered_set>

#include "telemetry-lib/util/saturating_integer.hpp"

namespace kelvanor::telemetry {
namespace {

// Milliseconds of the last timestamp, truncated toward zero and limited to the
// signed 64-bit range; not-a-number counts as 0.
std::int64_t last_timestamp_milliseconds(const TelemetryFileState& state) {
    if (state.sample_count() == 0) {
        return 0;
    }
    // A last timestamp of 1.2349 seconds gives 1234.
    return saturating_integer(state.timestamps->back() * 1000.0);
}

// Equal sizes plus containment one way prove the sets equal, provided names are distinct within a
// state.
bool same_channel_names(const TelemetryFileState& first, const TelemetryFileState& second) {
    if (first.channels->size() != second.channels->size()) {
        return false;
    }
    std::unordered_set<ChannelName, ChannelNameHash> names;
    for (const TelemetryChannel& channel : *first.channels) {
        names.insert(channel.name);
    }
    for (const TelemetryChannel& channel : *second.channels) {
        if (!names.contains(channel.name)) {
            return false;
        }
    }
    return true;
}

// The first channel of one state whose name the other lacks.
const TelemetryChannel* first_missing(const TelemetryFileState& from,
                                      const TelemetryFileState& in) {
    for (const TelemetryChannel& channel : *from.channels) {
        if (!in.find_channel(channel.name)) {
            return &channel;
        }
    }
    return nullptr;
}

}  // namespace

// Start time plus the last timestamp, so the end has millisecond precision; empty without a start
// time.
std::optional<DateTime> recording_end_time(const TelemetryFileState& state) {
    if (!state.start_time) {
        return std::nullopt;
    }
    return state.start_time->plus_milliseconds(last_timestamp_milliseconds(state));
}

// The end time is dereferenced after first.start_time has been tested, so it has a value there. A
// recording starting exactly at the end is accepted, and without both start times nothing is
// refused.
bool starts_before_recording_end(const TelemetryFileState& first,
                                 const TelemetryFileState& second) {
    return first.start_time && second.start_time && *second.start_time < *recording_end_time(first);
}

std::expected<void, ExtendError> check_extension(const TelemetryFileState& first,
                                                 const TelemetryFileState& second) {
    if (starts_before_recording_end(first, second)) {
        return std::unexpected(ExtendError::starts_before_end(second.display_name_or('2')));
    }
    if (first.mandatory_channel_names != second.mandatory_channel_names) {
        return std::unexpected(ExtendError::mandatory_names_mismatch());
    }
    if (!same_channel_names(first, second)) {
        // A channel the first recording lacks is reported before one the second lacks.
        if (const TelemetryChannel* missing = first_missing(second, first)) {
            return std::unexpected(
                ExtendError::missing_channel(first.display_name_or('1'), missing->name));
        }
        const TelemetryChannel* missing = first_missing(first, second);
        // The empty name covers the case where neither search finds a missing channel.
        return std::unexpected(ExtendError::missing_channel(
            second.display_name_or('2'), missing ? missing->name : ChannelName()));
    }
    const bool first_has_video = first.video_positions != nullptr;
    const bool second_has_video = second.video_positions != nullptr;
    // Both or neither may have video, and the error names the recording without it.
    if (first_has_video != second_has_video) {
        return std::unexpected(ExtendError::no_video(first_has_video ? second.display_name_or('2')
                                                                     : first.display_name_or('1')));
    }
    return {};
}

}  // namespace kelvanor::telemetry
