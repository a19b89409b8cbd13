/*
 * Declares two readings of the same track types: a loose one for saved tracks, which skips unknown
 * members, and a strict one for commands, which refuses them. Shared builders make the point and
 * sector specs for both, and the callers set strictness, texts and identity. Above them stands
 * Choice, through which a command names a track file, gives a full definition or picks none. The
 * specs are free functions where one C++ type has two forms, since a type can't have two spec()
 * members.
 */
#include "kelvanor-application/records/tracks/track_records.hpp"

namespace kelvanor::application::records::tracks {

using application::field;

namespace {

// What a saved track's members say in its schema; a command's members say nothing beyond what
// the command documents, so every text the assistant reads there is the command's own.
struct MemberTexts {
    // These are views and own no text; the two constants below fill them from literals or leave
    // them empty, so nothing can go out of scope under them.
    std::string_view lat;
    std::string_view lon;
    std::string_view sector_name;
    std::string_view start_point;
};

constexpr MemberTexts saved_texts{.lat = "latitude in degrees",
                                  .lon = "longitude in degrees",
                                  .sector_name = "the sector's name; null for none",
                                  .start_point = "where the sector begins"};
constexpr MemberTexts command_texts{};

// Returned by value so that a caller can still alter the head before storing it, as
// command_point_spec does with the identity.
RecordSpec<tl::Point> point_spec(UnknownKeys unknown_keys, const MemberTexts& texts) {
    return declare_record<tl::Point>(
        {.name = "Point", .identity = "telemetry::Point", .unknown_keys = unknown_keys},
        {field<&tl::Point::lat, kinds::F64>("lat", {.description = texts.lat}),
         field<&tl::Point::lon, kinds::F64>("lon", {.description = texts.lon})});
}

// A saved sector may leave its name out, even in the positional form; a command's sector gives
// it, null for none, so its positional form always holds both elements. Both publish the name's
// default, null.
template <typename PointKind>
RecordSpec<tl::Sector> sector_spec(UnknownKeys unknown_keys, bool name_defaulted,
                                   const MemberTexts& texts) {
    // The unknown_keys value covers the sector's own members only. How the nested start_point is
    // read comes from PointKind, so the two have to be chosen to match: SavedPoint with skip,
    // CommandPoint with refuse.
    return declare_record<tl::Sector>(
        {.name = "Sector", .identity = "telemetry::Sector", .unknown_keys = unknown_keys},
        {field<&tl::Sector::name, kinds::Optional<kinds::Text>>("name",
                                                                {.defaulted = name_defaulted,
                                                                 .description = texts.sector_name,
                                                                 .default_in_schema = true}),
         field<&tl::Sector::start_point, PointKind>("start_point",
                                                    {.description = texts.start_point})});
}

}  // namespace

const RecordSpec<tl::Point>& saved_point_spec() {
    static const auto spec = point_spec(UnknownKeys::skip, saved_texts);
    return spec;
}

// Passing true lets a sector without a name be read, for example one holding nothing but
// start_point.
const RecordSpec<tl::Sector>& saved_sector_spec() {
    static const auto spec = sector_spec<SavedPoint>(UnknownKeys::skip, true, saved_texts);
    return spec;
}

// The loose reading has to be asked for at every level: here for the track itself, and through
// SavedPoint and SavedSector for what it holds. A strict kind in any of these places would refuse
// a file because of one extra member deep inside.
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
        // The builder gives both readings the identity "telemetry::Point". The strict one gets its
        // own on the next line, so that two shapes with different rules don't go by one identity.
        auto point = point_spec(UnknownKeys::refuse, command_texts);
        point.head.identity = "kelvanor_application::track_commands::Point";
        return point;
    }();
    return spec;
}

// False for the name default means the command has to state the name, with null for an unnamed
// sector. The identity is replaced for the same reason as for the point.
const RecordSpec<tl::Sector>& command_sector_spec() {
    static const auto spec = [] {
        auto sector = sector_spec<CommandPoint>(UnknownKeys::refuse, false, command_texts);
        sector.head.identity = "kelvanor_application::track_commands::Sector";
        return sector;
    }();
    return spec;
}

// Fills the same TrackDefinition as saved_track_spec, but through the strict point and sector
// kinds. The head leaves unknown_keys at its default, and the refusal described above rests on
// that default.
const RecordSpec<TrackDefinition>& command_definition_spec() {
    static const auto spec = declare_record<TrackDefinition>(
        {.name = "Definition", .identity = "kelvanor_application::track_commands::Definition"},
        {field<&TrackDefinition::name, kinds::Text>("name"),
         field<&TrackDefinition::finish_point, CommandPoint>("finish_point"),
         field<&TrackDefinition::points, kinds::List<CommandPoint>>("points"),
         field<&TrackDefinition::sectors, kinds::List<CommandSector>>("sectors")});
    return spec;
}

// Both values are required: the path says which file, and file_revision says which content of it,
// as reported by track_library.inspect_file.
const RecordSpec<FileChoice>& FileChoice::spec() {
    static const auto spec = declare_record<FileChoice>(
        {.name = "File",
         .identity = "kelvanor_application::track_commands::Choice::File",
         .variant_of = "Choice"},
        {field<&FileChoice::path, kinds::PathText>("path"),
         field<&FileChoice::file_revision, kinds::Text>("file_revision")});
    return spec;
}

// The definition sits under "track" instead of beside the tag, so its members, among them name and
// points, stay apart from "kind".
const RecordSpec<DefinitionChoice>& DefinitionChoice::spec() {
    static const auto spec = declare_record<DefinitionChoice>(
        {.name = "Definition",
         .identity = "kelvanor_application::track_commands::Choice::Definition",
         .variant_of = "Choice"},
        {field<&DefinitionChoice::track, CommandDefinition>("track")});
    return spec;
}

// The tag "kind" decides which record is read: "file" expects path and file_revision beside it,
// "definition" expects track, and "none" brings no description of its own. The indices are
// positions in Alternatives and must follow any reordering there.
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
