#pragma once

// The request bodies of the upload, lap import and export calls, written
// only, every member in this order and none left out: opening an upload
// session for one file of an import, completing it with its stored parts
// and the file's SHA-256, keeping the chosen laps of a lap import, and
// exporting an outing's recording or a lap (its video artifact written as
// null when the lap is exported without one).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;
using kelvanor::application::records::cloud_transfers::CompletedPart;

struct CreateUploadSessionRequest {
    std::string import_id{};
    std::string client_file_id{};
    static const RecordSpec<CreateUploadSessionRequest>& spec();
};

struct CompleteUploadRequest {
    std::vector<CompletedPart> parts{};  // by ascending part number
    std::string sha256{};
    static const RecordSpec<CompleteUploadRequest>& spec();
};

struct MaterializeRequest {
    std::vector<std::uint32_t> selected_lap_indices{};
    static const RecordSpec<MaterializeRequest>& spec();
};

struct OutingExportRequest {
    std::string recording_id{};
    static const RecordSpec<OutingExportRequest>& spec();
};

struct LapExportRequest {
    std::optional<std::string> video_artifact_id{};
    static const RecordSpec<LapExportRequest>& spec();
};

}  // namespace orsolt::api::records
