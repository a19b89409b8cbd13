#include "kelvanor-application/records/command_jobs/command_job_records.hpp"

namespace kelvanor::application::records::command_jobs {

const RecordSpec<Target>& Target::spec() {
    static const auto spec = declare_record<Target>(
        {.name = "Target", .identity = "kelvanor_application::command_jobs::Target"},
        {application::field<&Target::id, kinds::UuidText>("id")});
    return spec;
}

const RecordSpec<Wait>& Wait::spec() {
    static const auto spec = declare_record<Wait>(
        {.name = "Wait", .identity = "kelvanor_application::command_jobs::Wait"},
        {application::field<&Wait::id, kinds::UuidText>("id"),
         application::field<&Wait::timeout_ms, kinds::U64>("timeout_ms")});
    return spec;
}

}  // namespace kelvanor::application::records::command_jobs
