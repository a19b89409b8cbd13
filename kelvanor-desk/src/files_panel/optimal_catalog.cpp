/*
 * Publishes the optimal laps of the loaded outings as a JSON catalog and answers reads from the
 * published document. A capture reads the app state into a snapshot; the publication's write step
 * turns that snapshot into the document, and costly digests and track texts wait until then. A
 * shared counter ties the two ends together: a change raises it, a capture stamps its value, and a
 * read compares the stamp with the counter to tell whether the document is still the latest. The
 * same sector matching also gives selected optimal laps their published identity.
 */
#include "kelvanor-desk/files_panel/optimal_catalog.hpp"

#include <map>
#include <optional>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/track_change_followers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

// A hint in milliseconds sent with both busy errors; nothing here waits for it.
constexpr std::uint64_t optimal_catalog_retry_after_ms = 250;

constexpr const char* inspect_description =
    "List actual native global and per-outing optimal laps, ordered sector provenance, "
    "availability, and enabled outing IDs. Copy an available entry's id/source/kind into "
    "lap_selection.set. Global source is null. This is the application's enabled-source "
    "combination, not an arbitrary query's optimal lap. Bounded to 16 loaded outings and 64 "
    "sectors. Reads never traverse the UI or trigger calculations; age_ms measures this "
    "catalog's capture, not unrelated workspace updates.";

// The arguments of a read. Left out, allow_older is false, so a caller has to ask for an outdated
// or still calculating catalog.
struct Inspect {
    bool allow_older = false;
    static const application::RecordSpec<Inspect>& spec() {
        static const auto spec = application::declare_record<Inspect>(
            {.name = "Inspect", .identity = "kelvanor_desk::files::optimal_catalog::Inspect"},
            {application::field<&Inspect::allow_older, application::kinds::Bool>(
                "allow_older",
                {.defaulted = true,
                 .description =
                     "Explicitly allow a previously published or still-calculating catalog."})});
        return spec;
    }
};

Json uuid_or_null(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

// A loaded outing as the sector sources name it: its source and its data, shared, so that the
// sources can be worked out on any thread.
struct SectorOwner {
    Uuid source;
    telemetry::FileHandle file;
};

std::vector<SectorOwner> sector_owners(const std::vector<const LoadedOuting*>& outings) {
    std::vector<SectorOwner> owners;
    owners.reserve(outings.size());
    for (const LoadedOuting* outing : outings)
        owners.push_back({.source = outing->source, .file = outing->telemetry});
    return owners;
}

// The sector sources of an optimal lap: which loaded outing and lap each sector comes from.
// None when a piece's file is not one of the outings.
std::vector<PublicIdentity::SectorSource> sector_sources(const telemetry::OptimalLap& optimal,
                                                         const std::vector<SectorOwner>& owners,
                                                         const telemetry::TrackHandle& track) {
    std::vector<PublicIdentity::SectorSource> sources;
    // The index k is the sector's position in the lap, so sources stay in sector order.
    for (std::size_t k = 0; k < optimal.pieces.size(); ++k) {
        const telemetry::Lap& piece = *optimal.pieces[k];
        const SectorOwner* owner = nullptr;
        // Files are matched by their storage, so a piece whose handle is another object over the
        // same data still finds its outing. The search does not stop at a match: if two owners
        // share a storage, the later one is named.
        for (const SectorOwner& candidate : owners)
            if (piece.file && candidate.file && piece.file->storage() == candidate.file->storage())
                owner = &candidate;
        // One unmatched piece discards the sources gathered so far. With three pieces of which the
        // last has no owner, the answer is empty, not two sources; callers rely on this and read
        // an empty list as a lap that can't be published.
        if (!owner)
            return {};
        sources.push_back(
            {.index = k,
             .source_outing = owner->source,
             .source_lap = catalog_lap_identity(owner->source, *owner->file, track, piece)});
    }
    return sources;
}

// The result has two layers of absence: no value when there is no entity or it holds no lap, and a
// value that may still be a null pointer. Users test both before they dereference.
std::optional<std::shared_ptr<const telemetry::OptimalLap>> optimal_of(
    const kui::App& app, const std::optional<kui::Entity<OptimalLapEntity>>& entity) {
    return entity ? app.read(*entity).lap : std::nullopt;
}

// Reads what the identity is made of; the digests of the track and the laps wait for the call.
DeferredIdentity identity_of(const kui::App& app, const LapHandle& handle,
                             std::optional<std::shared_ptr<const telemetry::OptimalLap>> lap,
                             std::vector<SectorOwner> owners, telemetry::TrackHandle track) {
    // Neither the app nor the handle is captured. The returned work owns its input, so it can run
    // later without reading app state that may have changed since.
    return [input = lap_identity_input(app, handle), lap = std::move(lap),
            owners = std::move(owners), track = std::move(track)] {
        PublicIdentity identity = public_identity_from_input(input);
        if (lap && *lap)
            identity.sector_sources = sector_sources(**lap, owners, track);
        return identity;
    };
}

// No value means either no track or a track whose text exceeds the limit; a text of exactly the
// limit is kept. An oversized active track is therefore treated below as if none were active.
std::optional<std::string> track_text(const telemetry::TrackHandle& track) {
    if (!track)
        return std::nullopt;
    std::string text = telemetry::track_to_json(*track);
    if (text.size() > optimal_catalog_track_limit_bytes)
        return std::nullopt;
    return text;
}

// Every sector of the optimal lap was computed against the active track (or, without one,
// against none). The memo keeps one answer per track handle.
bool same_track_context(const telemetry::OptimalLap& lap, const std::optional<std::string>& active,
                        std::map<const telemetry::Track*, bool>& memo) {
    for (const auto& piece : lap.pieces) {
        const telemetry::TrackHandle track = piece->track();
        // A piece computed without a track fits only when there is no active text. It bypasses the
        // memo, which would otherwise get a null key.
        if (!track) {
            if (active)
                return false;
            continue;
        }
        // The false put in here is a placeholder, replaced just below when the handle is new.
        // Sixteen sectors sharing one track handle thus serialise the track once, and the later
        // fifteen reuse the verdict.
        auto [it, inserted] = memo.try_emplace(track.get(), false);
        // Tracks are compared by text, so a separate track object with equal content still
        // matches. Testing active first matters: two missing texts would compare equal, and an
        // oversized track would pass as matching an absent one.
        if (inserted)
            it->second = active && track_text(track) == active;
        if (!it->second)
            return false;
    }
    return true;
}

// What one catalog entry is built from. The pointers borrow from the snapshot and from locals of
// the publishing function, so an input must not outlive the call it is passed to. Unless pending
// is set, optimal must point somewhere, and so must identity once a lap is there, as neither
// pointer is checked.
struct EntryInput {
    // Empty for the global optimal lap, and for a live outing whose stream has not announced its
    // identity.
    std::optional<Uuid> source;
    bool enabled = false;
    bool pending = false;
    const std::optional<std::shared_ptr<const telemetry::OptimalLap>>* optimal = nullptr;
    const PublicIdentity* identity = nullptr;
};

// An entry without a usable lap: its id is null, and the reason tells the reader why.
Json plain_entry(const EntryInput& input, const char* status, const char* reason) {
    Json entry = Json::object();
    entry["id"] = nullptr;
    entry["source"] = uuid_or_null(input.source);
    entry["kind"] = "optimal_lap";
    entry["enabled"] = input.enabled;
    entry["status"] = status;
    entry["reason"] = reason;
    return entry;
}

// Needs identity.id to hold a value, which the builder below checks before it comes here.
Json identity_entry(const EntryInput& input) {
    const PublicIdentity& identity = *input.identity;
    Json entry = Json::object();
    entry["id"] = identity.id->to_string();
    entry["source"] = uuid_or_null(input.source);
    entry["kind"] = "optimal_lap";
    entry["identity_status"] = "available";
    entry["sector_sources"] = sector_sources_json(identity);
    entry["enabled"] = input.enabled;
    // A disabled entry keeps its id and sector sources, so a reader can still recognise the lap;
    // only its status and reason say that it can't be chosen.
    entry["status"] = input.enabled ? "available" : "unavailable";
    if (!input.enabled)
        entry["reason"] = "outing_disabled";
    return entry;
}

// The order of the checks decides which reason a reader sees, and each check protects the next.
// Pending comes first because a lap still held may belong to earlier laps; the lap's presence is
// then settled before its pieces are read, and the identity is consulted last.
Json build_optimal_lap_catalog(const EntryInput& input, const std::optional<std::string>& active,
                               std::map<const telemetry::Track*, bool>& memo) {
    if (input.pending)
        return plain_entry(input, "pending", "native_calculation");
    if (!*input.optimal || !**input.optimal)
        return plain_entry(input, "unavailable", "no_complete_sector_combination");
    // Three dereferences: the borrowed pointer, the optional and the shared pointer. The checks
    // above cover the last two.
    const telemetry::OptimalLap& lap = ***input.optimal;
    if (lap.pieces.empty() || lap.pieces.size() > optimal_catalog_sector_limit ||
        !same_track_context(lap, active, memo))
        return plain_entry(input, "unavailable", "track_or_sector_context_changed");
    // An id alone is not enough: a lap with even one sector outside the complete outings has an
    // empty source list and stops here.
    if (!input.identity->id || input.identity->sector_sources.empty())
        return plain_entry(input, "unavailable", "unpublished_source");
    return identity_entry(input);
}

// An outing whose optimal lap was not taken has no identity to work out.
PublicIdentity worked_out(const DeferredIdentity& identity) {
    return identity ? identity() : PublicIdentity{};
}

// Keeps both lists, empty, so that a reader finds the usual keys. The status is not "pending", so
// this document counts as current while its revision is the latest, and callers get the reason
// instead of being told to retry.
Json over_limit_document(const OptimalCatalogSnapshot& snapshot) {
    Json document = Json::object();
    document["revision"] = snapshot.revision;
    document["captured_at_unix_ms"] = snapshot.captured_at_unix_ms;
    document["status"] = "unavailable";
    document["reason"] = "source_limit";
    document["total_outings"] = snapshot.total_outings;
    document["max_outings"] = optimal_catalog_outing_limit;
    document["outings"] = Json::array();
    document["optimal_laps"] = Json::array();
    return document;
}

// For a read that finds no usable document: none published yet, or one without a readable
// revision.
ApplicationError pending() {
    return ApplicationError::retry_later(ErrorCode::busy, optimal_catalog_pending_message,
                                         optimal_catalog_retry_after_ms);
}

// For a read that finds a document which is behind the counter or still calculating. Unlike the
// error above, a caller can get past this one with allow_older.
ApplicationError updating() {
    return ApplicationError::retry_later(ErrorCode::busy, optimal_catalog_updating_message,
                                         optimal_catalog_retry_after_ms);
}

// The document's revision when it holds a count; a negative or fractional one holds none.
std::optional<std::uint64_t> stored_revision(const Json& document) {
    const auto revision = document.find("revision");
    if (revision == document.end() || !revision->is_number_integer())
        return std::nullopt;
    // The sign is tested only for signed values, so a large unsigned count is not misread as
    // negative. A stored 7 gives 7, while -1 and 7.0 give nothing.
    if (!revision->is_number_unsigned() && revision->get<std::int64_t>() < 0)
        return std::nullopt;
    return revision->get<std::uint64_t>();
}

// A document is current when no change came after its capture and no calculation in it is still
// running; only then does a caller that does not allow older catalogs get it.
bool is_current(const Json& document, std::uint64_t revision, std::uint64_t latest_revision) {
    // A missing or non-text status counts as not calculating. A document of revision 5 is refused
    // once the counter reaches 6, and also at 5 while its status is "pending".
    const auto status = document.find("status");
    const bool calculating =
        status != document.end() && status->is_string() && *status == "pending";
    return revision == latest_revision && !calculating;
}

// An outing counts as complete only when it is recorded, not leaving the panel, and its storage
// reads as complete without waiting; a live outing still grows.
bool completed_recorded(const LoadedOuting& outing) {
    return !outing.closing && !outing.live && outing.telemetry &&
           outing.telemetry->try_is_complete();
}

}  // namespace

// Reads everything the catalog needs from the app in one go, so that publishing works on the
// snapshot alone. Without a panel the snapshot has no sources, and the document then lists no
// outings and only a global entry without an id.
OptimalCatalogSnapshot capture_optimal_catalog_snapshot(const kui::App& app) {
    OptimalCatalogSnapshot snapshot;
    // The counter is loaded before any state is read. If it goes from 4 to 5 later, the document
    // carries 4 and shows as outdated; loading it last could stamp older state with the newer
    // number.
    if (const auto* revision = app.try_global<OptimalCatalogRevision>())
        snapshot.revision = revision->counter->load();
    snapshot.captured_at_unix_ms = application::unix_now_ms();
    snapshot.active_track = current_track_handle(app);
    auto panel = files_panel(app);
    if (!panel)
        return snapshot;
    const FilesPanel& state = app.read(*panel);
    // The total is stored before the limit is tested, because publishing repeats that test on the
    // snapshot to choose the over-limit document. No outing or lap is read beyond the limit.
    snapshot.total_outings = state.outings.size();
    snapshot.global_pending = state.settling;
    if (state.outings.size() > optimal_catalog_outing_limit)
        return snapshot;
    // Only a complete outing (each has its id) can be named as a sector's source; a sector of
    // any other outing, a live one still growing, leaves its optimal lap without published
    // sources.
    std::vector<const LoadedOuting*> outings;
    // This pass has to finish before the next loop, since each identity takes a copy of the whole
    // owner list. Disabled outings are included: being enabled decides whether a lap can be
    // chosen, not whether its sectors can be named.
    for (const auto& outing : state.outings)
        if (completed_recorded(app.read(outing)))
            outings.push_back(&app.read(outing));
    const std::vector<SectorOwner> owners = sector_owners(outings);
    for (const auto& outing : state.outings) {
        const LoadedOuting& loaded = app.read(outing);
        // A live outing is known by the identity its stream announced, none before it has;
        // its own placeholder identity names nothing a peer can look up.
        OptimalCatalogSource source{
            .outing_id = loaded.live ? loaded.live->source : std::optional(loaded.source),
            .enabled = loaded.enabled,
            .complete = completed_recorded(loaded),
            .optimal_pending = optimal_lap_refresh_pending(app, outing.id())};
        // Other outings keep an empty lap and identity, so their entry reads as pending or as
        // having no sector combination.
        if (source.complete && loaded.optimal) {
            source.optimal = optimal_of(app, loaded.optimal);
            source.identity = identity_of(app, LapHandle::of_optimal(*loaded.optimal, outing),
                                          source.optimal, owners, snapshot.active_track);
        }
        snapshot.sources.push_back(std::move(source));
    }
    snapshot.global_optimal = app.read(state.global_optimal_lap).lap;
    snapshot.global_identity =
        identity_of(app, LapHandle::of_optimal(state.global_optimal_lap, std::nullopt),
                    snapshot.global_optimal, owners, snapshot.active_track);
    return snapshot;
}

// Works from the snapshot alone and never touches the app, so the digests and track texts can be
// computed away from the UI thread.
Json publish_optimal_lap_catalog(const OptimalCatalogSnapshot& snapshot) {
    if (snapshot.total_outings > optimal_catalog_outing_limit)
        return over_limit_document(snapshot);
    const std::optional<std::string> active = track_text(snapshot.active_track);
    // Shared by all entries of this document, the global one included, so a track used by several
    // outings is serialised once for the comparison.
    std::map<const telemetry::Track*, bool> memo;
    Json entries = Json::array();
    Json outings = Json::array();
    bool any_pending = snapshot.global_pending;
    bool global_enabled = true;
    for (const auto& source : snapshot.sources) {
        // Held in a local because the entry input points to it during the call below.
        const PublicIdentity identity = worked_out(source.identity);
        entries.push_back(build_optimal_lap_catalog({.source = source.outing_id,
                                                     .enabled = source.enabled && source.complete,
                                                     .pending = source.optimal_pending,
                                                     .optimal = &source.optimal,
                                                     .identity = &identity},
                                                    active, memo));
        // This list reports the outing's own switch, while its lap entry also requires
        // completeness. An enabled live outing therefore shows enabled true here and false in its
        // entry.
        outings.push_back(Json{{"id", uuid_or_null(source.outing_id)},
                               {"enabled", source.enabled},
                               {"status", source.complete ? "complete" : "live_or_unavailable"},
                               {"optimal_pending", source.optimal_pending}});
        any_pending = any_pending || source.optimal_pending;
        // One enabled outing that is unfinished or has no id switches the global entry off, even
        // if the others are complete. A disabled outing has no say, and with no outings the value
        // stays true.
        if (source.enabled && (!source.outing_id || !source.complete))
            global_enabled = false;
    }
    const PublicIdentity global_identity = worked_out(snapshot.global_identity);
    // The global entry is pending only while the panel settles; an outing still calculating shows
    // in the document's status instead.
    entries.push_back(build_optimal_lap_catalog({.source = std::nullopt,
                                                 .enabled = global_enabled,
                                                 .pending = snapshot.global_pending,
                                                 .optimal = &snapshot.global_optimal,
                                                 .identity = &global_identity},
                                                active, memo));
    Json document = Json::object();
    document["revision"] = snapshot.revision;
    document["captured_at_unix_ms"] = snapshot.captured_at_unix_ms;
    document["status"] = any_pending ? "pending" : "complete";
    document["total_outings"] = snapshot.total_outings;
    document["outings"] = std::move(outings);
    document["optimal_laps"] = std::move(entries);
    return document;
}

// Missing data is reported before the arguments are decoded, so a malformed request gets the busy
// error until a catalog exists, and its own error after that.
application::Outcome inspect_optimal_catalog(Json arguments, const Json& document,
                                             const application::SnapshotRef& snapshot,
                                             std::uint64_t latest_revision) {
    if (!document.is_object() || !snapshot)
        return std::unexpected(pending());
    auto inspect =
        application::decode_operation_arguments<application::Record<Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    const auto revision_read = stored_revision(document);
    if (!revision_read)
        return std::unexpected(pending());
    const std::uint64_t revision = *revision_read;
    if (!inspect->allow_older && !is_current(document, revision, latest_revision))
        return std::unexpected(updating());
    const std::uint64_t captured = document.value("captured_at_unix_ms", std::uint64_t{0});
    const std::uint64_t now = application::unix_now_ms();
    Json answer = Json::object();
    answer["revision"] = revision;
    answer["latest_revision"] = latest_revision;
    // Compares revisions only. With allow_older a document can be the latest and still be
    // calculating, which the status inside state tells.
    answer["is_latest"] = revision == latest_revision;
    answer["snapshot_id"] = snapshot->snapshot_id.to_string();
    // Both times are unsigned, so a clock set back must not wrap around: captured at 1000 and read
    // at 900 gives 0, and read at 1250 gives 250.
    answer["age_ms"] = now > captured ? now - captured : 0;
    answer["state"] = document;
    return answer;
}

application::FeatureDescriptor OptimalLapsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    // The same area name is used for the publication recipe and for publication requests; all
    // three have to agree for reads to find what was published.
    feature.id = std::string(optimal_laps_area);
    feature.description = "Published native optimal-lap choices and enabled outings";
    feature.version = 1;
    auto inspect = application::register_typed_operation<application::Record<Inspect>>(
        "inspect", inspect_description, application::ExecutionClass::published_read);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    return feature;
}

// The operation name is ignored because the feature offers a single operation. The counter is
// loaded at the time of the read, so a change since the publication is noticed without access to
// the app.
application::Outcome OptimalLapsFeature::read_published(std::string_view, const Json& document,
                                                        const application::SnapshotRef& snapshot,
                                                        Json arguments) const {
    return inspect_optimal_catalog(std::move(arguments), document, snapshot, revision_->load());
}

std::expected<void, std::string> register_optimal_catalog_operations(
    application::OperationRegistry& registry, kui::App& app) {
    // An existing global is kept: the feature is given its counter and captures load the same one.
    // Replacing it would leave an already registered feature comparing with a counter that no
    // longer moves.
    if (!app.has_global<OptimalCatalogRevision>())
        app.set_global(OptimalCatalogRevision{});
    auto registered = registry.register_feature(
        std::make_shared<OptimalLapsFeature>(app.global<OptimalCatalogRevision>().counter));
    if (!registered)
        return std::unexpected("register native optimal catalog: " + registered.error().message);
    return {};
}

namespace {

// What an optimal lap's sector sources are worked out from: the lap, when it has between 1 and
// 64 sectors and the files panel is there, with the panel's outings and the current track.
struct SectorInputs {
    std::shared_ptr<const telemetry::OptimalLap> lap{};
    std::vector<SectorOwner> owners{};
    telemetry::TrackHandle track{};
};

// An empty result, with a null lap, covers a released entity, a missing panel and a sector count
// out of range; the caller then drops the lap's id.
SectorInputs sector_inputs(const kui::App& app, const LapHandle& handle) {
    auto panel = files_panel(app);
    auto entity = handle.optimal.upgrade();
    const auto lap = entity ? app.read(*entity).lap : std::nullopt;
    if (!panel || !lap || !*lap || (*lap)->pieces.empty() ||
        (*lap)->pieces.size() > optimal_catalog_sector_limit)
        return {};
    // Every outing of the panel is an owner here, live ones too, whereas the catalog capture
    // accepts only complete ones. A selected lap can thus name a sector that its catalog entry
    // reports as unpublished.
    std::vector<const LoadedOuting*> outings;
    for (const auto& outing : app.read(*panel).outings)
        outings.push_back(&app.read(outing));
    return {.lap = *lap, .owners = sector_owners(outings), .track = current_track_handle(app)};
}

// A lap as the selection publishes it: an optimal lap names the laps its sectors come from, and
// has no identity without sectors, with more than 64, or with one from no loaded outing. The
// laps, outings and track are read now; the digests wait for the work returned.
DeferredIdentity defer_published_selection_identity(const kui::App& app, const LapHandle& handle) {
    LapIdentityInput input = lap_identity_input(app, handle);
    SectorInputs sectors = input.optimal ? sector_inputs(app, handle) : SectorInputs{};
    return [input = std::move(input), sectors = std::move(sectors)] {
        PublicIdentity identity = public_identity_from_input(input);
        // Laps that are not optimal pass through unchanged, as does an optimal lap that has no id
        // to withdraw.
        if (!identity.optimal || !identity.id)
            return identity;
        if (sectors.lap)
            identity.sector_sources = sector_sources(*sectors.lap, sectors.owners, sectors.track);
        // Reached with an empty list when the inputs were refused above or when one sector matched
        // no outing; either way no partly sourced lap is published.
        if (identity.sector_sources.empty())
            identity.id = std::nullopt;
        return identity;
    };
}

}  // namespace

// Sets the app-wide resolver, so identities resolved through it follow the sector rule above.
void install_published_selection_identities(kui::App& app) {
    app.set_global(LapIdentityResolver{.defer = defer_published_selection_identity});
}

// The files panel should exist before this is called: without it the subscription below is skipped
// and is not made later.
void add_optimal_catalog_publication(kui::App& app, PublicationScheduler& scheduler) {
    install_published_selection_identities(app);
    scheduler.add_recipe(optimal_laps_area, [](kui::App& a) {
        // The capture happens while the app is at hand. The write step shares the snapshot by
        // pointer, so copying that closure does not copy the laps and owners.
        auto snapshot =
            std::make_shared<OptimalCatalogSnapshot>(capture_optimal_catalog_snapshot(a));
        return PreparedPublication{
            .feature = std::string(optimal_laps_area), .write = [snapshot] {
                return std::expected<Json, std::string>(publish_optimal_lap_catalog(*snapshot));
            }};
    });
    // The panel says every change of its outings with its event; a notify alone (the pointer
    // over an outing) changes nothing the catalog holds.
    if (auto panel = files_panel(app))
        app.subscribe<FilesPanelEvent>(*panel, [](const auto&, const FilesPanelEvent&,
                                                  kui::App& a) { mark_optimal_catalog_changed(a); })
            .detach();
    // A new track changes the active track's verdicts at once, before the panel has detected
    // the laps again: a catalog read meanwhile is no longer the latest.
    follow_track_changes(app, mark_optimal_catalog_changed);
    // Comes last, once the recipe is in place, to ask for the first catalog without waiting for a
    // change.
    mark_optimal_catalog_changed(app);
}

// Counts the change before asking for a publication, so the resulting capture carries the new
// number and reads in between already see the old document as outdated. Without the counter global
// nothing is counted, but the publication is still requested.
void mark_optimal_catalog_changed(kui::App& app) {
    if (const auto* revision = app.try_global<OptimalCatalogRevision>())
        revision->counter->fetch_add(1);
    request_area_publication(app, optimal_laps_area);
}

}  // namespace kelvanor::desk
