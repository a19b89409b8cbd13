/*
 * Declares the arguments for two ways of reading application state: waiting for a revision newer
 * than a known one, and inspecting a snapshot directly. Both narrow the answer through the same
 * three-way `features` list.
 */
#include "kelvanor-application/records/state/state_records.hpp"

namespace kelvanor::application::records::state {

// A caller that has seen revision 7 passes 7 and the wait ends once 8 or later is published;
// passing 8 instead would miss revision 8. No `features` value and an empty list are opposites,
// everything against revision and freshness only, so the two must not be folded together.
const RecordSpec<Wait>& Wait::spec() {
    static const auto spec = declare_record<Wait>(
        {.name = "Wait", .identity = "kelvanor_application::state::Wait"},
        {application::field<&Wait::after_revision, kinds::U64>(
             "after_revision", {.description = "the metadata revision already seen; the wait ends "
                                               "when a newer one is published"}),
         application::field<&Wait::timeout_ms, kinds::U64>(
             "timeout_ms", {.defaulted = true, .description = "longest wait, in milliseconds"}),
         application::field<&Wait::features, kinds::Optional<kinds::List<kinds::Text>>>(
             "features", {.description = "the features whose state is returned; no value: all; an "
                                         "empty list: only revision and freshness information"})});
    return spec;
}

// Passing the same `snapshot_id` again keeps several reads on one coherent state. Once something
// newer has been published that id names an older snapshot, which is the case `allow_older`
// permits. `features` keeps the distinction between no value and an empty list that Wait makes.
const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::state::Inspect"},
        {application::field<&Inspect::snapshot_id, kinds::Optional<kinds::UuidText>>(
             "snapshot_id",
             {.description = "a snapshot id from an earlier answer, to read the same coherent "
                             "snapshot again; no value reads the newest"}),
         application::field<&Inspect::allow_older, kinds::Bool>(
             "allow_older",
             {.defaulted = true,
              .description = "permits a retained snapshot that is no longer the newest"}),
         application::field<&Inspect::features, kinds::Optional<kinds::List<kinds::Text>>>(
             "features", {.description = "the features to return; no value returns all; an empty "
                                         "list returns only revision and freshness information"})});
    return spec;
}

}  // namespace kelvanor::application::records::state
