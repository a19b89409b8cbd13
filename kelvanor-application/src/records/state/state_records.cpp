#include "kelvanor-application/records/state/state_records.hpp"

namespace kelvanor::application::records::state {

const RecordSpec<Wait>& Wait::spec() {
    static const auto spec = declare_record<Wait>(
        {.name = "Wait", .identity = "kelvanor_application::state::Wait"},
        {application::field<&Wait::after_revision, kinds::U64>("after_revision"),
         application::field<&Wait::timeout_ms, kinds::U64>("timeout_ms", {.defaulted = true}),
         application::field<&Wait::features, kinds::Optional<kinds::List<kinds::Text>>>(
             "features")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::state::Inspect"},
        {application::field<&Inspect::snapshot_id, kinds::Optional<kinds::UuidText>>("snapshot_id"),
         application::field<&Inspect::allow_older, kinds::Bool>("allow_older", {.defaulted = true}),
         application::field<&Inspect::features, kinds::Optional<kinds::List<kinds::Text>>>(
             "features")});
    return spec;
}

}  // namespace kelvanor::application::records::state
