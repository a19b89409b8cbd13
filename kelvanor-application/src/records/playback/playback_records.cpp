#include "kelvanor-application/records/playback/playback_records.hpp"

namespace kelvanor::application::records::playback {

const RecordSpec<Configure>& Configure::spec() {
    static const auto spec = declare_record<Configure>(
        {.name = "Configure", .identity = "kelvanor_application::playback::Configure"},
        {application::field<&Configure::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Configure::playing, kinds::Optional<kinds::Bool>>("playing"),
         application::field<&Configure::speed, kinds::Optional<kinds::F32>>("speed"),
         application::field<&Configure::volume, kinds::Optional<kinds::F32>>("volume"),
         application::field<&Configure::muted, kinds::Optional<kinds::Bool>>("muted")});
    return spec;
}

const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::playback::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>("revision"),
         application::field<&View::context_revision, kinds::U64>("context_revision"),
         application::field<&View::playing, kinds::Bool>("playing"),
         application::field<&View::speed, kinds::F32>("speed"),
         application::field<&View::volume, kinds::F32>("volume"),
         application::field<&View::muted, kinds::Bool>("muted"),
         application::field<&View::has_active_lap, kinds::Bool>("has_active_lap"),
         application::field<&View::selected_count, kinds::Usize>("selected_count"),
         application::field<&View::clip_count, kinds::Usize>("clip_count"),
         application::field<&View::live_registered, kinds::Bool>("live_registered"),
         application::field<&View::bounded, kinds::Bool>("bounded")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::playback::Inspect"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::playback
