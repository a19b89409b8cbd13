#pragma once

// The feature `playback`: play or pause, speed, volume and mute of the native
// video and audio playback, checked against the published playback state.
// Playback changes are not history entries.

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/records/playback/configure_check.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// The staged change the UI side applies: the arguments, the published state
// they were checked against and the controls to set.
struct PlaybackChange {
    records::playback::Configure arguments;
    records::playback::View state;
    records::playback::Controls controls;
};

class PlaybackFeature : public FeatureHandler {
  public:
    // `latest` is the newest native playback revision; without one every
    // publication counts as the latest.
    explicit PlaybackFeature(SharedLatestRevision latest = nullptr) : latest_(std::move(latest)) {}

    FeatureDescriptor descriptor() const override;
    // `inspect`: the published playback state with its revision, the latest
    // revision and its freshness. Refused busy (250 ms) "Playback publication
    // is pending." before a revision is published, and, unless `allow_older`,
    // "Newer playback controls are awaiting publication." while a newer
    // native state waits.
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;

  private:
    SharedLatestRevision latest_;
};

}  // namespace kelvanor::application
