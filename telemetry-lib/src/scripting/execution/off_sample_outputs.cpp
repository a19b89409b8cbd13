/*
 * Holds outputs sorted by timestamp in a vector that copies can share until one of them writes.
 * share marks both sides as shared, and writable clones the vector before the first change on
 * either side, so neither sees the other's later entries.
 */
#include "telemetry-lib/scripting/execution/off_sample_outputs.hpp"

#include <algorithm>

namespace kelvanor::telemetry::scripting {

OffSampleOutputs OffSampleOutputs::share() {
    OffSampleOutputs copy;
    copy.entries_ = entries_;
    copy.shared_ = true;
    shared_ = true;
    return copy;
}

std::span<const OffSampleOutputs::Entry> OffSampleOutputs::entries() const {
    if (!entries_)
        return {};
    return *entries_;
}

std::vector<OffSampleOutputs::Entry>& OffSampleOutputs::writable() {
    if (!entries_)
        entries_ = std::make_shared<std::vector<Entry>>();
    else if (shared_)
        entries_ = std::make_shared<std::vector<Entry>>(*entries_);
    shared_ = false;
    return *entries_;
}

std::expected<void, ScriptError> OffSampleOutputs::record(double timestamp,
                                                          std::optional<double> value) {
    std::span<const Entry> held = entries();
    auto at = std::lower_bound(held.begin(), held.end(), timestamp,
                               [](const Entry& e, double t) { return e.timestamp < t; });
    // Equality is exact, so timestamps that differ in the last bit count as separate outputs.
    if (at != held.end() && at->timestamp == timestamp) {
        return std::unexpected(
            ScriptError::invalid_script("Math output was already emitted for this timestamp"));
    }
    // Taken as an index because writable may switch to a new vector, which the iterators into held
    // do not belong to. With 1.0 and 3.0 held, 2.0 gets index 1.
    const auto index = at - held.begin();
    std::vector<Entry>& entries = writable();
    entries.insert(entries.begin() + index, Entry{timestamp, value});
    return {};
}

}  // namespace kelvanor::telemetry::scripting
