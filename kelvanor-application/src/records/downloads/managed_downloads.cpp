/*
 * Declares the layout of the kept downloads and of cached cloud data. ManagedDownloads is the root
 * and holds two lists: downloads, with a resource key and perhaps a snapshot of the resource, and
 * cached scopes, with a user, a team and current events. The JSON keys are camelCase and so can
 * differ from the member names; a key text has to stay as it is for existing data to be read.
 * Fields marked defaulted are the ones that such data may lack.
 */
#include "kelvanor-application/records/downloads/managed_downloads.hpp"

namespace kelvanor::application::records::downloads {

using application::field;

// The five parts identify a resource together, so the same `resourceId` in two environments makes
// two different keys.
const RecordSpec<ManagedResourceKey>& ManagedResourceKey::spec() {
    using R = ManagedResourceKey;
    static const auto spec =
        declare_record<R>({.name = "ManagedResourceKey",
                           .identity = "kelvanor_desk::downloads::ManagedResourceKey",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::environment, kinds::Text>("environment"),
                           // Downloads kept before accounts and teams were told apart have neither.
                           field<&R::user_id, kinds::Text>("userId", {.defaulted = true}),
                           field<&R::team_id, kinds::Text>("teamId", {.defaulted = true}),
                           field<&R::kind, UnitEnum<ManagedResourceKind>>("kind"),
                           field<&R::resource_id, kinds::Text>("resourceId")});
    return spec;
}

// User and team are not defaulted here, unlike in ManagedResourceKey, so a scope key has to name
// both.
const RecordSpec<ManagedScopeKey>& ManagedScopeKey::spec() {
    using R = ManagedScopeKey;
    static const auto spec = declare_record<R>(
        {.name = "ManagedScopeKey",
         .identity = "kelvanor_desk::downloads::ManagedScopeKey",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::environment, kinds::Text>("environment"),
         field<&R::user_id, kinds::Text>("userId"), field<&R::team_id, kinds::Text>("teamId")});
    return spec;
}

// Tag and content are separate keys side by side: a lap is alternative 1 and gets "lap" under
// `kind` and its summary under `value`. The number is a position in Alternatives, so it has to
// change along with that type.
const AdjacentEnumSpec<ManagedResourceSnapshot::Alternatives>& ManagedResourceSnapshot::spec() {
    using A = Alternatives;
    static const auto spec = declare_adjacent_enum<A>(
        {.name = "ManagedResourceSnapshot",
         .identity = "kelvanor_desk::downloads::ManagedResourceSnapshot",
         .tag = "kind",
         .content = "value",
         .variants = {adjacent_newtype<A, 0, Record<cloud_catalog::TrackDefinitionSummary>>(
                          "trackDefinition"),
                      adjacent_newtype<A, 1, Record<cloud_catalog::LapSummary>>("lap"),
                      adjacent_newtype<A, 2, Record<cloud_catalog::OutingSummary>>("outing")}});
    return spec;
}

// Since a positional form exists, the order of this list is part of the format: a new field
// belongs at the end and should be defaulted, or older records no longer line up. `trackName` may
// hold no value but is not marked defaulted. `importedAt` has the plain text kind, so the spec
// says nothing about its format.
const RecordSpec<ManagedDownload>& ManagedDownload::spec() {
    using R = ManagedDownload;
    static const auto spec = declare_record<R>(
        {.name = "ManagedDownload",
         .identity = "kelvanor_desk::downloads::ManagedDownload",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::key, Record<ManagedResourceKey>>("key"),
         field<&R::user_name, kinds::Text>("userName", {.defaulted = true}),
         field<&R::team_name, kinds::Text>("teamName", {.defaulted = true}),
         field<&R::name, kinds::Text>("name"),
         field<&R::track_name, kinds::Optional<kinds::Text>>("trackName"),
         field<&R::imported_at, kinds::Text>("importedAt"),
         field<&R::size_bytes, kinds::U64>("sizeBytes"),
         field<&R::relative_path, kinds::PathText>("relativePath"),
         // The installed copy's own downloads are written without a cache instance. Both may
         // also be left off the end of the positional form.
         field<&R::cache_instance, kinds::Optional<kinds::Text>>(
             "cacheInstance", {.defaulted = true, .omit = Omit::when_none}),
         field<&R::resource, kinds::Optional<AdjacentEnum<ManagedResourceSnapshot>>>(
             "resource", {.defaulted = true})});
    return spec;
}

// `detailsLoaded` is the one defaulted field, so data written without the flag can still be read.
// The detail, the track definitions and the laps are part of the record even when the flag is
// false.
const RecordSpec<CachedCurrentEvent>& CachedCurrentEvent::spec() {
    using R = CachedCurrentEvent;
    static const auto spec = declare_record<R>(
        {.name = "CachedCurrentEvent",
         .identity = "kelvanor_desk::downloads::CachedCurrentEvent",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::details_loaded, kinds::Bool>("detailsLoaded", {.defaulted = true}),
         field<&R::detail, Record<EventDetail>>("detail"),
         field<&R::track_definitions, Record<TrackDefinitionPage>>("trackDefinitions"),
         field<&R::laps, Record<LapPage>>("laps")});
    return spec;
}

// Keeps the user and team records next to the key, so a scope found by its key has both at hand
// without another lookup. The event list is defaulted, so a scope may come without one.
const RecordSpec<CachedCloudScope>& CachedCloudScope::spec() {
    using R = CachedCloudScope;
    static const auto spec =
        declare_record<R>({.name = "CachedCloudScope",
                           .identity = "kelvanor_desk::downloads::CachedCloudScope",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::key, Record<ManagedScopeKey>>("key"),
                           field<&R::user, Record<UserSummary>>("user"),
                           field<&R::team, Record<OrganizationRef>>("team"),
                           field<&R::current_events, kinds::List<Record<CachedCurrentEvent>>>(
                               "currentEvents", {.defaulted = true}),
                           field<&R::cached_at, kinds::Text>("cachedAt")});
    return spec;
}

// Both lists are defaulted, so an object with neither key still fits.
const RecordSpec<ManagedDownloads>& ManagedDownloads::spec() {
    using R = ManagedDownloads;
    static const auto spec = declare_record<R>(
        {.name = "ManagedDownloads",
         .identity = "kelvanor_desk::downloads::ManagedDownloads",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::items, kinds::List<Record<ManagedDownload>>>("items", {.defaulted = true}),
         field<&R::cached_scopes, kinds::List<Record<CachedCloudScope>>>("cachedScopes",
                                                                         {.defaulted = true})});
    return spec;
}
}  // namespace kelvanor::application::records::downloads
