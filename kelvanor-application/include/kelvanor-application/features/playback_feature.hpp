#pragma once

// The feature `playback`: play or pause, speed, volume and mute of the native
// video and audio playback, checked against the published playback state.
// Playback changes are not history entries.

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
    FeatureDescriptor descriptor() const override;
    // The published playback state, unchanged.
    Outcome read(const Json& document, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
};

}  // namespace kelvanor::application
