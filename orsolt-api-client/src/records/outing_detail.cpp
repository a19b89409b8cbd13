/*
 * Declares the detailed view of an outing, with its laps, sectors, drivers, recordings and
 * artifacts, and the smaller reply for a single lap. OutingDetail is the root: it nests OutingLap,
 * which nests OutingSector, and it lists OutingRecording beside them. Each spec is built on its
 * first call, and the language makes concurrent first calls wait for that one construction.
 */
#include "orsolt-api-client/records/outing_detail.hpp"

namespace orsolt::api::records {
namespace {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

}  // namespace

// A sector may lack a name but not a time, so code that labels sectors needs a fallback such as
// their position in the list.
const RecordSpec<OutingSector>& OutingSector::spec() {
    using R = OutingSector;
    static const auto spec =
        declare_record<R>({.name = "OutingSector",
                           .identity = "orsolt_api::OutingSector",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::name, kinds::Optional<kinds::Text>>("name"),
                           field<&R::time_ms, kinds::U64>("timeMs")});
    return spec;
}

// The start and end are required while the lap time is optional, so a lap can be placed in time
// without having a lap time. With a start of 60000 and an end of 152345 the lap spans 92345 ms;
// the spec itself doesn't tie that span to lapTimeMs.
const RecordSpec<OutingLap>& OutingLap::spec() {
    using R = OutingLap;
    static const auto spec = declare_record<R>(
        {.name = "OutingLap",
         .identity = "orsolt_api::OutingLap",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::lap_type, kinds::Text>("lapType"),
         field<&R::lap_number, kinds::Optional<kinds::U32>>("lapNumber"),
         field<&R::lap_time_ms, kinds::Optional<kinds::U64>>("lapTimeMs"),
         field<&R::start_time_ms, kinds::U64>("startTimeMs"),
         field<&R::end_time_ms, kinds::U64>("endTimeMs"),
         field<&R::sectors, kinds::List<Record<OutingSector>>>("sectors", {.defaulted = true})});
    return spec;
}

const RecordSpec<OutingRecording>& OutingRecording::spec() {
    using R = OutingRecording;
    static const auto spec = declare_record<R>(
        {.name = "OutingRecording",
         .identity = "orsolt_api::OutingRecording",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::scene_name, kinds::Text>("sceneName"),
         field<&R::quality, kinds::Text>("quality"),
         field<&R::length_seconds, kinds::F64>("lengthSeconds"),
         field<&R::size_bytes, kinds::U64>("sizeBytes"), field<&R::state, kinds::Text>("state")});
    return spec;
}

// Everything but the outing itself is marked defaulted. mainVideoId is both optional and
// defaulted, which sets it apart from the optional fields of the laps and sectors, where the flag
// is not given.
const RecordSpec<OutingDetail>& OutingDetail::spec() {
    using R = OutingDetail;
    static const auto spec = declare_record<R>(
        {.name = "OutingDetail",
         .identity = "orsolt_api::OutingDetail",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::outing, Record<OutingSummary>>("outing"),
         field<&R::main_video_id, kinds::Optional<kinds::Text>>("mainVideoId", {.defaulted = true}),
         field<&R::laps, kinds::List<Record<OutingLap>>>("laps", {.defaulted = true}),
         field<&R::drivers, kinds::List<Record<OutingDriver>>>("drivers", {.defaulted = true}),
         field<&R::recordings, kinds::List<Record<OutingRecording>>>("recordings",
                                                                     {.defaulted = true}),
         field<&R::artifacts, kinds::List<Record<ArtifactSummary>>>("artifacts",
                                                                    {.defaulted = true})});
    return spec;
}

// artifacts has the same element type as in OutingDetail but is not marked defaulted here, so the
// two lists are not interchangeable when fields are copied between the specs.
const RecordSpec<LapDetailResponse>& LapDetailResponse::spec() {
    using R = LapDetailResponse;
    static const auto spec = declare_record<R>(
        {.name = "LapDetailResponse",
         .identity = "orsolt_api::LapDetailResponse",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::lap, Record<LapSummary>>("lap"),
         field<&R::artifacts, kinds::List<Record<ArtifactSummary>>>("artifacts")});
    return spec;
}

}  // namespace orsolt::api::records
