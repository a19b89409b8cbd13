/*
 * Declares the argument records for choosing a track and for configuring a source's channels,
 * together with the selection policy both of them use and a smaller patch of import settings. The
 * two commands carry the revisions the caller has read, so that a change prepared against outdated
 * state can be recognised. Member pointers bind the C++ side and string literals the published
 * side, so renaming a member leaves its key unchanged.
 */
#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"

namespace kelvanor::application::records::settings_commands {

using application::field;

namespace {

constexpr std::string_view revision_text = "the revision the change was prepared against";

}  // namespace

// The parameter is unnamed because only its type matters: it picks this overload, and the value
// passed is ignored. `names` and `descriptions` are matched by position, so an entry added or
// moved in one list needs the same change in the other. Adjacent literals join without a
// separator, which is why the pieces end in a space.
const UnitEnumSpec& unit_enum_spec(Selection) {
    static const UnitEnumSpec spec{
        .name = "Selection",
        .identity = "kelvanor_application::tracks::Selection",
        .names = {"preserve_exact", "clear"},
        .descriptions = {"Keep selected laps only when their exact recording "
                         "intervals still exist. Otherwise fail without changing "
                         "the workspace.",
                         "Explicitly clear selection/reference when changing lap "
                         "boundaries."}};
    return spec;
}

// The published name is "Arguments" in the tracks path, not the C++ type name, so a search for
// ChooseTrack will not find it in published data. The two revisions come from different commands,
// tracks.inspect and workspace.inspect, and cannot stand in for each other. `track` has no
// default, while the policy and the two permissions may be left out.
const RecordSpec<ChooseTrack>& ChooseTrack::spec() {
    using R = ChooseTrack;
    static const auto spec = declare_record<R>(
        {.name = "Arguments", .identity = "kelvanor_application::tracks::Arguments"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = "Revision from tracks.inspect."}),
         field<&R::expected_workspace_revision, kinds::U64>(
             "expected_workspace_revision", {.description = "Revision from workspace.inspect."}),
         field<&R::track, TaggedEnum<tracks::Choice>>("track"),
         field<&R::selection, UnitEnum<Selection>>("selection", {.defaulted = true}),
         field<&R::allow_distant_track, kinds::Bool>("allow_distant_track", {.defaulted = true}),
         field<&R::allow_without_track, kinds::Bool>("allow_without_track", {.defaulted = true})});
    return spec;
}

// Three revisions guard this command: workspace, track and channel configuration. The track
// revision is needed even with no active track, and the configuration revision is text, unlike the
// other two. `time_source_unit` can hold no value but is marked as required in the schema, so
// callers have to state the absence openly.
const RecordSpec<ConfigureSource>& ConfigureSource::spec() {
    using R = ConfigureSource;
    static const auto spec = declare_record<R>(
        {.name = "Configure", .identity = "kelvanor_application::source_configuration::Configure"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = "Current workspace revision."}),
         field<&R::expected_track_revision, kinds::U64>(
             "expected_track_revision",
             {.description = "Current tracks.inspect revision, including when no track is "
                             "active."}),
         field<&R::source, kinds::UuidText>("source"),
         field<&R::expected_configuration_revision, kinds::Text>(
             "expected_configuration_revision",
             {.description = "channel_configuration.revision from telemetry.channels for this "
                             "source."}),
         field<&R::mappings, kinds::List<Record<channels::Mapping>>>("mappings",
                                                                     {.defaulted = true}),
         field<&R::time_source_unit, kinds::Optional<units::TimeUnit>>(
             "time_source_unit", {.required_in_schema = true}),
         field<&R::selection, UnitEnum<Selection>>("selection", {.defaulted = true}),
         field<&R::allow_distant_track, kinds::Bool>("allow_distant_track", {.defaulted = true})});
    return spec;
}

// Shares the mapping and time unit kinds with ConfigureSource but carries no revision fields. Only
// `mappings` is marked as defaulted.
const RecordSpec<Patch>& Patch::spec() {
    static const auto spec = declare_record<Patch>(
        {.name = "Patch", .identity = "kelvanor_application::imports::Patch"},
        {field<&Patch::mappings, kinds::List<Record<channels::Mapping>>>(
             "mappings", {.defaulted = true, .description = "the channel mappings to apply"}),
         field<&Patch::time_source_unit, kinds::Optional<units::TimeUnit>>(
             "time_source_unit", {.description = "the unit of the time column"})});
    return spec;
}

}  // namespace kelvanor::application::records::settings_commands
