/*
 * Declares the argument records for cancelling a command job and for waiting on one, which both
 * name the job by the identity given out when it was started.
 */
#include "kelvanor-application/records/command_jobs/command_job_records.hpp"

namespace kelvanor::application::records::command_jobs {

const RecordSpec<Target>& Target::spec() {
    static const auto spec = declare_record<Target>(
        {.name = "Target", .identity = "kelvanor_application::command_jobs::Target"},
        {application::field<&Target::id, kinds::UuidText>(
            "id",
            {.description =
                 "the identity of the job to cancel, as returned when the job was started"})});
    return spec;
}

// The U64 kind leaves out negative numbers but sets no upper bound of its own, so 10001 fits this
// spec; the limit of 10000 belongs to the operation.
const RecordSpec<Wait>& Wait::spec() {
    static const auto spec = declare_record<Wait>(
        {.name = "Wait", .identity = "kelvanor_application::command_jobs::Wait"},
        {application::field<&Wait::id, kinds::UuidText>(
             "id", {.description = "the command job, as the command that started it returned it"}),
         application::field<&Wait::timeout_ms, kinds::U64>(
             "timeout_ms",
             {.description =
                  "how long to wait, in milliseconds; the operation accepts at most 10000"})});
    return spec;
}

}  // namespace kelvanor::application::records::command_jobs
