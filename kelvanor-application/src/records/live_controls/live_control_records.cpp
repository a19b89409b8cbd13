/*
 * Declares the records for live connections: the published View with its Outing entries, and the
 * commands that set following, disconnect or connect. A caller first reads the view, then sends a
 * command that quotes the view's control_revision as expected_revision and, for an existing
 * connection, names it by the id from its outing. The published records skip unknown keys, while
 * the commands leave that policy at its default. Each spec is built once, on the first call, and
 * shared afterwards.
 */
#include "kelvanor-application/records/live_controls/live_control_records.hpp"

namespace kelvanor::application::records::live_controls {

// The state is plain text and not an enum, so the spec itself does not limit it to the listed
// words. The skip policy matters here: the error text is published beside these members and has no
// field to go to.
const RecordSpec<Outing>& Outing::spec() {
    static const auto spec = declare_record<Outing>(
        {.name = "Outing",
         .identity = "kelvanor_application::live_controls::Outing",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Outing::connection, kinds::UuidText>(
             "connection", {.description = "the live connection that this outing belongs to"}),
         application::field<&Outing::state, kinds::Text>(
             "state",
             {.description = "the connection's state as the live area publishes it: `connecting`, "
                             "`waiting_for_checkpoint`, `receiving`, `reconnecting`, "
                             "`disconnected`, `finished`, or `error` (the error text itself is a "
                             "separate member that this record skips)"}),
         application::field<&Outing::reception_stopped, kinds::Bool>(
             "reception_stopped", {.description = "reception has been stopped (the connection was "
                                                  "disconnected; received telemetry is kept)"}),
         application::field<&Outing::enabled, kinds::Bool>(
             "enabled", {.description = "the outing's enabled flag as published"}),
         application::field<&Outing::following, kinds::Bool>(
             "following", {.description = "analysis following is on for this connection"})});
    return spec;
}

// The registered_count is a field of its own, and the spec does not tie it to the length of
// outings; code that fills a View has to set both.
const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::live_controls::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::control_revision, kinds::U64>(
             "control_revision",
             {.description = "the live controls' revision, which revision-checked live-control "
                             "commands must name"}),
         application::field<&View::registered_count, kinds::Usize>(
             "registered_count",
             {.description = "the number of live connections currently registered"}),
         application::field<&View::outings, kinds::List<Record<Outing>>>(
             "outings", {.description = "the live outings, one entry per connection"})});
    return spec;
}

// The revision the live control commands quote; packet arrivals move another one.
constexpr std::string_view control_revision_text =
    "live.inspect's control_revision, not its observation revision.";

// The following flag is the wanted state and not a toggle, so repeating a command with true asks
// for the same result. The shared revision text is a view of a string literal, which lives as long
// as the program, so a spec may keep the view.
const RecordSpec<SetFollowing>& SetFollowing::spec() {
    static const auto spec = declare_record<SetFollowing>(
        {.name = "SetFollowing", .identity = "kelvanor_application::live_controls::SetFollowing"},
        {application::field<&SetFollowing::expected_revision, kinds::U64>(
             "expected_revision", {.description = control_revision_text}),
         application::field<&SetFollowing::connection, kinds::UuidText>("connection"),
         application::field<&SetFollowing::following, kinds::Bool>("following")});
    return spec;
}

// Needs no more than the revision and the connection id, which is the value that Outing publishes
// as connection.
const RecordSpec<Disconnect>& Disconnect::spec() {
    static const auto spec = declare_record<Disconnect>(
        {.name = "Disconnect", .identity = "kelvanor_application::live_controls::Disconnect"},
        {application::field<&Disconnect::expected_revision, kinds::U64>(
             "expected_revision", {.description = control_revision_text}),
         application::field<&Disconnect::connection, kinds::UuidText>("connection")});
    return spec;
}

namespace connect {

// Only the parameter's type matters, as it selects the overload; the value is ignored. The texts
// are positional, with "selected" at index 0 and "stream" at index 1.
const UnitEnumSpec& unit_enum_spec(TrackContext) {
    static const UnitEnumSpec spec{
        .name = "TrackContext",
        .identity = "kelvanor_application::live_controls::connect::TrackContext",
        .names = {"selected", "stream"}};
    return spec;
}

// Carries three guards from three sources: live.inspect, tracks.inspect and cloud_catalog.status.
// They are all U64, so the types do not catch a mix-up, and a caller has to read all three before
// connecting. The organization, device and session ids are free text, unlike the UUID text that
// names a connection in the other commands.
const RecordSpec<Connect>& Connect::spec() {
    static const auto spec = declare_record<Connect>(
        {.name = "Connect", .identity = "kelvanor_application::live_controls::connect::Connect"},
        {application::field<&Connect::expected_revision, kinds::U64>(
             "expected_revision", {.description = "live.inspect control_revision."}),
         application::field<&Connect::expected_track_revision, kinds::U64>(
             "expected_track_revision",
             {.description = "tracks.inspect revision. Checked again before attachment."}),
         application::field<&Connect::expected_authorization_generation, kinds::U64>(
             "expected_authorization_generation",
             {.description = "cloud_catalog.status authorization_generation."}),
         application::field<&Connect::organization_id, kinds::Text>("organization_id"),
         application::field<&Connect::device_id, kinds::Text>("device_id"),
         application::field<&Connect::logical_session_id, kinds::Text>("logical_session_id"),
         application::field<&Connect::track_context, UnitEnum<TrackContext>>(
             "track_context",
             {.description = "Explicit lap context avoids an invisible track-selection dialog."}),
         application::field<&Connect::following, kinds::Bool>(
             "following",
             {.description =
                  "Whether new incoming laps should take the normal Follow Live selection."})});
    return spec;
}

}  // namespace connect

}  // namespace kelvanor::application::records::live_controls
