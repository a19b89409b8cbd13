#pragma once
// The feature "tracks": `inspect` reads the active track's description from a snapshot, and
// `query_geometry` pages through its exact polyline (at most 512 points a page, never thinned)
// from the same snapshot, so that a retained snapshot keeps paging one track while a newer one
// is published. Both answer busy while the area has not been published, or while a newer track
// awaits publication unless allow_older is set.

#include <atomic>
#include <memory>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class TracksFeature : public application::FeatureHandler {
  public:
    TracksFeature(std::shared_ptr<const std::atomic<std::uint64_t>> revision,
                  std::shared_ptr<application::Publication> publication)
        : revision_(std::move(revision)), publication_(std::move(publication)) {}

    application::FeatureDescriptor descriptor() const override;
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;

  private:
    std::shared_ptr<const std::atomic<std::uint64_t>> revision_;
    std::shared_ptr<application::Publication> publication_;
};

}  // namespace kelvanor::desk
