/*
 * Declares the request bodies for uploads, for materializing chosen laps and for exports. The ids
 * they carry are text, while laps are chosen by number. The identity strings are spelled out by
 * hand, so renaming a C++ type leaves them as they are.
 */
#include "orsolt-api-client/records/upload_requests.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// clientFileId is sent together with importId, so a file is named within its import.
const RecordSpec<CreateUploadSessionRequest>& CreateUploadSessionRequest::spec() {
    using R = CreateUploadSessionRequest;
    static const auto spec =
        declare_record<R>({.name = "CreateUploadSessionRequest",
                           .identity = "orsolt_api::CreateUploadSessionRequest",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::import_id, kinds::Text>("importId"),
                           field<&R::client_file_id, kinds::Text>("clientFileId")});
    return spec;
}

// The digest stands beside the list of parts, not inside it. It is declared as text, so the raw 32
// bytes of a SHA-256 must be encoded before they are stored here.
const RecordSpec<CompleteUploadRequest>& CompleteUploadRequest::spec() {
    using R = CompleteUploadRequest;
    static const auto spec =
        declare_record<R>({.name = "CompleteUploadRequest",
                           .identity = "orsolt_api::CompleteUploadRequest",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::parts, kinds::List<Record<CompletedPart>>>("parts"),
                           field<&R::sha256, kinds::Text>("sha256")});
    return spec;
}

// Entries are lap indices as in LapCandidate, not lap numbers, which may be absent there.
// Selecting the candidates with indices 0 and 2 gives [0, 2], whatever their numbers are.
const RecordSpec<MaterializeRequest>& MaterializeRequest::spec() {
    using R = MaterializeRequest;
    static const auto spec = declare_record<R>(
        {.name = "MaterializeRequest",
         .identity = "orsolt_api::MaterializeRequest",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::selected_lap_indices, kinds::List<kinds::U32>>("selectedLapIndices")});
    return spec;
}

// The recording is required, so an outing with several recordings needs one to be picked first.
const RecordSpec<OutingExportRequest>& OutingExportRequest::spec() {
    using R = OutingExportRequest;
    static const auto spec =
        declare_record<R>({.name = "OutingExportRequest",
                           .identity = "orsolt_api::OutingExportRequest",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::recording_id, kinds::Text>("recordingId")});
    return spec;
}

// The video is optional here, unlike the recording in OutingExportRequest, so a lap export can be
// asked for without naming one.
const RecordSpec<LapExportRequest>& LapExportRequest::spec() {
    using R = LapExportRequest;
    static const auto spec = declare_record<R>(
        {.name = "LapExportRequest",
         .identity = "orsolt_api::LapExportRequest",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::video_artifact_id, kinds::Optional<kinds::Text>>("videoArtifactId")});
    return spec;
}

}  // namespace orsolt::api::records
