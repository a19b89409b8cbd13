#pragma once

// The cloud service's catalog as its API bodies describe it: pages of track
// definitions and laps, the resources' summaries, events with their sessions
// and schedule, users and teams, and the devices that publish live
// telemetry. Keys are the service's camel-case ones; every record skips keys
// it does not declare and writes every key, none as null. Date-time values
// are held as the text the service sends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::cloud_catalog {

// What the signed-in user may do with a resource.
struct ResourceAccess {
    std::string tier{};
    std::vector<std::string> capabilities{};
    std::vector<std::string> sources{};
    static const RecordSpec<ResourceAccess>& spec();
};

// An organization (a team).
struct OrganizationRef {
    std::string id{};
    std::string name{};
    std::optional<std::string> logo_url{};
    static const RecordSpec<OrganizationRef>& spec();
};

struct UserSummary {
    std::string id{};
    std::string email{};
    std::string display_name{};
    std::optional<std::string> avatar_url{};
    static const RecordSpec<UserSummary>& spec();
};

// An event or an event session.
struct NamedResourceRef {
    std::string id{};
    std::string name{};
    static const RecordSpec<NamedResourceRef>& spec();
};

// A logging device.
struct DeviceRef {
    std::string id{};
    std::optional<std::string> name{};
    static const RecordSpec<DeviceRef>& spec();
};

// A position in degrees.
struct GeoPoint {
    double lat = 0;
    double lon = 0;
    static const RecordSpec<GeoPoint>& spec();
};

// The track a resource belongs to.
struct TrackRef {
    std::string id{};
    std::string scope{};
    std::optional<std::string> catalog_id{};
    std::string name{};
    std::optional<GeoPoint> location{};
    std::optional<std::string> timezone{};
    static const RecordSpec<TrackRef>& spec();
};

// A track definition file stored in the cloud.
struct TrackDefinitionSummary {
    std::string id{};
    OrganizationRef organization{};
    TrackRef track{};
    std::string name{};
    std::string original_file_name{};
    std::uint64_t size_bytes = 0;
    std::optional<std::string> sha256{};
    std::optional<GeoPoint> finish_point{};
    std::uint32_t sector_count = 0;
    std::optional<double> length_m{};
    std::vector<GeoPoint> preview_polyline{};
    std::string created_at{};
    std::string updated_at{};
    ResourceAccess access{};
    static const RecordSpec<TrackDefinitionSummary>& spec();
};

// One sector of a lap.
struct SectorSummary {
    std::string name{};
    std::uint32_t sector_index = 0;
    std::uint64_t time_ms = 0;
    bool complete = false;
    static const RecordSpec<SectorSummary>& spec();
};

// A lap stored in the cloud.
struct LapSummary {
    std::string id{};
    OrganizationRef organization{};
    std::string name{};
    std::vector<std::string> tags{};
    std::string recorded_at{};
    std::string state{};
    std::optional<TrackRef> track{};
    std::optional<std::uint64_t> lap_time_ms{};
    std::optional<double> distance_m{};
    std::vector<SectorSummary> sectors{};
    std::optional<std::string> source_outing_id{};
    std::string created_at{};
    std::string updated_at{};
    ResourceAccess access{};
    static const RecordSpec<LapSummary>& spec();
};

// One driver of an outing.
struct OutingDriver {
    std::optional<std::string> user_id{};
    std::string display_name{};
    static const RecordSpec<OutingDriver>& spec();
};

// An outing (a recorded session) stored in the cloud.
struct OutingSummary {
    std::string id{};
    OrganizationRef organization{};
    std::optional<NamedResourceRef> event{};
    std::optional<NamedResourceRef> session{};
    std::optional<DeviceRef> device{};
    std::optional<std::string> name{};
    std::vector<std::string> tags{};
    std::vector<OutingDriver> drivers{};
    std::string start_timestamp{};
    double duration_seconds = 0;
    std::optional<std::string> track_name{};
    std::optional<GeoPoint> location{};
    std::optional<double> total_distance_m{};
    std::uint32_t lap_count = 0;
    std::optional<std::uint64_t> fastest_lap_ms{};
    std::string upload_status{};
    std::string created_at{};
    std::string updated_at{};
    ResourceAccess access{};
    static const RecordSpec<OutingSummary>& spec();
};

struct EventSummary {
    std::string id{};
    OrganizationRef organization{};
    std::string name{};
    std::string starts_at{};
    std::string ends_at{};
    std::optional<std::string> timezone{};
    std::optional<TrackRef> track{};
    bool archived = false;
    ResourceAccess access{};
    static const RecordSpec<EventSummary>& spec();
};

struct EventSessionSummary {
    std::string id{};
    std::string name{};
    std::string starts_at{};
    std::string ends_at{};
    std::vector<std::string> tags{};
    std::optional<std::string> notes{};
    static const RecordSpec<EventSessionSummary>& spec();
};

struct EventScheduleItem {
    std::string id{};
    std::optional<std::string> time{};
    std::optional<std::string> start_time{};
    std::optional<std::string> end_time{};
    std::string title{};
    std::optional<std::string> notes{};
    bool is_on_track_session = false;
    std::optional<std::string> session_id{};
    static const RecordSpec<EventScheduleItem>& spec();
};

struct EventScheduleDay {
    std::string date{};
    std::vector<EventScheduleItem> items{};
    static const RecordSpec<EventScheduleDay>& spec();
};

// An event with its sessions, schedule and linked resources.
struct EventDetail {
    EventSummary event{};
    std::optional<std::string> general_info{};
    std::vector<EventSessionSummary> sessions{};
    std::vector<EventScheduleDay> schedule{};
    std::vector<std::string> track_definition_ids{};
    std::vector<std::string> reference_lap_ids{};
    static const RecordSpec<EventDetail>& spec();
};

// One page of track definitions.
struct TrackDefinitionPage {
    std::vector<TrackDefinitionSummary> items{};
    std::optional<std::string> next_cursor{};
    std::optional<std::string> previous_cursor{};
    std::string revision{};
    static const RecordSpec<TrackDefinitionPage>& spec();
};

// One page of laps.
struct LapPage {
    std::vector<LapSummary> items{};
    std::optional<std::string> next_cursor{};
    std::optional<std::string> previous_cursor{};
    std::string revision{};
    static const RecordSpec<LapPage>& spec();
};

// A device that publishes live telemetry, with its current stream.
struct LiveDevice {
    std::string device_id{};
    std::string device_name{};
    std::string telemetry_stream_id{};
    std::string logical_session_id{};
    std::string epoch_id{};
    std::string started_at{};
    std::string last_activity_at{};
    static const RecordSpec<LiveDevice>& spec();
};

// One page of live devices.
struct LiveDevices {
    std::vector<LiveDevice> items{};
    std::optional<std::string> next_cursor{};
    static const RecordSpec<LiveDevices>& spec();
};
}  // namespace kelvanor::application::records::cloud_catalog
