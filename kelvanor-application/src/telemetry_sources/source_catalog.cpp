/*
 * Keeps the published telemetry sources and the snapshots captured from them, in two maps guarded
 * by one mutex. publish registers or replaces an entry, store_context then attaches an analysis
 * context, and capture hands out a snapshot once state, context and sealed input agree. publish,
 * capture, hold_live_source and published_views only try the lock and answer busy when it is
 * taken, while state_of and store_context wait for it. The SourceState of an entry is shared with
 * code outside the lock, so its flags and generation are read through atomic loads.
 */
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* catalog_busy = "The source catalog is busy.";
constexpr const char* publication_busy = "The optional source catalog is busy.";
constexpr const char* newer_publication = "A newer source publication already exists.";
constexpr const char* source_limit = "The optional telemetry source limit has been reached.";
constexpr const char* terminal_record_missing =
    "A recording must include its terminal transfer record.";
constexpr const char* revision_missing = "The completed input needs its source revision.";
constexpr const char* source_closed = "This telemetry source is unavailable or has been closed.";
constexpr const char* snapshot_expired = "The requested snapshot expired. Capture a new snapshot.";
constexpr const char* replacement_failed =
    "The replacement source could not be published. Reload the source to retry.";
constexpr const char* configuration_pending =
    "The source configuration is being published. Retry after two seconds.";
constexpr const char* context_over_limits =
    "The source context could not be published within its limits.";
constexpr const char* context_pending = "The source analysis context is still being published.";
constexpr const char* input_behind =
    "The source input has not reached its published analysis context.";

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

// A non-negative integer member, or none.
std::optional<std::uint64_t> unsigned_member(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) {
        return std::nullopt;
    }
    const Json& value = object[key];
    // The unsigned test comes first, so values above the signed 64-bit maximum are read whole. A
    // signed value counts from 0 up, and a float such as 3.0 gives none.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::uint64_t age_ms(Clock::time_point since, Clock::time_point now) {
    // Without this a negative difference would turn into a huge unsigned age.
    if (now <= since) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

// A replacement must carry a generation greater than the entry's own (any
// generation when the entry has none).
bool newer_generation(const Json& current, const Json& replacement) {
    // A replacement without a usable generation is never newer, even over an entry that has none.
    // With 5 stored, 6 passes and a second 5 is refused.
    const auto next = unsigned_member(replacement, "publication_generation");
    if (!next) {
        return false;
    }
    const auto previous = unsigned_member(current, "publication_generation");
    return !previous || *next > *previous;
}

// The member of `stream` when the metadata has a `stream`, else the top-level member.
Json stream_or_top_member(const Json& metadata, const char* key) {
    const Json* holder = &metadata;
    if (metadata.is_object() && metadata.contains("stream")) {
        // Once stream exists it is the only place searched: a key missing there gives null even if
        // the top level has it.
        holder = &metadata["stream"];
    }
    if (holder->is_object() && holder->contains(key)) {
        return (*holder)[key];
    }
    return nullptr;
}

Json top_member(const Json& metadata, const char* key) {
    if (metadata.is_object() && metadata.contains(key)) {
        return metadata[key];
    }
    return nullptr;
}

// Availability outranks the flags, so a source being configured reads pending even when it is
// complete; complete in turn outranks disconnected.
const char* state_text(const SourceState& state) {
    switch (state.current_availability()) {
        case SourceAvailability::configuration_pending:
            return "pending";
        case SourceAvailability::replacement_failed:
            return "unavailable";
        case SourceAvailability::ready:
            break;
    }
    if (state.complete.load()) {
        return "complete";
    }
    return state.disconnected.load() ? "disconnected" : "live";
}

bool lap_metadata_published(const SourceEntry& entry) {
    // A context left from another generation than the state's current one counts as not published.
    if (!entry.context || entry.context->generation != entry.state->generation.load()) {
        return false;
    }
    const Json& document = entry.context->document;
    if (!document.is_object() || !document.contains("lap_catalog")) {
        return false;
    }
    const Json& catalog = document["lap_catalog"];
    if (!catalog.is_object() || !catalog.contains("version")) {
        return false;
    }
    const Json& version = catalog["version"];
    // A float 1.0 does not count: the version is an integer.
    return (version.is_number_unsigned() || version.is_number_integer()) &&
           version.get<std::int64_t>() == 1;
}

// The state's own condition is reported ahead of a boundary error. Null means neither applies, not
// that a capture would succeed, since capture_new also checks the context and the revision.
Json availability_error(const SourceEntry& entry,
                        const std::expected<BoundaryRef, ApplicationError>& boundary) {
    switch (entry.state->current_availability()) {
        case SourceAvailability::configuration_pending:
            return to_json(busy(configuration_pending));
        case SourceAvailability::replacement_failed:
            return to_json(ApplicationError::make(ErrorCode::unavailable, replacement_failed));
        case SourceAvailability::ready:
            break;
    }
    return boundary ? Json(nullptr) : to_json(boundary.error());
}

// These members depend only on the id, the metadata and the origin, which stay the same for the
// life of an entry, so publish builds them once and published_source_view copies them.
Json fixed_source_view(const Uuid& source_id, const Json& metadata, bool recorded) {
    Json view = Json::object();
    view["id"] = source_id.to_string();
    view["name"] = stream_or_top_member(metadata, "name");
    view["origin"] = recorded ? "recorded" : "live";
    view["download"] = top_member(metadata, "download");
    view["logical_session_id"] = stream_or_top_member(metadata, "logical_session_id");
    return view;
}

}  // namespace

Json published_source_view(const SourceEntry& entry) {
    // Unsealed boundaries are left out, as in capture_new, so the listing shows the boundary a
    // capture would take.
    const auto boundary = entry.sealed_input.published_boundary(false);
    // Room for every member from the start: growing the object moves the ones already in it.
    Json view = Json::object();
    auto& members = view.get_ref<Json::object_t&>();
    // The 5 counts the members added below: state, lap_metadata, input_boundary, native_revision
    // and availability. Raise it when another is added.
    members.reserve(entry.fixed_view.size() + 5);
    const auto& fixed = entry.fixed_view.get_ref<const Json::object_t&>();
    members.insert(fixed.begin(), fixed.end());
    view["state"] = state_text(*entry.state);
    view["lap_metadata"] = lap_metadata_published(entry) ? "published" : "analysis_required";
    view["input_boundary"] = boundary ? Json((*boundary)->last_ordinal) : Json(nullptr);
    view["native_revision"] = boundary && (*boundary)->native_revision
                                  ? Json(*(*boundary)->native_revision)
                                  : Json(nullptr);
    view["availability"] = availability_error(entry, boundary);
    return view;
}

bool SourceCatalog::expired(Clock::time_point since, Clock::time_point now) const {
    if (now <= since) {
        return false;
    }
    // The fraction is cut off before the strict comparison, so with a limit of 10 an item aged
    // 10.9 seconds stays and one aged 11 goes.
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since);
    return whole_seconds.count() > catalog_retention_whole_seconds;
}

// Needs mutex_ held. Sources go first because the second pass drops snapshots whose source has
// left the map; the other order would keep them until the next prune.
void SourceCatalog::prune(Clock::time_point now) {
    std::erase_if(sources_, [&](const auto& item) {
        const SourceEntry& entry = item.second;
        if (entry.state->closed.load()) {
            return true;
        }
        // Age removes only sources whose published flag is not set; a published one stays until it
        // is closed.
        return !entry.state->published.load() && expired(entry.registered_at, now);
    });
    // Erasing drops the map's share only, so a caller still holding the snapshot keeps it alive.
    std::erase_if(snapshots_, [&](const auto& item) {
        const HeldSnapshot& held = item.second;
        return expired(held.captured_at, now) ||
               !sources_.contains(held.snapshot->boundary->source_id);
    });
}

// Does nothing when the lock is taken; publish, capture and published_views prune as well, so a
// skipped round is made up later.
void SourceCatalog::try_prune() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
        prune(clock_());
    }
}

// Every check that can refuse comes before the old state is closed, so a refused replacement
// leaves the existing entry in service. Keep that order when adding a check.
std::expected<std::shared_ptr<SourceState>, ApplicationError> SourceCatalog::publish(
    SourcePublicationInput input, std::optional<SealedInputReader> live_input) {
    // Encoding the metadata can take long for a large document, so its size is checked before the
    // lock is taken.
    if (auto encoded = encode_result_within_limit(input.metadata, source_metadata_limit);
        !encoded) {
        return std::unexpected(encoded.error());
    }
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::unexpected(busy(publication_busy));
    }
    const auto now = clock_();
    // Runs before the lookup, so a closed entry no longer counts: its id can be published again
    // with any generation, and it takes no place under the source limit.
    prune(now);
    auto existing = sources_.find(input.source_id);
    if (existing != sources_.end() &&
        !newer_generation(*existing->second.metadata, input.metadata)) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, newer_publication));
    }
    // Only a new id needs a free place; a replacement goes through even when the catalog is full.
    if (existing == sources_.end() && sources_.size() >= catalog_source_limit) {
        return std::unexpected(busy(source_limit));
    }
    std::optional<SealedInputReader> sealed = std::move(live_input);
    // A recording gets a completed input of its own, which takes the place of any live_input
    // passed. It is made from the terminal ordinal and the metadata's revision, so both are
    // checked first.
    if (input.recording) {
        const std::uint64_t terminal = input.recording->terminal_ordinal;
        if (terminal == 0) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, terminal_record_missing));
        }
        const auto revision = unsigned_member(input.metadata, "revision");
        if (!revision) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments, revision_missing));
        }
        sealed = create_completed(input.source_id, terminal, *revision);
    }
    if (!sealed) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::internal, "A live source needs its sealed input."));
    }
    // Each publication gets a fresh state. Holders of the old one see it closed, and store_context
    // tells the two apart by pointer.
    auto state = std::make_shared<SourceState>();
    state->complete.store(input.recording != nullptr);
    if (existing != sources_.end()) {
        // Carried over so that a visible source stays visible across its replacement. For a new id
        // nothing here sets the flag, and capture answers not_found while it is false.
        state->published.store(existing->second.state->published.load());
        existing->second.state->close();
    }
    // Must be built before the metadata and the recording are moved into the entry below.
    Json fixed_view =
        fixed_source_view(input.source_id, input.metadata, input.recording != nullptr);
    // The previous publication's context is not taken over, so no new snapshot can be captured
    // until store_context has supplied one. Snapshots already held stay, because the source id
    // remains in the map.
    sources_.insert_or_assign(
        input.source_id,
        SourceEntry{.recording = std::move(input.recording),
                    .sealed_input = std::move(*sealed),
                    .context = nullptr,
                    .metadata = std::make_shared<const Json>(std::move(input.metadata)),
                    .state = state,
                    .registered_at = now,
                    .fixed_view = std::move(fixed_view)});
    return state;
}

// With a snapshot id it returns the held snapshot and its age; without one it captures anew, with
// age 0.
std::expected<CapturedSnapshot, ApplicationError> SourceCatalog::capture(
    const Uuid& source_id, const std::optional<Uuid>& snapshot) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::unexpected(busy(catalog_busy));
    }
    const auto now = clock_();
    prune(now);
    const auto entry = sources_.find(source_id);
    if (entry == sources_.end() || !entry->second.state->published.load()) {
        return std::unexpected(ApplicationError::make(ErrorCode::not_found, source_closed));
    }
    if (snapshot) {
        const auto held = snapshots_.find(*snapshot);
        // An id held for another source gets the same answer as an expired one.
        if (held == snapshots_.end() || held->second.snapshot->boundary->source_id != source_id) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, snapshot_expired));
        }
        // The current context and availability are not consulted, so the client keeps the data it
        // first saw. Reuse does not reset captured_at and so does not prolong retention.
        return CapturedSnapshot{held->second.snapshot, age_ms(held->second.captured_at, now)};
    }
    return capture_new(entry->second, now);
}

std::expected<LiveSourceHold, ApplicationError> SourceCatalog::hold_live_source(
    const Uuid& source_id, std::uint64_t native_revision) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::unexpected(busy(catalog_busy));
    }
    const auto found = sources_.find(source_id);
    // This method does not prune, so a closed entry may still be in the map and has to be tested
    // for here.
    if (found == sources_.end() || !found->second.state->published.load() ||
        found->second.state->closed.load()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "The live source is no longer attached."));
    }
    const SourceEntry& entry = found->second;
    if (entry.recording) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Exact native boundaries apply to live sources."));
    }
    if (!entry.context || entry.context->generation != entry.state->generation.load()) {
        return std::unexpected(busy("The live context is being published."));
    }
    // The context must not be newer than the boundary asked for: with a context at revision 7, a
    // request for 7 or 8 passes and one for 6 is a conflict.
    if (entry.context->revision > native_revision) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "The live analysis context changed after this boundary."));
    }
    // Holds its own copy of the input reader and shares the rest, so the caller can go on waiting
    // after the lock is released, even if the entry is replaced.
    return LiveSourceHold{.sealed_input = entry.sealed_input,
                          .context = entry.context,
                          .metadata = entry.metadata,
                          .state = entry.state};
}

// Needs mutex_ held, which capture sees to. Conditions that waiting may cure answer busy, so the
// client knows to retry.
std::expected<CapturedSnapshot, ApplicationError> SourceCatalog::capture_new(
    const SourceEntry& entry, Clock::time_point now) {
    const SourceState& state = *entry.state;
    switch (state.current_availability()) {
        case SourceAvailability::replacement_failed:
            return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, replacement_failed));
        case SourceAvailability::configuration_pending:
            return std::unexpected(busy(configuration_pending));
        case SourceAvailability::ready:
            break;
    }
    // Tested before the context itself; otherwise a context over its limits would be reported as
    // still pending and the client would keep retrying.
    if (state.context_failed.load()) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, context_over_limits));
    }
    if (!entry.context || entry.context->generation != state.generation.load()) {
        return std::unexpected(busy(context_pending));
    }
    auto boundary = entry.sealed_input.published_boundary(false);
    if (!boundary) {
        return std::unexpected(boundary.error());
    }
    const auto& native = (*boundary)->native_revision;
    // The input must have caught up with the context: at context revision 7, a boundary at 6 or
    // without a revision is busy, while 7 or more is taken.
    if (!native || *native < entry.context->revision) {
        return std::unexpected(busy(input_behind));
    }
    // The entry's metadata never changes once published (a new publication brings its own), so
    // the snapshot shares it rather than copying a document of every channel under the lock.
    auto captured = std::make_shared<const CatalogSnapshot>(CatalogSnapshot{
        .metadata = entry.metadata,
        .boundary = *boundary,
        .snapshot_id = Uuid::random_v4(),
        .context = entry.context,
        .recording = entry.recording,
    });
    // One snapshot is added per call, so evicting a single one first keeps the map within its
    // limit.
    if (snapshots_.size() >= catalog_snapshot_limit) {
        evict_oldest_snapshot();
    }
    snapshots_.insert_or_assign(captured->snapshot_id, HeldSnapshot{captured, now});
    return CapturedSnapshot{std::move(captured), 0};
}

void SourceCatalog::evict_oldest_snapshot() {
    // Map order is id order, so the first of equal instants is the lowest id.
    auto oldest = snapshots_.begin();
    // On an empty map begin equals end, so the loop does not run and nothing is erased.
    for (auto it = snapshots_.begin(); it != snapshots_.end(); ++it) {
        if (it->second.captured_at < oldest->second.captured_at) {
            oldest = it;
        }
    }
    if (oldest != snapshots_.end()) {
        snapshots_.erase(oldest);
    }
}

// The views are independent Json values built under the lock, so the caller can use them after it
// is released. Sources not yet published are left out.
std::expected<std::vector<Json>, ApplicationError> SourceCatalog::published_views() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::unexpected(busy(catalog_busy));
    }
    prune(clock_());
    std::vector<Json> views;
    for (const auto& [id, entry] : sources_) {
        if (entry.state->published.load()) {
            views.push_back(published_source_view(entry));
        }
    }
    return views;
}

// Returns null for an unknown id. Unlike capture, it also returns the state of a source that is
// unpublished or closed, and the pointer stays valid after the entry is gone.
std::shared_ptr<SourceState> SourceCatalog::state_of(const Uuid& source_id) {
    std::lock_guard lock(mutex_);
    const auto entry = sources_.find(source_id);
    return entry == sources_.end() ? nullptr : entry->second.state;
}

bool SourceCatalog::store_context(const Uuid& source_id, const std::shared_ptr<SourceState>& state,
                                  PublishedContext context) {
    std::lock_guard lock(mutex_);
    const auto entry = sources_.find(source_id);
    // The pointer names the publication the context was made for: after a replacement the entry
    // holds another state and the late context is dropped. Likewise a context of generation 3 is
    // dropped once the state is at 4.
    if (entry == sources_.end() || entry->second.state != state || state->closed.load() ||
        state->generation.load() != context.generation) {
        return false;
    }
    // Clears an earlier failure, or capture_new would go on answering unavailable despite the new
    // context.
    state->context_failed.store(false);
    // A new object takes the old one's place and the old one is not modified, so snapshots already
    // captured keep the context they were taken with.
    entry->second.context = std::make_shared<const PublishedContext>(std::move(context));
    return true;
}

}  // namespace kelvanor::application
