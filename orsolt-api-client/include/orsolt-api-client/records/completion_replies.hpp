#pragma once

// The replies to completing an upload session (the stored file and the job
// that checks it) and to completing an import (the import as it now stands
// and the job that processes it). Read only; unknown keys are skipped and
// both members of each are required.

#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"
#include "orsolt-api-client/records/cloud_job.hpp"

namespace orsolt::api::records {

using kelvanor::application::records::cloud_transfers::ArtifactSummary;
using kelvanor::application::records::cloud_transfers::ImportSummary;

struct CompleteUploadResponse {
    ArtifactSummary artifact{};
    JobSummary verification_job{};
    static const RecordSpec<CompleteUploadResponse>& spec();
};

struct CompleteImportResponse {
    ImportSummary import_summary{};  // the key `import`
    JobSummary job{};
    static const RecordSpec<CompleteImportResponse>& spec();
};

}  // namespace orsolt::api::records
