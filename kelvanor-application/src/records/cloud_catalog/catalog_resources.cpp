/*
 * Describes the catalog resources, such as tracks, laps, outings, events and live devices, as
 * tables of camelCase keys and value kinds. Small records like OrganizationRef, GeoPoint and
 * ResourceAccess are nested in the larger summaries through Record, and the summaries in turn fill
 * lists in pages and details, so a change to a small record reaches all its users. Every record
 * skips unknown keys. Keys are string literals separate from the member names: renaming a member
 * leaves the format alone, while editing a literal changes it. Each table is built once, on first
 * use.
 */
#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

namespace kelvanor::application::records::cloud_catalog {

using application::field;

// tier, capabilities and sources are free text here, so a value unknown to this program still
// reads. A missing list becomes the default, which makes "not sent" and "sent empty" look alike if
// that default is empty.
const RecordSpec<ResourceAccess>& ResourceAccess::spec() {
    using R = ResourceAccess;
    static const auto spec = declare_record<R>(
        {.name = "ResourceAccess",
         .identity = "orsolt_api::ResourceAccess",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::tier, kinds::Text>("tier"),
         field<&R::capabilities, kinds::List<kinds::Text>>("capabilities", {.defaulted = true}),
         field<&R::sources, kinds::List<kinds::Text>>("sources", {.defaulted = true})});
    return spec;
}

// The logo has to remain last for a shortened positional value to work: with two entries, they are
// taken as id and name and the logo falls back to its default.
const RecordSpec<OrganizationRef>& OrganizationRef::spec() {
    using R = OrganizationRef;
    static const auto spec = declare_record<R>(
        {.name = "OrganizationRef",
         .identity = "orsolt_api::OrganizationRef",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Text>("name"),
         // The positional form may end before the logo.
         field<&R::logo_url, kinds::Optional<kinds::Text>>("logoUrl", {.defaulted = true})});
    return spec;
}

// avatarUrl may hold no value but, unlike logoUrl in OrganizationRef, is not marked defaulted. The
// two marks are separate: Optional is about the value, defaulted about leaving the field out.
const RecordSpec<UserSummary>& UserSummary::spec() {
    using R = UserSummary;
    static const auto spec =
        declare_record<R>({.name = "UserSummary",
                           .identity = "orsolt_api::UserSummary",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::Text>("id"), field<&R::email, kinds::Text>("email"),
                           field<&R::display_name, kinds::Text>("displayName"),
                           field<&R::avatar_url, kinds::Optional<kinds::Text>>("avatarUrl")});
    return spec;
}

// Used for an outing's event and session, where both id and name are plain Text and neither may be
// null.
const RecordSpec<NamedResourceRef>& NamedResourceRef::spec() {
    using R = NamedResourceRef;
    static const auto spec =
        declare_record<R>({.name = "NamedResourceRef",
                           .identity = "orsolt_api::NamedResourceRef",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Text>("name")});
    return spec;
}

// Has the same two keys as NamedResourceRef, but the name may have no value here. Code that shows
// a device needs something to fall back on, such as the id.
const RecordSpec<DeviceRef>& DeviceRef::spec() {
    using R = DeviceRef;
    static const auto spec = declare_record<R>(
        {.name = "DeviceRef",
         .identity = "orsolt_api::DeviceRef",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Optional<kinds::Text>>("name")});
    return spec;
}

// Latitude comes first, the reverse of the longitude-first order used in GeoJSON. Both are plain
// doubles, and the table sets no range, so 95.0 would pass as a latitude.
const RecordSpec<GeoPoint>& GeoPoint::spec() {
    using R = GeoPoint;
    static const auto spec = declare_record<R>(
        {.name = "GeoPoint", .identity = "orsolt_api::GeoPoint", .unknown_keys = UnknownKeys::skip},
        {field<&R::lat, kinds::F64>("lat"), field<&R::lon, kinds::F64>("lon")});
    return spec;
}

// id, scope and name are required, while catalogId, location and timezone may each have no value
// independently of the others. Code must not take a location as a sign that a time zone is
// present.
const RecordSpec<TrackRef>& TrackRef::spec() {
    using R = TrackRef;
    static const auto spec = declare_record<R>(
        {.name = "TrackRef", .identity = "orsolt_api::TrackRef", .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::scope, kinds::Text>("scope"),
         field<&R::catalog_id, kinds::Optional<kinds::Text>>("catalogId"),
         field<&R::name, kinds::Text>("name"),
         field<&R::location, kinds::Optional<Record<GeoPoint>>>("location"),
         field<&R::timezone, kinds::Optional<kinds::Text>>("timezone")});
    return spec;
}

// sizeBytes is 64 bits wide, so files over 4 GiB keep their exact size, while sectorCount is
// limited to 32 bits. An unknown length has no value rather than 0, and previewPolyline may be
// left out altogether, so neither can be relied on for drawing.
const RecordSpec<TrackDefinitionSummary>& TrackDefinitionSummary::spec() {
    using R = TrackDefinitionSummary;
    static const auto spec = declare_record<R>(
        {.name = "TrackDefinitionSummary",
         .identity = "orsolt_api::TrackDefinitionSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"),
         field<&R::organization, Record<OrganizationRef>>("organization"),
         field<&R::track, Record<TrackRef>>("track"), field<&R::name, kinds::Text>("name"),
         field<&R::original_file_name, kinds::Text>("originalFileName"),
         field<&R::size_bytes, kinds::U64>("sizeBytes"),
         field<&R::sha256, kinds::Optional<kinds::Text>>("sha256"),
         field<&R::finish_point, kinds::Optional<Record<GeoPoint>>>("finishPoint"),
         field<&R::sector_count, kinds::U32>("sectorCount"),
         field<&R::length_m, kinds::Optional<kinds::F64>>("lengthM", {.defaulted = true}),
         field<&R::preview_polyline, kinds::List<Record<GeoPoint>>>("previewPolyline",
                                                                    {.defaulted = true}),
         field<&R::created_at, kinds::Text>("createdAt"),
         field<&R::updated_at, kinds::Text>("updatedAt"),
         field<&R::access, Record<ResourceAccess>>("access")});
    return spec;
}

// timeMs is a plain number even when complete is false, so readers must check the flag before
// treating the time as a full sector time. sectorIndex is sent explicitly and need not equal the
// position in the list.
const RecordSpec<SectorSummary>& SectorSummary::spec() {
    using R = SectorSummary;
    static const auto spec = declare_record<R>(
        {.name = "SectorSummary",
         .identity = "orsolt_api::SectorSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::name, kinds::Text>("name"), field<&R::sector_index, kinds::U32>("sectorIndex"),
         field<&R::time_ms, kinds::U64>("timeMs"), field<&R::complete, kinds::Bool>("complete")});
    return spec;
}

// lapTimeMs counts whole milliseconds, so 83456 means 83.456 seconds. Lap time, distance and track
// may each be without a value, which must be kept apart from zero when laps are sorted or
// compared. The state and the timestamps are kept as text and are not parsed by this table.
const RecordSpec<LapSummary>& LapSummary::spec() {
    using R = LapSummary;
    static const auto spec = declare_record<R>(
        {.name = "LapSummary",
         .identity = "orsolt_api::LapSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"),
         field<&R::organization, Record<OrganizationRef>>("organization"),
         field<&R::name, kinds::Text>("name"),
         field<&R::tags, kinds::List<kinds::Text>>("tags", {.defaulted = true}),
         field<&R::recorded_at, kinds::Text>("recordedAt"), field<&R::state, kinds::Text>("state"),
         field<&R::track, kinds::Optional<Record<TrackRef>>>("track"),
         field<&R::lap_time_ms, kinds::Optional<kinds::U64>>("lapTimeMs"),
         field<&R::distance_m, kinds::Optional<kinds::F64>>("distanceM"),
         field<&R::sectors, kinds::List<Record<SectorSummary>>>("sectors", {.defaulted = true}),
         field<&R::source_outing_id, kinds::Optional<kinds::Text>>("sourceOutingId"),
         field<&R::created_at, kinds::Text>("createdAt"),
         field<&R::updated_at, kinds::Text>("updatedAt"),
         field<&R::access, Record<ResourceAccess>>("access")});
    return spec;
}

// A driver can be listed by display name alone, since userId may have no value. That makes userId
// unsuitable as a unique key for a list of drivers.
const RecordSpec<OutingDriver>& OutingDriver::spec() {
    using R = OutingDriver;
    static const auto spec =
        declare_record<R>({.name = "OutingDriver",
                           .identity = "orsolt_api::OutingDriver",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::user_id, kinds::Optional<kinds::Text>>("userId"),
                           field<&R::display_name, kinds::Text>("displayName")});
    return spec;
}

// Two time units meet in this record: durationSeconds is a floating-point number of seconds and
// fastestLapMs an integer of milliseconds, so 90.5 in the first equals 90500 in the second.
// lapCount is always a number, but fastestLapMs may have no value, and the table does not tie the
// two together.
const RecordSpec<OutingSummary>& OutingSummary::spec() {
    using R = OutingSummary;
    static const auto spec = declare_record<R>(
        {.name = "OutingSummary",
         .identity = "orsolt_api::OutingSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"),
         field<&R::organization, Record<OrganizationRef>>("organization"),
         field<&R::event, kinds::Optional<Record<NamedResourceRef>>>("event"),
         field<&R::session, kinds::Optional<Record<NamedResourceRef>>>("session"),
         field<&R::device, kinds::Optional<Record<DeviceRef>>>("device"),
         field<&R::name, kinds::Optional<kinds::Text>>("name"),
         field<&R::tags, kinds::List<kinds::Text>>("tags", {.defaulted = true}),
         field<&R::drivers, kinds::List<Record<OutingDriver>>>("drivers", {.defaulted = true}),
         field<&R::start_timestamp, kinds::Text>("startTimestamp"),
         field<&R::duration_seconds, kinds::F64>("durationSeconds"),
         field<&R::track_name, kinds::Optional<kinds::Text>>("trackName"),
         field<&R::location, kinds::Optional<Record<GeoPoint>>>("location"),
         field<&R::total_distance_m, kinds::Optional<kinds::F64>>("totalDistanceM"),
         field<&R::lap_count, kinds::U32>("lapCount"),
         field<&R::fastest_lap_ms, kinds::Optional<kinds::U64>>("fastestLapMs"),
         field<&R::upload_status, kinds::Text>("uploadStatus"),
         field<&R::created_at, kinds::Text>("createdAt"),
         field<&R::updated_at, kinds::Text>("updatedAt"),
         field<&R::access, Record<ResourceAccess>>("access")});
    return spec;
}

// startsAt and endsAt are required text, while the time zone may have no value. The table does not
// check that the end follows the start.
const RecordSpec<EventSummary>& EventSummary::spec() {
    using R = EventSummary;
    static const auto spec = declare_record<R>(
        {.name = "EventSummary",
         .identity = "orsolt_api::EventSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"),
         field<&R::organization, Record<OrganizationRef>>("organization"),
         field<&R::name, kinds::Text>("name"), field<&R::starts_at, kinds::Text>("startsAt"),
         field<&R::ends_at, kinds::Text>("endsAt"),
         field<&R::timezone, kinds::Optional<kinds::Text>>("timezone"),
         field<&R::track, kinds::Optional<Record<TrackRef>>>("track"),
         field<&R::archived, kinds::Bool>("archived"),
         field<&R::access, Record<ResourceAccess>>("access")});
    return spec;
}

// Names the session's times startsAt and endsAt, as EventSummary does, whereas schedule items use
// startTime and endTime. The keys are not interchangeable between these records.
const RecordSpec<EventSessionSummary>& EventSessionSummary::spec() {
    using R = EventSessionSummary;
    static const auto spec = declare_record<R>(
        {.name = "EventSessionSummary",
         .identity = "orsolt_api::EventSessionSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::name, kinds::Text>("name"),
         field<&R::starts_at, kinds::Text>("startsAt"), field<&R::ends_at, kinds::Text>("endsAt"),
         field<&R::tags, kinds::List<kinds::Text>>("tags", {.defaulted = true}),
         field<&R::notes, kinds::Optional<kinds::Text>>("notes")});
    return spec;
}

// time, startTime and endTime are each optional, and no rule here says which of them come
// together. isOnTrackSession and sessionId are independent as well: an item can be flagged as on
// track and still have no session id, so test the id itself before looking up a session.
const RecordSpec<EventScheduleItem>& EventScheduleItem::spec() {
    using R = EventScheduleItem;
    static const auto spec = declare_record<R>(
        {.name = "EventScheduleItem",
         .identity = "orsolt_api::EventScheduleItem",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::time, kinds::Optional<kinds::Text>>("time"),
         field<&R::start_time, kinds::Optional<kinds::Text>>("startTime"),
         field<&R::end_time, kinds::Optional<kinds::Text>>("endTime"),
         field<&R::title, kinds::Text>("title"),
         field<&R::notes, kinds::Optional<kinds::Text>>("notes"),
         field<&R::is_on_track_session, kinds::Bool>("isOnTrackSession"),
         field<&R::session_id, kinds::Optional<kinds::Text>>("sessionId")});
    return spec;
}

// The date belongs to the day and is not repeated in its items, so an item taken out of this list
// loses its date unless the caller carries it along.
const RecordSpec<EventScheduleDay>& EventScheduleDay::spec() {
    using R = EventScheduleDay;
    static const auto spec = declare_record<R>(
        {.name = "EventScheduleDay",
         .identity = "orsolt_api::EventScheduleDay",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::date, kinds::Text>("date"),
         field<&R::items, kinds::List<Record<EventScheduleItem>>>("items", {.defaulted = true})});
    return spec;
}

// The summary sits under its own "event" key and is not flattened into the detail. The four lists
// may each be left out, so a detail with just an event and its general info still reads. Track
// definitions and reference laps appear as ids only and have to be resolved separately.
const RecordSpec<EventDetail>& EventDetail::spec() {
    using R = EventDetail;
    static const auto spec =
        declare_record<R>({.name = "EventDetail",
                           .identity = "orsolt_api::EventDetail",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::event, Record<EventSummary>>("event"),
                           field<&R::general_info, kinds::Optional<kinds::Text>>("generalInfo"),
                           field<&R::sessions, kinds::List<Record<EventSessionSummary>>>(
                               "sessions", {.defaulted = true}),
                           field<&R::schedule, kinds::List<Record<EventScheduleDay>>>(
                               "schedule", {.defaulted = true}),
                           field<&R::track_definition_ids, kinds::List<kinds::Text>>(
                               "trackDefinitionIds", {.defaulted = true}),
                           field<&R::reference_lap_ids, kinds::List<kinds::Text>>(
                               "referenceLapIds", {.defaulted = true})});
    return spec;
}

// Shares the record name ResourcePage with LapPage; only the identity separates them, so it must
// stay unique. items is not marked defaulted, in contrast to the lists inside the summaries: a
// page without it is not taken for an empty page.
const RecordSpec<TrackDefinitionPage>& TrackDefinitionPage::spec() {
    using R = TrackDefinitionPage;
    static const auto spec = declare_record<R>(
        {.name = "ResourcePage",
         .identity = "orsolt_api::TrackDefinitionPage",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::items, kinds::List<Record<TrackDefinitionSummary>>>("items"),
         field<&R::next_cursor, kinds::Optional<kinds::Text>>("nextCursor"),
         field<&R::previous_cursor, kinds::Optional<kinds::Text>>("previousCursor"),
         field<&R::revision, kinds::Text>("revision")});
    return spec;
}

// Same keys as TrackDefinitionPage with a different item type, so a change to paging has to be
// made in both. The cursors are optional text, each without a value on its own, and revision is
// required text rather than a number.
const RecordSpec<LapPage>& LapPage::spec() {
    using R = LapPage;
    static const auto spec = declare_record<R>(
        {.name = "ResourcePage",
         .identity = "orsolt_api::LapPage",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::items, kinds::List<Record<LapSummary>>>("items"),
         field<&R::next_cursor, kinds::Optional<kinds::Text>>("nextCursor"),
         field<&R::previous_cursor, kinds::Optional<kinds::Text>>("previousCursor"),
         field<&R::revision, kinds::Text>("revision")});
    return spec;
}

// Device, stream, session and epoch each have their own id, all held as text. Since the types are
// the same, the compiler will not notice if two of them are swapped.
const RecordSpec<LiveDevice>& LiveDevice::spec() {
    using R = LiveDevice;
    static const auto spec =
        declare_record<R>({.name = "LiveDevice",
                           .identity = "orsolt_api::LiveDevice",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::device_id, kinds::Text>("deviceId"),
                           field<&R::device_name, kinds::Text>("deviceName"),
                           field<&R::telemetry_stream_id, kinds::Text>("telemetryStreamId"),
                           field<&R::logical_session_id, kinds::Text>("logicalSessionId"),
                           field<&R::epoch_id, kinds::Text>("epochId"),
                           field<&R::started_at, kinds::Text>("startedAt"),
                           field<&R::last_activity_at, kinds::Text>("lastActivityAt")});
    return spec;
}

// Paging runs forward only here: there is a nextCursor but, unlike in the resource pages above,
// neither a previousCursor nor a revision to compare between calls.
const RecordSpec<LiveDevices>& LiveDevices::spec() {
    using R = LiveDevices;
    static const auto spec =
        declare_record<R>({.name = "LiveDevices",
                           .identity = "orsolt_api::LiveDevices",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::items, kinds::List<Record<LiveDevice>>>("items"),
                           field<&R::next_cursor, kinds::Optional<kinds::Text>>("nextCursor")});
    return spec;
}
}  // namespace kelvanor::application::records::cloud_catalog
