#pragma once

// The feature `playback`: play or pause, speed, volume and mute of the native
// video and audio playback, checked against the published playback state.
// Playback changes are not history entries.

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

class PlaybackFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    // The published playback state, unchanged.
    Outcome read(const Json& document, Json arguments) const override;
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
};

}  // namespace kelvanor::application
