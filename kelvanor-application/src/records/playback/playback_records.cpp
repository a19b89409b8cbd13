/*
 * Describes the JSON form of the playback command and of the playback state it is checked against.
 * A reader takes the revision from View, sends it back in Configure, and apply_configure compares
 * the two before it merges the requested controls into the current ones.
 */
#include "kelvanor-application/records/playback/playback_records.hpp"

namespace kelvanor::application::records::playback {

// An empty optional means that the control keeps its current value, which differs from false: an
// empty playing leaves playback as it is, while false pauses it. Only the revision is not
// optional. The fields use plain number kinds, so the limits on speed and volume are enforced by
// apply_configure and not by this record.
const RecordSpec<Configure>& Configure::spec() {
    static const auto spec = declare_record<Configure>(
        {.name = "Configure", .identity = "kelvanor_application::playback::Configure"},
        {application::field<&Configure::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the playback revision the command was prepared against"}),
         application::field<&Configure::playing, kinds::Optional<kinds::Bool>>(
             "playing", {.description = "true plays, false pauses"}),
         application::field<&Configure::speed, kinds::Optional<kinds::ShortestF32>>(
             "speed", {.description = "playback speed factor"}),
         application::field<&Configure::volume, kinds::Optional<kinds::ShortestF32>>(
             "volume", {.description = "audio volume from 0 to 1"}),
         application::field<&Configure::muted, kinds::Optional<kinds::Bool>>(
             "muted", {.description = "mute state"})});
    return spec;
}

// Besides the controls, the state carries the facts that decide whether a change is accepted:
// bounded, has_active_lap and live_registered. The check relies on bounded and does not compare
// the two counts itself. Only revision is compared with a command; with revision 12 published, a
// command that expects 11 is refused, whatever context_revision says.
const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::playback::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::revision, kinds::U64>(
             "revision", {.description = "revision of the published playback state; a change must "
                                         "name it as its expected revision"}),
         application::field<&View::context_revision, kinds::U64>(
             "context_revision",
             {.description =
                  "revision of the published analysis context that this state was captured with"}),
         application::field<&View::playing, kinds::Bool>("playing",
                                                         {.description = "whether playback runs"}),
         application::field<&View::speed, kinds::ShortestF32>(
             "speed", {.description = "the playback speed (changes accept 0.25 to 4)"}),
         application::field<&View::volume, kinds::ShortestF32>(
             "volume", {.description = "the audio volume (changes accept 0 to 1)"}),
         application::field<&View::muted, kinds::Bool>("muted",
                                                       {.description = "whether audio is muted"}),
         application::field<&View::has_active_lap, kinds::Bool>(
             "has_active_lap", {.description = "whether a completed lap is available to play"}),
         application::field<&View::selected_count, kinds::Usize>(
             "selected_count", {.description = "number of selected laps"}),
         application::field<&View::clip_count, kinds::Usize>(
             "clip_count", {.description = "number of video clips"}),
         application::field<&View::live_registered, kinds::Bool>(
             "live_registered",
             {.description =
                  "whether a live outing is registered (live following has its own controls)"}),
         application::field<&View::bounded, kinds::Bool>(
             "bounded", {.description = "whether the selection stays within what playback changes "
                                        "support: at most 16 selected laps and 16 clips"})});
    return spec;
}

}  // namespace kelvanor::application::records::playback
