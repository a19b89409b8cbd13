/*
 * Maps the job, evaluation and acknowledgement structs to named record fields. In every spec() a
 * member pointer is tied to a key, to the kind that converts the value and to a description, and
 * declare_record joins them into one table. The table is a function-local static: the first call
 * builds it, concurrent first calls wait for that build, and later calls return the same object,
 * so callers may keep the reference.
 */
#include "kelvanor-application/records/analysis/analysis_records.hpp"

namespace kelvanor::application::records::analysis {

const RecordSpec<JobArguments>& JobArguments::spec() {
    static const auto spec = declare_record<JobArguments>(
        {.name = "JobArguments", .identity = "kelvanor_application::analysis::JobArguments"},
        {application::field<&JobArguments::id, kinds::UuidText>(
            "id",
            {.description =
                 "the identity of the job to cancel, as returned when the job was started"})});
    return spec;
}

const RecordSpec<InspectJobArguments>& InspectJobArguments::spec() {
    // include_result is marked defaulted, so a caller may leave it out. No fallback value is set
    // in this declaration; id has no such mark and must be given.
    static const auto spec = declare_record<InspectJobArguments>(
        {.name = "InspectJobArguments",
         .identity = "kelvanor_application::analysis::InspectJobArguments"},
        {application::field<&InspectJobArguments::id, kinds::UuidText>("id",
                                                                       {.description = "the job"}),
         application::field<&InspectJobArguments::include_result, kinds::Bool>(
             "include_result",
             {.defaulted = true,
              .description = "whether the retained result is copied into the answer; `false` gives "
                             "a lightweight status only"})});
    return spec;
}

const RecordSpec<WaitJobArguments>& WaitJobArguments::spec() {
    // timeout_ms is an unsigned count of milliseconds, so half a minute is 30000. It is not marked
    // defaulted, unlike include_result, and this table sets no upper bound on it.
    static const auto spec = declare_record<WaitJobArguments>(
        {.name = "WaitJobArguments",
         .identity = "kelvanor_application::analysis::WaitJobArguments"},
        {application::field<&WaitJobArguments::id, kinds::UuidText>(
             "id",
             {.description = "the analysis job, as the operation that queued it returned it"}),
         application::field<&WaitJobArguments::timeout_ms, kinds::U64>(
             "timeout_ms", {.description = "how long to wait, in milliseconds"}),
         application::field<&WaitJobArguments::include_result, kinds::Bool>(
             "include_result",
             {.defaulted = true,
              .description =
                  "`false` returns the status only, without copying the retained result"})});
    return spec;
}

const RecordSpec<EvaluateArguments>& EvaluateArguments::spec() {
    // The revision is a 64-bit number inside Optional, which keeps "no revision named" distinct
    // from revision 0.
    static const auto spec = declare_record<EvaluateArguments>(
        {.name = "EvaluateArguments",
         .identity = "kelvanor_application::analysis::EvaluateArguments"},
        {application::field<&EvaluateArguments::source, kinds::Text>(
             "source", {.description = "the Luau source to evaluate"}),
         application::field<&EvaluateArguments::snapshot_revision, kinds::Optional<kinds::U64>>(
             "snapshot_revision",
             {.description =
                  "revision of the published workspace metadata snapshot to evaluate against"})});
    return spec;
}

const RecordSpec<InputAck>& InputAck::spec() {
    // This record is read from a worker's reply rather than from a caller, and it sets
    // UnknownKeys::skip where the argument records above do not, so extra keys in a reply are
    // passed over.
    static const auto spec = declare_record<InputAck>(
        {.name = "InputAck",
         .identity = "kelvanor_application::analysis::InputAck",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&InputAck::source, kinds::UuidText>(
             "source", {.description = "the telemetry source that the input belonged to"}),
         application::field<&InputAck::through, kinds::U64>(
             "through",
             {.description = "the page boundary up to which the worker acknowledges the input"}),
         application::field<&InputAck::native_revision, kinds::Optional<kinds::U64>>(
             "native_revision", {.description = "the native revision of the source that the worker "
                                                "now holds; no value when it reports none"})});
    return spec;
}

}  // namespace kelvanor::application::records::analysis
