#pragma once
// The lap selection, its reference, highlighted and fullscreen-video laps, the lap colours and
// the comparison axis with its cursor and ranges, published to the assistant side as the area
// "selection". Every change of the selection, the cursor, lap data or the display settings
// raises the selection revision and asks for one (coalesced) publication; the staged commands
// that change the selection carry the revision they were prepared against.
//
// The snapshot is captured on the UI thread and bounded to 16 selected laps. The capture reads
// only what each lap's identity is worked out from; the digests are taken, and the JSON written,
// where the publication job is finished, off the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/state_publication.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"

namespace kelvanor::desk {

struct LapHandle;

inline constexpr std::string_view selection_area = "selection";
inline constexpr std::size_t published_selection_limit = 16;
inline constexpr std::uint64_t selection_retry_after_ms = 250;
inline constexpr const char* selection_pending_message = "Selection publication is pending.";
inline constexpr const char* selection_newer_message =
    "Newer native selection or cursor state is awaiting publication.";

// The selection revision: 0 when the area is registered, +1 per change notice.
struct SelectionRevision {
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The published identity of one lap. Identities are digests the identity service makes from
// the lap's track and boundaries; a lap without one is published as unavailable.
struct PublicIdentity {
    std::optional<application::Uuid> id{};
    std::optional<application::Uuid> source{};
    bool optimal = false;
    struct SectorSource {
        std::uint64_t index = 0;
        application::Uuid source_outing;
        application::Uuid source_lap;
    };
    std::vector<SectorSource> sector_sources{};  // optimal laps with an identity only
};

// {"id", "source", "kind", "identity_status"} and, for an optimal lap with an identity,
// "sector_sources".
application::Json write_public_identity(const PublicIdentity& identity);
// The identity's "sector_sources" list.
application::Json sector_sources_json(const PublicIdentity& identity);

// How a lap's published identity is found (the identity service installs it); without it every
// lap is published as unavailable. What the identity is worked out from is read at once, on the
// UI thread, and the work returned digests it on any thread.
using DeferredIdentity = std::function<PublicIdentity()>;
struct LapIdentityResolver {
    std::function<DeferredIdentity(const kui::App&, const LapHandle&)> defer;
};

struct PublishedLap {
    DeferredIdentity identity{};
    std::uint64_t color_index = 0;
    std::optional<std::uint64_t> outing_color_index{};
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
    bool can_be_reference = false;
};

struct PublishedCursor {
    CursorAxis axis = CursorAxis::track_distance;
    double value = 0;
    std::optional<AxisRange> visible_range{};
    std::optional<AxisRange> explicit_visible_range{};
    std::optional<AxisRange> available_range{};
    std::optional<AxisRange> zoom_range{};
    std::optional<AxisRange> comparison_range{};
    bool following_live = false;
};

struct SelectionSnapshot {
    std::uint64_t revision = 0;
    std::vector<std::string> colors{};  // "#RRGGBB", "#RRGGBBAA" below full opacity
    std::size_t total_selected = 0;
    std::vector<PublishedLap> selected{};  // the first 16 in selection order
    std::optional<DeferredIdentity> reference{};
    std::optional<DeferredIdentity> highlighted{};
    std::optional<DeferredIdentity> fullscreen_video{};
    PublishedCursor cursor{};
};

// On the UI thread; cheap: no digest is taken here.
SelectionSnapshot capture_selection_snapshot(const kui::App& app);
// On any thread: works out the laps' identities and writes the snapshot's JSON.
application::Json write_selection_snapshot(const SelectionSnapshot& snapshot);

// The published text of a lap colour: "#RRGGBB", or "#RRGGBBAA" when the alpha is below 1,
// upper-case hex of each channel times 255 truncated towards zero.
std::string hex_color(const kui::Hsla& color);

// The publication job of the area, prepared on the UI thread: the captured snapshot, written
// where the job is finished, with the navigation capture of the comparison-axis command beside
// it when there is one.
PreparedPublication prepare_selection_publication(const kui::App& app);

// One more revision and one pending publication of "selection".
void note_selection_change(kui::App& app);

// Installs the revision at 0 and the change notices: lap data updates, settings, selection and
// cursor events each note a change from now on.
void register_selection_publication(kui::App& app);

// The feature "selection" with its read-only operation "inspect".
class SelectionFeature final : public application::FeatureHandler {
  public:
    explicit SelectionFeature(std::shared_ptr<std::atomic<std::uint64_t>> revision)
        : revision_(std::move(revision)) {}
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override {
        return std::string(selection_area);
    }
    application::Outcome read_published(std::string_view operation,
                                        const application::Json& document,
                                        const application::SnapshotRef& snapshot,
                                        application::Json arguments) const override;

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> revision_{};
};

}  // namespace kelvanor::desk
