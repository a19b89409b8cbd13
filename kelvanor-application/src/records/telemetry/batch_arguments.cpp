/*
 * Declares the arguments for running several analyses in one request and for listing the events of
 * a source. Math channels sit at the level of the batch, so one definition serves all its queries,
 * while event requests page through a time range with filters.
 */
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// The declared bounds accept 1 to 16 queries, so an empty list and a list of 17 both fall outside
// them. `math` may be left out, but `queries` may not. The order of the queries is part of the
// request.
const RecordSpec<BatchArguments>& BatchArguments::spec() {
    static const auto spec = declare_record<BatchArguments>(
        {.name = "BatchArguments", .identity = "kelvanor_application::telemetry::BatchArguments"},
        {application::field<&BatchArguments::queries, kinds::List<Record<SelectionAnalysis>>>(
             "queries",
             {.description =
                  "Ordered read-only queries. Repeated outings share a captured snapshot.",
              .min_items = 1,
              .max_items = 16}),
         application::field<&BatchArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math",
             {.defaulted = true,
              .description = "Math channels defined for every query of this batch, selected as\n"
                             "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// Only `snapshot` can hold no value. None of the fields is marked as defaulted, including
// `filters`, in contrast to the defaulted `math` list of the batch.
const RecordSpec<EventArguments>& EventArguments::spec() {
    static const auto spec = declare_record<EventArguments>(
        {.name = "EventArguments", .identity = "kelvanor_application::telemetry::EventArguments"},
        {application::field<&EventArguments::source, kinds::UuidText>("source"),
         application::field<&EventArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&EventArguments::start, kinds::F64>("start"),
         application::field<&EventArguments::end, kinds::F64>("end"),
         application::field<&EventArguments::offset, kinds::Usize>("offset"),
         application::field<&EventArguments::limit, kinds::Usize>("limit"),
         application::field<&EventArguments::filters, kinds::List<Record<EventFilter>>>(
             "filters")});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
