#pragma once

// What lies under one cloud outing or lap: the outing's laps with their
// sector times, its video recordings, and the detail replies that carry
// them with the downloadable artifacts. Unknown keys are skipped; the lists
// of an outing detail default to empty, the artifacts of a lap detail are
// required.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;
using kelvanor::application::records::cloud_catalog::LapSummary;
using kelvanor::application::records::cloud_catalog::OutingDriver;
using kelvanor::application::records::cloud_catalog::OutingSummary;
using kelvanor::application::records::cloud_transfers::ArtifactSummary;

struct OutingSector {
    std::optional<std::string> name{};
    std::uint64_t time_ms = 0;
    static const RecordSpec<OutingSector>& spec();
};

struct OutingLap {
    std::string lap_type{};
    std::optional<std::uint32_t> lap_number{};
    std::optional<std::uint64_t> lap_time_ms{};
    std::uint64_t start_time_ms = 0;
    std::uint64_t end_time_ms = 0;
    std::vector<OutingSector> sectors{};
    static const RecordSpec<OutingLap>& spec();
};

struct OutingRecording {
    std::string id{};
    std::string scene_name{};
    std::string quality{};
    double length_seconds = 0;
    std::uint64_t size_bytes = 0;
    std::string state{};
    static const RecordSpec<OutingRecording>& spec();
};

// The reply to the request for one outing.
struct OutingDetail {
    OutingSummary outing{};
    std::optional<std::string> main_video_id{};
    std::vector<OutingLap> laps{};
    std::vector<OutingDriver> drivers{};
    std::vector<OutingRecording> recordings{};
    std::vector<ArtifactSummary> artifacts{};
    static const RecordSpec<OutingDetail>& spec();
};

// The reply to the request for one lap.
struct LapDetailResponse {
    LapSummary lap{};
    std::vector<ArtifactSummary> artifacts{};
    static const RecordSpec<LapDetailResponse>& spec();
};

}  // namespace orsolt::api::records
