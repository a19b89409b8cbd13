#include "kelvanor-application/records/tracks/track_records.hpp"

namespace kelvanor::application::records::tracks {

using application::field;

namespace {

RecordSpec<tl::Point> point_spec(UnknownKeys unknown_keys) {
    return declare_record<tl::Point>(
        {.name = "Point", .identity = "telemetry::Point", .unknown_keys = unknown_keys},
        {field<&tl::Point::lat, kinds::F64>("lat", {.description = "latitude in degrees"}),
         field<&tl::Point::lon, kinds::F64>("lon", {.description = "longitude in degrees"})});
}

// A saved sector may leave its name out, even in the positional form; a command's sector gives
// it, null for none, so its positional form always holds both elements. Both publish the name's
// default, null.
template <typename PointKind>
RecordSpec<tl::Sector> sector_spec(UnknownKeys unknown_keys, bool name_defaulted,
                                   const char* start_description) {
    return declare_record<tl::Sector>(
        {.name = "Sector", .identity = "telemetry::Sector", .unknown_keys = unknown_keys},
        {field<&tl::Sector::name, kinds::Optional<kinds::Text>>(
             "name", {.defaulted = name_defaulted,
                      .description = "the sector's name; null for none",
                      .default_in_schema = true}),
         field<&tl::Sector::start_point, PointKind>("start_point",
                                                    {.description = start_description})});
}

constexpr const char* saved_start_description = "where the sector begins";
// The first sector always begins at the finish line: the schema says so, so that a caller who
// places that sector's point elsewhere knows the point does not move the first boundary.
constexpr const char* command_start_description =
    "where the sector begins; the first sector always begins at the finish line, so its "
    "start_point is kept with the track but does not move that boundary";

}  // namespace

const RecordSpec<tl::Point>& saved_point_spec() {
    static const auto spec = point_spec(UnknownKeys::skip);
    return spec;
}

const RecordSpec<tl::Sector>& saved_sector_spec() {
    static const auto spec =
        sector_spec<SavedPoint>(UnknownKeys::skip, true, saved_start_description);
    return spec;
}

const RecordSpec<TrackDefinition>& saved_track_spec() {
    static const auto spec = declare_record<TrackDefinition>(
        {.name = "Track",
         .identity = "kelvanor_application::tracks::Track",
         .unknown_keys = UnknownKeys::skip,
         .description = "a track definition as saved"},
        {field<&TrackDefinition::finish_point, SavedPoint>("finish_point"),
         field<&TrackDefinition::points, kinds::List<SavedPoint>>("points"),
         field<&TrackDefinition::sectors, kinds::List<SavedSector>>("sectors"),
         field<&TrackDefinition::name, kinds::Text>("name")});
    return spec;
}

// A command's point refuses members beside `lat` and `lon`, as every record of the command
// does: a misspelt or unsupported member is said, not silently dropped.
const RecordSpec<tl::Point>& command_point_spec() {
    static const auto spec = [] {
        auto point = point_spec(UnknownKeys::refuse);
        point.head.identity = "kelvanor_application::track_commands::Point";
        return point;
    }();
    return spec;
}

const RecordSpec<tl::Sector>& command_sector_spec() {
    static const auto spec = [] {
        auto sector =
            sector_spec<CommandPoint>(UnknownKeys::refuse, false, command_start_description);
        sector.head.identity = "kelvanor_application::track_commands::Sector";
        return sector;
    }();
    return spec;
}

const RecordSpec<TrackDefinition>& command_definition_spec() {
    static const auto spec = declare_record<TrackDefinition>(
        {.name = "Definition",
         .identity = "kelvanor_application::track_commands::Definition",
         .description = "a complete track definition: geometry, start/finish and sectors"},
        {field<&TrackDefinition::name, kinds::Text>("name", {.description = "the track's name"}),
         field<&TrackDefinition::finish_point, CommandPoint>(
             "finish_point", {.description = "the start/finish point"}),
         field<&TrackDefinition::points, kinds::List<CommandPoint>>(
             "points", {.description = "the track outline, in order"}),
         field<&TrackDefinition::sectors, kinds::List<CommandSector>>(
             "sectors", {.description = "the sectors, in order"})});
    return spec;
}

const RecordSpec<FileChoice>& FileChoice::spec() {
    static const auto spec = declare_record<FileChoice>(
        {.name = "File",
         .identity = "kelvanor_application::track_commands::Choice::File",
         .variant_of = "Choice"},
        {field<&FileChoice::path, kinds::PathText>(
             "path", {.description = "the track file's absolute path"}),
         field<&FileChoice::file_revision, kinds::Text>(
             "file_revision", {.description = "the SHA-256 of the file's content in 64 hexadecimal "
                                              "characters, from track_library.inspect_file"})});
    return spec;
}

const RecordSpec<DefinitionChoice>& DefinitionChoice::spec() {
    static const auto spec = declare_record<DefinitionChoice>(
        {.name = "Definition",
         .identity = "kelvanor_application::track_commands::Choice::Definition",
         .variant_of = "Choice"},
        {field<&DefinitionChoice::track, CommandDefinition>(
            "track", {.description = "the definition to apply; no track file is written"})});
    return spec;
}

const TaggedEnumSpec<Choice::Alternatives>& Choice::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "Choice",
         .identity = "kelvanor_application::track_commands::Choice",
         .tag = "kind",
         .variants = {
             tagged_variant<Alternatives, 0>("file",
                                             "Absolute .ktrck path and content SHA-256 from "
                                             "track_library.inspect_file."),
             tagged_variant<Alternatives, 1>(
                 "definition",
                 "Complete native geometry, start/finish and sector definition. Does "
                 "not overwrite a file."),
             tagged_variant<Alternatives, 2>("none")}});
    return spec;
}

}  // namespace kelvanor::application::records::tracks
