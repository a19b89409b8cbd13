#include "kelvanor-application/records/analysis/analysis_records.hpp"

namespace kelvanor::application::records::analysis {

const RecordSpec<JobArguments>& JobArguments::spec() {
    static const auto spec = declare_record<JobArguments>(
        {.name = "JobArguments", .identity = "kelvanor_application::analysis::JobArguments"},
        {application::field<&JobArguments::id, kinds::UuidText>("id")});
    return spec;
}

const RecordSpec<InspectJobArguments>& InspectJobArguments::spec() {
    static const auto spec = declare_record<InspectJobArguments>(
        {.name = "InspectJobArguments",
         .identity = "kelvanor_application::analysis::InspectJobArguments"},
        {application::field<&InspectJobArguments::id, kinds::UuidText>("id"),
         application::field<&InspectJobArguments::include_result, kinds::Bool>(
             "include_result", {.defaulted = true})});
    return spec;
}

const RecordSpec<WaitJobArguments>& WaitJobArguments::spec() {
    static const auto spec = declare_record<WaitJobArguments>(
        {.name = "WaitJobArguments",
         .identity = "kelvanor_application::analysis::WaitJobArguments"},
        {application::field<&WaitJobArguments::id, kinds::UuidText>("id"),
         application::field<&WaitJobArguments::timeout_ms, kinds::U64>("timeout_ms"),
         application::field<&WaitJobArguments::include_result, kinds::Bool>("include_result",
                                                                            {.defaulted = true})});
    return spec;
}

const RecordSpec<EvaluateArguments>& EvaluateArguments::spec() {
    static const auto spec = declare_record<EvaluateArguments>(
        {.name = "EvaluateArguments",
         .identity = "kelvanor_application::analysis::EvaluateArguments"},
        {application::field<&EvaluateArguments::source, kinds::Text>("source"),
         application::field<&EvaluateArguments::snapshot_revision, kinds::Optional<kinds::U64>>(
             "snapshot_revision")});
    return spec;
}

const RecordSpec<InputAck>& InputAck::spec() {
    static const auto spec = declare_record<InputAck>(
        {.name = "InputAck",
         .identity = "kelvanor_application::analysis::InputAck",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&InputAck::source, kinds::UuidText>("source"),
         application::field<&InputAck::through, kinds::U64>("through"),
         application::field<&InputAck::native_revision, kinds::Optional<kinds::U64>>(
             "native_revision")});
    return spec;
}

}  // namespace kelvanor::application::records::analysis
