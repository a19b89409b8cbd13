#pragma once
// The value of one channel at chosen instants (one per lap or event, each in its own source):
// the first step of turning a channel into a series of per-lap or per-event values.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {

struct SampleRequest {
    std::size_t source = 0;
    double time = 0.0;  // in the source's time base
};

// One source of a computation: its file and, per channel slot, the channel's row in the file or
// none where the channel is not present in this source.
struct SampleSource {
    std::shared_ptr<const telemetry::TelemetryFile> file;
    std::vector<std::optional<std::size_t>> columns;
};

// One sample per request, in order: none for an absent request, a channel not present in the
// request's source, or a time outside the source. The caller builds requests and sources from the
// same list, so their indices always lie within it.
std::vector<std::optional<telemetry::SampleValue>> sample_channel_at(
    std::span<const std::optional<SampleRequest>> requests, std::span<const SampleSource> sources,
    std::size_t channel_slot);

}  // namespace kelvanor::desk
