/*
 * Describes a batch as one list of queries kept as unparsed values. Reading this record therefore
 * doesn't check the entries, which are left for a later read.
 */
#include "kelvanor-application/records/worker/telemetry_batch.hpp"

namespace kelvanor::application::records::worker {

const RecordSpec<Batch>& Batch::spec() {
    static const auto spec = declare_record<Batch>(
        {.name = "Batch", .identity = "kelvanor_analysis::Batch"},
        {application::field<&Batch::queries, kinds::List<kinds::AnyValue>>(
            "queries",
            {.description = "the query requests, each read by the batch as one query"})});
    return spec;
}

}  // namespace kelvanor::application::records::worker
