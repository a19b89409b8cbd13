/*
 * Builds the record spec that reads and describes a DetectorSelection: which detector to replay,
 * over which time range, with which page of events to return. The spec ties each struct member to
 * a wire name and a kind, and the kind decides how the value is read. telemetry_query.cpp nests
 * the whole record under the `selection` member of its detector events query.
 */
#include "kelvanor-application/records/worker/detector_selection.hpp"

#include "kelvanor-application/records/worker/query_member_records.hpp"

namespace kelvanor::application::records::worker {

const RecordSpec<DetectorSelection>& DetectorSelection::spec() {
    using S = DetectorSelection;
    using application::field;
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program ends. The range is given in seconds, while offset and limit count events:
    // offset 200 with limit 100 asks for events 200 to 299 at most.
    static const auto spec = declare_record<S>(
        {.name = "DetectorSelection", .identity = "kelvanor_analysis::DetectorSelection"},
        {field<&S::page, kinds::UuidText>("page", {.description = "the page of the detector"}),
         field<&S::detector, kinds::UuidText>("detector", {.description = "the detector"}),
         field<&S::configuration_revision, kinds::U64>(
             "configuration_revision", {.description = "the detector configuration's revision"}),
         field<&S::workspace_snapshot, kinds::UuidText>(
             "workspace_snapshot", {.description = "the workspace snapshot it was taken from"}),
         field<&S::enabled, kinds::Bool>("enabled", {.description = "whether the page enables it"}),
         field<&S::script, channels::ScriptedMathChannel>(
             "script", {.description = "the event script to replay"}),
         field<&S::script_revision, kinds::Text>(
             "script_revision", {.description = "the SHA-256 of the script's source"}),
         field<&S::reference, kinds::Optional<kinds::UuidText>>(
             "reference", {.description = "the reference context it was taken for"}),
         field<&S::start, kinds::F64>("start", {.description = "the range's start, seconds"}),
         field<&S::end, kinds::F64>("end", {.description = "the range's end, seconds"}),
         field<&S::offset, kinds::Usize>("offset", {.description = "the first event of the page"}),
         field<&S::limit, kinds::Usize>("limit", {.description = "the most events of the page"}),
         field<&S::filters, kinds::List<QueryEventFilter>>(
             "filters", {.description = "alternatives an event must match one of"})});
    return spec;
}

}  // namespace kelvanor::application::records::worker
