/*
 * Declares the keys of one lap offered for selection, with its time, optional distance and
 * sectors.
 */
#include "orsolt-api-client/records/lap_candidate.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// lapIndex is a plain U32, the same kind as the entries of selectedLapIndices in
// MaterializeRequest, whereas lapNumber is optional and so can't serve to identify a lap. Times
// are whole milliseconds: 92345 is 1:32.345.
const RecordSpec<LapCandidate>& LapCandidate::spec() {
    using R = LapCandidate;
    static const auto spec = declare_record<R>(
        {.name = "LapCandidate",
         .identity = "orsolt_api::LapCandidate",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::lap_index, kinds::U32>("lapIndex"),
         field<&R::lap_number, kinds::Optional<kinds::U32>>("lapNumber"),
         field<&R::lap_time_ms, kinds::U64>("lapTimeMs"),
         field<&R::recorded_at, kinds::Text>("recordedAt"),
         field<&R::distance_m, kinds::Optional<kinds::F64>>("distanceM"),
         field<&R::sectors, kinds::List<Record<SectorSummary>>>("sectors", {.defaulted = true})});
    return spec;
}

}  // namespace orsolt::api::records
