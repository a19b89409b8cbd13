#include "kelvanor-application/records/live_controls/live_control_records.hpp"

namespace kelvanor::application::records::live_controls {

const RecordSpec<Outing>& Outing::spec() {
    static const auto spec = declare_record<Outing>(
        {.name = "Outing",
         .identity = "kelvanor_application::live_controls::Outing",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Outing::connection, kinds::UuidText>("connection"),
         application::field<&Outing::state, kinds::Text>("state"),
         application::field<&Outing::reception_stopped, kinds::Bool>("reception_stopped"),
         application::field<&Outing::enabled, kinds::Bool>("enabled"),
         application::field<&Outing::following, kinds::Bool>("following")});
    return spec;
}

const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::live_controls::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::control_revision, kinds::U64>("control_revision"),
         application::field<&View::registered_count, kinds::Usize>("registered_count"),
         application::field<&View::outings, kinds::List<Record<Outing>>>("outings")});
    return spec;
}

const RecordSpec<SetFollowing>& SetFollowing::spec() {
    static const auto spec = declare_record<SetFollowing>(
        {.name = "SetFollowing", .identity = "kelvanor_application::live_controls::SetFollowing"},
        {application::field<&SetFollowing::expected_revision, kinds::U64>("expected_revision"),
         application::field<&SetFollowing::connection, kinds::UuidText>("connection"),
         application::field<&SetFollowing::following, kinds::Bool>("following")});
    return spec;
}

const RecordSpec<Disconnect>& Disconnect::spec() {
    static const auto spec = declare_record<Disconnect>(
        {.name = "Disconnect", .identity = "kelvanor_application::live_controls::Disconnect"},
        {application::field<&Disconnect::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Disconnect::connection, kinds::UuidText>("connection")});
    return spec;
}

namespace connect {

const UnitEnumSpec& unit_enum_spec(TrackContext) {
    static const UnitEnumSpec spec{
        .name = "TrackContext",
        .identity = "kelvanor_application::live_controls::connect::TrackContext",
        .names = {"selected", "stream"}};
    return spec;
}

const RecordSpec<Connect>& Connect::spec() {
    static const auto spec = declare_record<Connect>(
        {.name = "Connect", .identity = "kelvanor_application::live_controls::connect::Connect"},
        {application::field<&Connect::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Connect::expected_track_revision, kinds::U64>(
             "expected_track_revision"),
         application::field<&Connect::expected_authorization_generation, kinds::U64>(
             "expected_authorization_generation"),
         application::field<&Connect::organization_id, kinds::Text>("organization_id"),
         application::field<&Connect::device_id, kinds::Text>("device_id"),
         application::field<&Connect::logical_session_id, kinds::Text>("logical_session_id"),
         application::field<&Connect::track_context, UnitEnum<TrackContext>>("track_context"),
         application::field<&Connect::following, kinds::Bool>("following")});
    return spec;
}

}  // namespace connect

}  // namespace kelvanor::application::records::live_controls
