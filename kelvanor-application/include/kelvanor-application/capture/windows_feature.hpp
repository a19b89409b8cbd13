#pragma once
// The feature "windows": the published catalog of the desktop program's windows (session-stable
// ids, roles, titles, bounds in logical pixels, scale, activation and modal state), read from the
// snapshot the UI thread published. `inspect` answers busy while nothing is published or, unless
// allow_older, while the catalog's live revision is ahead of the published one.

#include <atomic>
#include <memory>

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

inline constexpr std::string_view windows_area = "windows";

class WindowsFeature : public FeatureHandler {
  public:
    // `revision` is the catalog's live revision counter, which the UI thread increases.
    explicit WindowsFeature(std::shared_ptr<const std::atomic<std::uint64_t>> revision)
        : revision_(std::move(revision)) {}

    FeatureDescriptor descriptor() const override;
    Outcome read_published(std::string_view operation, const Json& document,
                           const SnapshotRef& snapshot, Json arguments) const override;

  private:
    std::shared_ptr<const std::atomic<std::uint64_t>> revision_;
};

}  // namespace kelvanor::application
