/*
 * Answers two read operations, "inspect" and "query_geometry", from published snapshots without
 * touching the live track state. Each call decodes its arguments, lets choose pick a snapshot and
 * check its track revision against the latest one, and wraps the result in an envelope with
 * revision and age. Geometry is read in pages, and the track id in the request ties every page to
 * one definition.
 */
#include "kelvanor-desk-model/state/tracks_feature.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/track_queries/track_query_records.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/tracks_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::SnapshotRef;
using application::records::track_queries::Geometry;
using application::records::track_queries::Inspect;

constexpr const char* inspect_description =
    "Inspect the active track, start/finish, native sector boundaries, units and definition "
    "identity. No filesystem scan or telemetry calculation. Retain snapshot_id for coherent "
    "geometry pagination; allow_older must explicitly permit stale state. No active track is "
    "represented by null.";
constexpr const char* geometry_description =
    "Read exact native polyline points, projected east/north coordinates and cumulative track "
    "distance, up to 512 points per page. Never sparsifies. The track definition id must match "
    "the chosen snapshot. Scope is the published active track, not the cloud track catalog.";

// A snapshot chosen for a read, with the area's publication in it and its description.
struct Chosen {
    SnapshotRef snapshot;
    std::shared_ptr<const TracksPublication> publication;
    // Points into the JSON cached inside publication, so it is valid as long as that shared
    // pointer is held.
    const Json* json = nullptr;
};

// Ages are counted on the monotonic clock, so a wall clock set back or forward meanwhile does not
// change them.
std::uint64_t whole_ms_since(application::MonotonicInstant then) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - then)
                             .count();
    // A negative span becomes 0; cast to unsigned as it is, it would turn into a huge age.
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

Json envelope(const Chosen& chosen, std::uint64_t latest, Json result) {
    const auto freshness = chosen.snapshot->freshness.find(tracks_area);
    // A snapshot without a freshness record for this area still gets an answer, with null for its
    // times and ages.
    const bool fresh = freshness != chosen.snapshot->freshness.end();
    Json out = Json::object();
    out["snapshot_id"] = chosen.snapshot->snapshot_id.to_string();
    out["revision"] = chosen.publication->revision;
    out["latest_revision"] = latest;
    // Can be false just for a caller that allowed older state, since choose refuses a differing
    // revision otherwise.
    out["is_latest"] = chosen.publication->revision == latest;
    out["published_at_unix_ms"] =
        fresh ? Json(freshness->second.published_at_unix_ms) : Json(nullptr);
    // The result is as old as the area's publication; its freshness record counts from the
    // capture.
    out["age_ms"] = fresh ? Json(whole_ms_since(freshness->second.published_at)) : Json(nullptr);
    // The two ages start at different moments. Captured at 1000 ms, published at 1200 ms and read
    // at 1500 ms, the outer age_ms is 300 and the one inside freshness is 500.
    if (fresh) {
        const auto& entry = freshness->second;
        out["freshness"] = application::records::publication::write_feature_freshness(
            {.captured_at_unix_ms = entry.captured_at_unix_ms,
             .published_at_unix_ms = entry.published_at_unix_ms,
             .age_ms = whole_ms_since(entry.captured_at),
             .publication_delay_ms = entry.publication_delay_ms});
    } else {
        out["freshness"] = nullptr;
    }
    out["result"] = std::move(result);
    return out;
}

Json geometry_units() {
    Json units = Json::object();
    units["latitude"] = "deg";
    units["longitude"] = "deg";
    units["projected_east_north"] = "m";
    units["track_distance"] = "m";
    return units;
}

// Stops at the largest value instead of wrapping. An offset of max - 1 plus a limit of 512 would
// wrap to 510 and look like an early position; here it gives max, which is past the end of the
// list.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Needs an offset no greater than the point count, because end - offset is unsigned;
// query_geometry calls check_page with that count first. For 1200 points, offset 1024 and limit
// 512, end is 1200, so 176 points are returned.
Json geometry_page(const Geometry& request, const telemetry::Track& track, const Json& active) {
    const std::uint64_t count = track.points().size();
    const std::uint64_t end = std::min(count, saturating_add(request.offset, request.limit));
    Json points = Json::array();
    for (std::uint64_t i = request.offset; i < end; ++i)
        points.push_back(track_point_record(track, static_cast<std::size_t>(i)));
    const std::uint64_t next = saturating_add(request.offset, request.limit);
    Json page = Json::object();
    page["track"] = request.track.to_string();
    page["points"] = std::move(points);
    page["mode"] = "raw";
    page["sparsified"] = false;
    page["original_count"] = count;
    page["returned_count"] = end - request.offset;
    page["offset"] = request.offset;
    // Null marks the last page. In a track of 1024 points, offset 512 with limit 512 gives next
    // 1024, which is not below the count, so no empty page follows.
    page["next_offset"] = next < count ? Json(next) : Json(nullptr);
    page["units"] = geometry_units();
    page["coordinate_reference"] = "WGS84";
    // active is const, so the key must be known to exist before it is indexed.
    page["projection_origin"] =
        active.contains("projection_origin") ? active["projection_origin"] : Json(nullptr);
    page["distance_origin"] = "first_track_polyline_point";
    return page;
}

// Picks the snapshot a read works on: the current one, or the one the caller named. It then
// requires a track publication in it, a revision the caller accepts, and JSON that could be built.
// The first of these to fail becomes the answer.
std::expected<Chosen, ApplicationError> choose(const SnapshotRef& current,
                                               const std::optional<application::Uuid>& wanted,
                                               bool allow_older,
                                               const application::Publication& publication,
                                               std::uint64_t latest) {
    Chosen chosen{.snapshot = current, .publication = nullptr, .json = nullptr};
    // Naming the current snapshot's own id needs no lookup. Another id is looked up through the
    // publication as it stands now, which may already be newer than current.
    if (wanted && current->snapshot_id != *wanted) {
        auto older = application::snapshot_for(*publication.load_current(), *wanted, allow_older);
        if (!older)
            return std::unexpected(std::move(older.error()));
        chosen.snapshot = *older;
    }
    auto published = published_tracks(*chosen.snapshot);
    if (!published)
        return std::unexpected(std::move(published.error()));
    chosen.publication = *published;
    // Applies to the current snapshot as well. If the track has moved on to revision 7 while the
    // snapshot still holds 6, the caller is told to retry; with allow_older it gets revision 6,
    // marked as not the latest.
    if (!allow_older && chosen.publication->revision != latest)
        return std::unexpected(ApplicationError::retry_later(ErrorCode::busy, tracks_newer_message,
                                                             tracks_retry_after_ms));
    const auto& json = chosen.publication->snapshot_json();
    if (!json)
        return std::unexpected(json.error());
    // json refers to the publication's cached member, not to a local, so the pointer outlives this
    // function.
    chosen.json = &*json;
    return chosen;
}

application::Outcome inspect(const SnapshotRef& snapshot, Json arguments,
                             const application::Publication& publication, std::uint64_t latest) {
    auto inspect =
        application::decode_operation_arguments<application::Record<Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    auto chosen = choose(snapshot, inspect->snapshot_id, inspect->allow_older, publication, latest);
    if (!chosen)
        return std::unexpected(std::move(chosen.error()));
    return envelope(*chosen, latest, *chosen->json);
}

application::Outcome query_geometry(const SnapshotRef& snapshot, Json arguments,
                                    const application::Publication& publication,
                                    std::uint64_t latest) {
    auto geometry = application::decode_operation_arguments<application::Record<Geometry>>(
        std::move(arguments));
    if (!geometry)
        return std::unexpected(std::move(geometry.error()));
    auto chosen =
        choose(snapshot, geometry->snapshot_id, geometry->allow_older, publication, latest);
    if (!chosen)
        return std::unexpected(std::move(chosen.error()));
    const auto active = chosen->json->find("active_track");
    // With no active track the snapshot holds "active_track" as null. inspect passes that on as a
    // valid result, but here there are no points to page through, so it is an error.
    if (!chosen->publication->track || active == chosen->json->end() || !active->is_object())
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "No track is active in this snapshot."));
    // The id is a digest of the track's content, so a match means the page comes from the very
    // definition the caller started with. Without this check, pages of two different tracks could
    // be joined into one line.
    if (active->value("id", std::string()) != geometry->track.to_string())
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The requested track definition does not match this snapshot. Inspect the current "
            "track or reuse its retained snapshot."));
    // The reference stays valid through the page build because chosen holds the publication, which
    // holds the track.
    const auto& track = *chosen->publication->track;
    if (auto page = Geometry::check_page(*geometry, track.points().size()); !page)
        return std::unexpected(std::move(page.error()));
    return envelope(*chosen, latest, geometry_page(*geometry, track, *active));
}

}  // namespace

application::FeatureDescriptor TracksFeature::descriptor() const {
    application::FeatureDescriptor feature;
    // The feature id equals the area name under which the recipe publishes and the payload is
    // looked up.
    feature.id = std::string(tracks_area);
    feature.description = "Published active track definition and exact geometry";
    feature.version = 1;
    feature.capture = false;
    // The operation names given here must match the strings compared in read_published, or a
    // registered operation would be answered as unknown.
    auto inspect = application::register_typed_operation<application::Record<Inspect>>(
        "inspect", inspect_description, application::ExecutionClass::published_read);
    inspect.read_only = true;
    auto geometry = application::register_typed_operation<application::Record<Geometry>>(
        "query_geometry", geometry_description, application::ExecutionClass::published_read);
    geometry.read_only = true;
    feature.operations.push_back(std::move(inspect));
    feature.operations.push_back(std::move(geometry));
    return feature;
}

application::Outcome TracksFeature::read_published(std::string_view operation, const Json&,
                                                   const SnapshotRef& snapshot,
                                                   Json arguments) const {
    // Read once per call and passed down, so the check in choose and the is_latest field use the
    // same number even if the track changes meanwhile. Without a counter the latest revision
    // counts as 0.
    const std::uint64_t latest = revision_ ? revision_->load(std::memory_order_relaxed) : 0;
    if (operation == "inspect")
        return inspect(snapshot, std::move(arguments), *publication_, latest);
    if (operation == "query_geometry")
        return query_geometry(snapshot, std::move(arguments), *publication_, latest);
    return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown track operation."));
}

}  // namespace kelvanor::desk
