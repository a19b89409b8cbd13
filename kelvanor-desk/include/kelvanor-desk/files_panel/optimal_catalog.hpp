#pragma once
// The optimal-lap catalog the assistant side reads: one entry per loaded outing (its own optimal
// lap) and, last, one for the global optimal lap, each saying whether it can be selected and,
// when not, why. The UI thread captures a small snapshot whenever the files panel changes; the
// document is written from it off the UI thread and read through "optimal_laps"/"inspect",
// which answers from the last stored document and never reaches the UI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::application {
class OperationRegistry;
}

namespace kelvanor::desk {

class PublicationScheduler;

inline constexpr std::string_view optimal_laps_area = "optimal_laps";
inline constexpr std::size_t optimal_catalog_outing_limit = 16;
inline constexpr std::size_t optimal_catalog_sector_limit = 64;
inline constexpr std::size_t optimal_catalog_track_limit_bytes = 524'288;
inline constexpr const char* optimal_catalog_pending_message =
    "Optimal-lap publication is pending.";
inline constexpr const char* optimal_catalog_updating_message =
    "The native optimal-lap catalog is updating.";

// Grows with every change that can change the catalog.
struct OptimalCatalogRevision {
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

struct OptimalCatalogSource {
    std::optional<application::Uuid> outing_id{};
    bool enabled = false;
    bool complete = false;
    bool optimal_pending = false;
    // The outing's own optimal lap, taken only when the outing is complete.
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal{};
    // Works out the optimal lap's published identity (with its ordered sector sources) from
    // what the capture read, on the thread that builds the document: it digests the track.
    DeferredIdentity identity{};
};

struct OptimalCatalogSnapshot {
    std::vector<OptimalCatalogSource> sources{};  // empty past 16 outings
    std::uint64_t revision = 0;
    std::uint64_t captured_at_unix_ms = 0;
    std::uint64_t total_outings = 0;
    std::optional<std::shared_ptr<const telemetry::OptimalLap>> global_optimal{};
    DeferredIdentity global_identity{};
    telemetry::TrackHandle active_track{};
    bool global_pending = false;
};

OptimalCatalogSnapshot capture_optimal_catalog_snapshot(const kui::App& app);
application::Json publish_optimal_lap_catalog(const OptimalCatalogSnapshot& snapshot);

// The answer of "inspect" from the stored document; busy before the first one.
application::Outcome inspect_optimal_catalog(application::Json arguments,
                                             const application::Json& document,
                                             const application::SnapshotRef& snapshot,
                                             std::uint64_t latest_revision);

class OptimalLapsFeature final : public application::FeatureHandler {
  public:
    explicit OptimalLapsFeature(std::shared_ptr<std::atomic<std::uint64_t>> revision)
        : revision_(std::move(revision)) {}
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override {
        return std::string(optimal_laps_area);
    }
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> revision_;
};

// Installs the revision and registers the feature.
std::expected<void, std::string> register_optimal_catalog_operations(
    application::OperationRegistry& registry, kui::App& app);
// The selection publishes an optimal lap with its sector sources, as the catalog lists them.
void install_published_selection_identities(kui::App& app);
// Adds the publication (and the selection's identities) and follows the files panel.
void add_optimal_catalog_publication(kui::App& app, PublicationScheduler& scheduler);
// One more revision and, unless one is queued, a publication.
void mark_optimal_catalog_changed(kui::App& app);

}  // namespace kelvanor::desk
