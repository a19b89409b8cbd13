/*
 * Declares the keys of a background job and of the reply that wraps one under "job". JobSummary is
 * the shared part: the upload and import completion replies embed the same record, so a change to
 * its fields reaches those replies too.
 */
#include "orsolt-api-client/records/cloud_job.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// kind and state are free text here, so a value unknown to this client is not ruled out by the
// declaration. Progress is in thousandths, so 425 means 42.5 percent; a full 1000 needs more than
// eight bits, hence U16. result accepts any value because its shape is not fixed here, and error
// holds the same Problem record that error_from_reply reads from a failed reply.
const RecordSpec<JobSummary>& JobSummary::spec() {
    using R = JobSummary;
    static const auto spec =
        declare_record<R>({.name = "JobSummary",
                           .identity = "orsolt_api::JobSummary",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::Text>("id"), field<&R::kind, kinds::Text>("kind"),
                           field<&R::state, kinds::Text>("state"),
                           field<&R::progress_permille, kinds::U16>("progressPermille"),
                           field<&R::status_text, kinds::Optional<kinds::Text>>("statusText"),
                           field<&R::result, kinds::Optional<kinds::AnyValue>>("result"),
                           field<&R::error, kinds::Optional<Record<Problem>>>("error"),
                           field<&R::created_at, kinds::Text>("createdAt"),
                           field<&R::updated_at, kinds::Text>("updatedAt")});
    return spec;
}

const RecordSpec<JobResponse>& JobResponse::spec() {
    using R = JobResponse;
    static const auto spec = declare_record<R>({.name = "JobResponse",
                                                .identity = "orsolt_api::JobResponse",
                                                .unknown_keys = UnknownKeys::skip},
                                               {field<&R::job, Record<JobSummary>>("job")});
    return spec;
}

}  // namespace orsolt::api::records
