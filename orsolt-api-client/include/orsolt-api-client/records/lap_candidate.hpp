#pragma once

// A lap the cloud found in the telemetry of a lap import and offers for
// keeping; its `lap_index` is what a materialize request lists. Read only;
// unknown keys are skipped and absent sectors are an empty list. Nothing
// relates the sectors to the lap time: values stay as received.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;
using kelvanor::application::records::cloud_catalog::SectorSummary;

struct LapCandidate {
    std::uint32_t lap_index = 0;
    std::optional<std::uint32_t> lap_number{};
    std::uint64_t lap_time_ms = 0;
    std::string recorded_at{};
    std::optional<double> distance_m{};
    std::vector<SectorSummary> sectors{};
    static const RecordSpec<LapCandidate>& spec();
};

}  // namespace orsolt::api::records
