#pragma once

#include <memory>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"

namespace kelvanor::application {

inline constexpr std::size_t feature_context_limit = 64;
inline constexpr std::uint64_t metadata_response_limit = 8'388'608;

// The feature `state`: coherent reads of the published workspace metadata and
// waits for a newer revision, without touching the UI thread.
class StateFeature : public FeatureHandler {
  public:
    StateFeature(std::shared_ptr<Publication> publication,
                 std::shared_ptr<const Responsiveness> tracker)
        : publication_(std::move(publication)), tracker_(std::move(tracker)) {}

    FeatureDescriptor descriptor() const override;
    Outcome read(const Json& document, Json arguments) const override;
    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef snapshot) const override;

  private:
    std::shared_ptr<Publication> publication_;
    std::shared_ptr<const Responsiveness> tracker_;
};

// The metadata envelope of a selected snapshot, read against the latest one.
Outcome metadata_envelope(const PublishedSnapshot& selected, const PublishedSnapshot& latest,
                          const std::optional<std::vector<std::string>>& features);

// Access and size check before an envelope is built.
std::expected<void, ApplicationError> check_access_and_size(
    const Responsiveness& tracker, const PublishedSnapshot& selected,
    const std::optional<std::vector<std::string>>& features);

}  // namespace kelvanor::application
