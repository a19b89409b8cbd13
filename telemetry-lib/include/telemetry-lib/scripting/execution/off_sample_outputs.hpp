#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// The outputs of a run without a captured input range whose timestamp names
// a sample without being exactly its time, kept by that exact timestamp,
// ascending. Such a run keys every output by its timestamp: two outputs on one
// sample at different times are both kept, and only an equal timestamp is
// refused.
//
// A shared copy holds the entries with it; the first write after sharing
// copies them, so a snapshot handed to a reader never changes under it.
class OffSampleOutputs {
  public:
    struct Entry {
        double timestamp = 0.0;
        std::optional<double> value;  // absent: emitted as a gap
    };

    OffSampleOutputs() = default;
    OffSampleOutputs(OffSampleOutputs&&) noexcept = default;
    OffSampleOutputs& operator=(OffSampleOutputs&&) noexcept = default;
    // Copies only through share(), which the writer calls.
    OffSampleOutputs(const OffSampleOutputs&) = delete;
    OffSampleOutputs& operator=(const OffSampleOutputs&) = delete;

    // A copy holding the same entries; neither this nor the copy writes into
    // them again.
    OffSampleOutputs share();

    // Refuses a timestamp already held; a refused output changes nothing.
    std::expected<void, ScriptError> record(double timestamp, std::optional<double> value);

    std::span<const Entry> entries() const;
    // Entries the writer's storage has room for: what it keeps in memory.
    std::size_t capacity() const { return entries_ ? entries_->capacity() : 0; }

  private:
    std::vector<Entry>& writable();

    std::shared_ptr<std::vector<Entry>> entries_;
    bool shared_ = false;  // another copy holds the entries: copy before writing
};

}  // namespace kelvanor::telemetry::scripting
