#pragma once
// The lap presentation feature as the desktop program registers it: a presentation change lays
// out every published page again, so a `configure` command is refused past the bound of a
// context change (at most 16 pages, 128 layout objects and eight tables) before it reaches the
// UI thread; the bound's error is answered unchanged.

#include "kelvanor-application/features/lap_presentation_feature.hpp"

namespace kelvanor::desk {

class BoundedLapPresentationFeature final : public application::LapPresentationFeature {
  public:
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
};

}  // namespace kelvanor::desk
