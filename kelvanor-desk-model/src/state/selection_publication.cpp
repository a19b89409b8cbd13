/*
 * Captures the lap selection and cursor into a self-contained snapshot, writes that snapshot as
 * JSON, and answers reads of the published document. Events from lap data, settings, the selection
 * and the cursor raise one shared counter and request a new publication. A capture stores the
 * counter's value as its revision, and a read compares that stored number with the latest count to
 * tell whether the document is behind. Registration puts the counter in place; until then a noted
 * change does nothing. Work on the app's state happens at capture, while lap identities are
 * resolved later, when the JSON is written.
 */
#include "kelvanor-desk-model/state/selection_publication.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include <cmath>
#include <cstdio>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/sector_source_entries.hpp"
#include "kelvanor-desk-model/state/track_identities.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The limits quoted in this text are plain words, not built from constants, so a change to
// published_selection_limit has to be repeated here by hand.
constexpr const char* inspect_description =
    "Inspect selected laps, reference/highlight, video selection, comparison axis/ranges and "
    "following. Read-only and coalesced; never changes selection or requests a frame. Recorded "
    "and published live lap IDs agree with telemetry.list_laps for the same track/boundaries. "
    "Native optimal IDs include ordered sector contributors and agree with "
    "optimal_lap_across_outings. Unpublished/busy source identities remain unavailable. "
    "Publication is bounded to 16 selected entries, 16 loaded sources and 64 sectors per "
    "optimal lap. Returns busy while newer native state awaits publication unless allow_older "
    "is explicit.";

// Arguments of the inspect operation. Left out, allow_older is false, and read_published then
// refuses a document whose revision differs from the latest count.
struct Inspect {
    bool allow_older = false;
    static const application::RecordSpec<Inspect>& spec() {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid.
        static const auto spec = application::declare_record<Inspect>(
            {.name = "Inspect", .identity = "kelvanor_desk::globals::selected_laps::Inspect"},
            {application::field<&Inspect::allow_older, application::kinds::Bool>(
                "allow_older",
                {.defaulted = true,
                 .description = "Permit the last published selection while native input has newer "
                                "state."})});
        return spec;
    }
};

}  // namespace

// Alpha is written only when it is below 1, so an opaque colour has six digits and a translucent
// one eight. A channel of 0.2 gives 51, written as 33.
std::string hex_color(const kui::Hsla& color) {
    const auto rgba = kui::to_rgba(color);
    // Truncated towards zero, not rounded: half alpha is 7F.
    auto byte = [](float channel) {
        // The clamp comes before the cast because converting a negative or too large float to
        // unsigned is undefined. It also keeps each byte within two hex digits: 1.2 becomes 255,
        // or FF.
        return static_cast<unsigned>(std::clamp(channel, 0.0F, 1.0F) * 255.0F);
    };
    // The longest text is '#', eight digits and the closing zero byte, which fills the ten bytes
    // exactly.
    char text[10];
    if (rgba.a < 1.0F)
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(rgba.r), byte(rgba.g),
                      byte(rgba.b), byte(rgba.a));
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(rgba.r), byte(rgba.g), byte(rgba.b));
    return text;
}

namespace {

// Returns a callable instead of an identity, so the costly part can wait until the snapshot is
// written.
DeferredIdentity identity_of(const kui::App& app, const LapHandle& lap) {
    if (const auto* resolver = app.try_global<LapIdentityResolver>(); resolver && resolver->defer)
        return resolver->defer(app, lap);
    // With no resolver, the lap is still published, but without an id. The lambda copies one flag
    // rather than the handle, so the kind stays right and the lap is not kept alive by it.
    return [optimal = lap.kind == SelectedLapKind::optimal_lap] {
        return PublicIdentity{
            .id = std::nullopt, .source = std::nullopt, .optimal = optimal, .sector_sources = {}};
    };
}

// An absent lap stays absent and is written as null. That differs from a lap without an id, which
// is written as an object with status "unavailable".
std::optional<DeferredIdentity> identity_of(const kui::App& app,
                                            const std::optional<LapHandle>& lap) {
    if (!lap)
        return std::nullopt;
    return identity_of(app, *lap);
}

// When bounded is false, the available and visible ranges stay empty and cursor_extent is not
// called. The explicit range is still published, so a range set by hand is not lost.
PublishedCursor publish_cursor(const kui::App& app, bool bounded) {
    const auto& cursor = app.global<CursorEntity>().entity.read(app);
    PublishedCursor published{.axis = cursor.axis,
                              .value = cursor.value,
                              .visible_range = std::nullopt,
                              .explicit_visible_range = cursor.visible,
                              .available_range = std::nullopt,
                              .zoom_range = cursor.zoom,
                              .comparison_range = cursor.comparison,
                              .following_live = cursor.following_live};
    if (bounded) {
        published.available_range = cursor_extent(cursor, app);
        // A range set on the cursor wins over the full extent: with 10 to 20 set inside 0 to 90,
        // the visible range is 10 to 20; with none set it is 0 to 90.
        published.visible_range = cursor.visible ? cursor.visible : published.available_range;
    }
    return published;
}

// A missing range becomes null rather than an empty array, so a reader that finds an array can
// count on two numbers, first then second.
Json range_json(const std::optional<AxisRange>& range) {
    if (!range)
        return nullptr;
    return Json::array({range->first, range->second});
}

// The digests of the identity are taken here, as the snapshot is written.
Json identity_json(const DeferredIdentity& identity) {
    // An empty callable must not be invoked, so it is replaced by a default identity, which has no
    // id.
    return write_public_identity(identity ? identity() : PublicIdentity{});
}

Json identity_json(const std::optional<DeferredIdentity>& identity) {
    if (!identity)
        return nullptr;
    return identity_json(*identity);
}

}  // namespace

// The status follows the id alone: an identity with an id but no source is "available", with
// source written as null.
Json write_public_identity(const PublicIdentity& identity) {
    Json out = Json::object();
    out["id"] = identity.id ? Json(identity.id->to_string()) : Json(nullptr);
    out["source"] = identity.source ? Json(identity.source->to_string()) : Json(nullptr);
    out["kind"] = identity.optimal ? "optimal_lap" : "recorded_or_live_lap";
    out["identity_status"] = identity.id ? "available" : "unavailable";
    // The sector list appears only for an optimal lap that has an id. In other cases the key is
    // missing, not null, so readers must test for it.
    if (identity.optimal && identity.id) {
        out["sector_sources"] = sector_sources_json(identity);
    }
    return out;
}

// Reduces each sector to its outing and lap pair, in the identity's order, and lets
// sector_source_entries fill the array.
Json sector_sources_json(const PublicIdentity& identity) {
    std::vector<SectorSourcePair> pairs;
    pairs.reserve(identity.sector_sources.size());
    for (const auto& sector : identity.sector_sources)
        pairs.emplace_back(sector.source_outing, sector.source_lap);
    Json sectors = Json::array();
    sector_source_entries(std::move(pairs), 0, sectors);
    return sectors;
}

namespace {

// The selection fields are added to the identity's own object, not nested beside it, so new names
// here must not clash with those from write_public_identity.
Json lap_json(const PublishedLap& lap) {
    Json out = identity_json(lap.identity);
    out["color_index"] = lap.color_index;
    // Left out, not null, when the lap's outing has no colour of its own.
    if (lap.outing_color_index)
        out["outing_color_index"] = *lap.outing_color_index;
    out["time_offset_seconds"] = lap.time_offset_seconds;
    out["distance_offset_meters"] = lap.distance_offset_meters;
    out["can_be_reference"] = lap.can_be_reference;
    return out;
}

Json cursor_json(const PublishedCursor& cursor) {
    Json out = Json::object();
    out["axis"] = application::write_value<application::UnitEnum<CursorAxis>>(cursor.axis);
    // The unit applies to the value and to the ranges below. Any axis other than time is given in
    // metres.
    out["unit"] = cursor.axis == CursorAxis::time ? "s" : "m";
    out["value"] = cursor.value;
    out["visible_range"] = range_json(cursor.visible_range);
    out["explicit_visible_range"] = range_json(cursor.explicit_visible_range);
    out["available_range"] = range_json(cursor.available_range);
    out["zoom_range"] = range_json(cursor.zoom_range);
    out["comparison_range"] = range_json(cursor.comparison_range);
    out["following_live"] = cursor.following_live;
    return out;
}

// E is named by the caller and T is deduced from the entity. The handler ignores the event's
// content: any event of that type counts as a change. The subscription is detached because no
// handle to it is kept here.
template <class E, class T>
void note_on_event(kui::App& app, const kui::Entity<T>& entity) {
    app.subscribe<E>(entity, [](const kui::Entity<T>&, const E&,
                                kui::App& app) { note_selection_change(app); })
        .detach();
}

}  // namespace

// Needs the app, and gathers what the writer will use, so that write_selection_snapshot can work
// from the snapshot alone.
SelectionSnapshot capture_selection_snapshot(const kui::App& app) {
    const auto& laps = app.global<SelectedLapsEntity>().entity.read(app);
    SelectionSnapshot snapshot;
    // The count is read before the content. A change counted later then makes this snapshot look
    // older than it is, never newer.
    if (const auto* revision = app.try_global<SelectionRevision>())
        snapshot.revision = revision->counter->load();
    for (const auto& color : orsolt::ui::design::design_lap_colors())
        snapshot.colors.push_back(hex_color(color));
    // Taken from the full list before the cut below. With a limit of 16 and 20 laps selected, 16
    // are listed, the total says 20 and the status is "partial".
    snapshot.total_selected = laps.entries.size();
    for (const auto& entry : laps.entries) {
        if (snapshot.selected.size() == published_selection_limit)
            break;
        PublishedLap published{.identity = identity_of(app, entry.lap),
                               .color_index = entry.color_index,
                               .outing_color_index = std::nullopt,
                               .time_offset_seconds = entry.time_offset_seconds,
                               .distance_offset_meters = entry.distance_offset_meters,
                               .can_be_reference = is_usable(app, entry.lap)};
        // A lap without an outing gets no outing colour. The search does not stop at a match, so
        // the last entry for an outing would win.
        if (entry.lap.outing)
            for (const auto& [outing, color] : laps.outing_colors)
                if (outing == entry.lap.outing->id())
                    published.outing_color_index = color;
        snapshot.selected.push_back(std::move(published));
    }
    // These three are resolved apart from the list above, so they are published even when their
    // lap falls beyond the limit.
    snapshot.reference = identity_of(app, laps.reference);
    snapshot.highlighted = identity_of(app, highlighted_lap(laps));
    snapshot.fullscreen_video = identity_of(app, laps.fullscreen);
    // The test uses the total, since the cut list can never exceed the limit.
    snapshot.cursor = publish_cursor(app, snapshot.total_selected <= published_selection_limit);
    return snapshot;
}

// Runs the deferred identities, so it costs more than the capture. It takes no app and must not
// need one.
Json write_selection_snapshot(const SelectionSnapshot& snapshot) {
    // The laps' identities below share their sources' track identities.
    const TrackIdentityScope track_identities;
    Json out = Json::object();
    out["revision"] = snapshot.revision;
    out["color_count"] = snapshot.colors.size();
    out["colors"] = snapshot.colors;
    out["status"] = snapshot.total_selected <= published_selection_limit ? "complete" : "partial";
    out["total_selected"] = snapshot.total_selected;
    Json selected = Json::array();
    for (const auto& lap : snapshot.selected)
        selected.push_back(lap_json(lap));
    out["selected"] = std::move(selected);
    out["reference"] = identity_json(snapshot.reference);
    out["highlighted"] = identity_json(snapshot.highlighted);
    out["fullscreen_video"] = identity_json(snapshot.fullscreen_video);
    out["cursor"] = cursor_json(snapshot.cursor);
    return out;
}

// The snapshot is captured while this function runs, as the lambda is built. The write step later
// works on that copy, so edits made in between do not show up in it.
PreparedPublication prepare_selection_publication(const kui::App& app) {
    PreparedPublication job{
        .feature = std::string(selection_area),
        .write = [snapshot = capture_selection_snapshot(app)] {
            return std::expected<Json, std::string>(write_selection_snapshot(snapshot));
        }};
    // The native payload is optional: with no navigation capture, job.native is left as it was.
    // Otherwise one shared, constant capture is built now and handed out on request.
    if (auto capture = capture_navigation(app))
        job.native = [payload = application::Payload::of(std::make_shared<const NavigationCapture>(
                          std::move(*capture)))] { return payload; };
    return job;
}

void note_selection_change(kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    if (revision == nullptr)
        return;
    // The count goes up before the publication is requested, so a capture made for this request
    // already sees the new number. Until that document arrives, reads find the older one out of
    // date.
    revision->counter->fetch_add(1);
    request_area_publication(app, selection_area);
}

// The counter is set before the subscriptions, since their handler looks it up. The four entities
// are fetched without a check, so they must be registered before this call.
void register_selection_publication(kui::App& app) {
    app.set_global(SelectionRevision{});
    note_on_event<LapDataUpdate>(app, app.global<LapDataUpdatesEntity>().entity);
    note_on_event<AppSettingsChange>(app, app.global<AppSettingsEntity>().entity);
    note_on_event<SelectedLapsEvent>(app, app.global<SelectedLapsEntity>().entity);
    note_on_event<CursorEvent>(app, app.global<CursorEntity>().entity);
}

application::FeatureDescriptor SelectionFeature::descriptor() const {
    application::FeatureDescriptor feature;
    // The same id names the publication job, which ties this operation to the document that job
    // writes.
    feature.id = std::string(selection_area);
    feature.description = "Published native lap selection, reference, cursor and ranges";
    feature.version = 1;
    auto inspect = application::register_typed_operation<application::Record<Inspect>>(
        "inspect", inspect_description, application::ExecutionClass::published_read);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    return feature;
}

// Bad arguments are reported first, then a missing document, then an outdated one. The last two
// are answered as busy with a delay, because a later publication can resolve them.
application::Outcome SelectionFeature::read_published(std::string_view,
                                                      const application::Json& document,
                                                      const application::SnapshotRef& snapshot,
                                                      application::Json arguments) const {
    auto inspect =
        application::decode_operation_arguments<application::Record<Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    // The order of the tests matters: the key must be known to exist before it is read from a
    // constant document. A revision that is negative, fractional or text counts as not yet
    // published.
    if (!document.is_object() || !document.contains("revision") ||
        !document["revision"].is_number_unsigned() || !snapshot)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, selection_pending_message, selection_retry_after_ms));
    const auto revision = document["revision"].get<std::uint64_t>();
    const auto latest = revision_->load();
    // Any difference counts, not just a lower number. With document revision 7 and a latest count
    // of 9, the answer is busy; with allow_older it is the document, marked is_latest false.
    if (revision != latest && !inspect->allow_older)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, selection_newer_message, selection_retry_after_ms));
    const auto now_ms = application::unix_now_ms();
    // If the clock was set back, the age is 0 instead of a negative or wrapped number: now 1000
    // and published 1200 gives 0.
    const auto age_ms =
        now_ms > snapshot->published_at_unix_ms ? now_ms - snapshot->published_at_unix_ms : 0;
    Json result = Json::object();
    result["revision"] = revision;
    result["latest_revision"] = latest;
    result["is_latest"] = revision == latest;
    result["snapshot_id"] = snapshot->snapshot_id.to_string();
    result["published_at_unix_ms"] = snapshot->published_at_unix_ms;
    result["age_ms"] = age_ms;
    Json freshness = nullptr;
    // Stays null when the snapshot has no entry for this area. The age is the one worked out above
    // for this read, while the other times come from the stored entry.
    if (auto it = snapshot->freshness.find(selection_area); it != snapshot->freshness.end())
        freshness = application::records::publication::write_feature_freshness(
            {.captured_at_unix_ms = it->second.captured_at_unix_ms,
             .published_at_unix_ms = it->second.published_at_unix_ms,
             .age_ms = age_ms,
             .publication_delay_ms = it->second.publication_delay_ms});
    result["freshness"] = std::move(freshness);
    result["state"] = document;
    return result;
}

}  // namespace kelvanor::desk
