/*
 * Declares the replies that close an upload and an import. Both pair the finished thing with a
 * JobSummary, so completion hands back a job whose state can still change after the reply has
 * arrived.
 */
#include "orsolt-api-client/records/completion_replies.hpp"

namespace orsolt::api::records {

using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// The job's key is "verificationJob" here but plain "job" in the import reply, so the two replies
// can't share one spec.
const RecordSpec<CompleteUploadResponse>& CompleteUploadResponse::spec() {
    using R = CompleteUploadResponse;
    static const auto spec =
        declare_record<R>({.name = "CompleteUploadResponse",
                           .identity = "orsolt_api::CompleteUploadResponse",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::artifact, Record<ArtifactSummary>>("artifact"),
                           field<&R::verification_job, Record<JobSummary>>("verificationJob")});
    return spec;
}

// The member is import_summary while its key is "import", a word with a special meaning in C++20;
// the key string alone decides what is matched in the text.
const RecordSpec<CompleteImportResponse>& CompleteImportResponse::spec() {
    using R = CompleteImportResponse;
    static const auto spec =
        declare_record<R>({.name = "CompleteImportResponse",
                           .identity = "orsolt_api::CompleteImportResponse",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::import_summary, Record<ImportSummary>>("import"),
                           field<&R::job, Record<JobSummary>>("job")});
    return spec;
}

}  // namespace orsolt::api::records
