/*
 * Describes the JSON forms of a workspace: outings and their sources, channel configurations,
 * tracks and laps, along with the arguments for loading a file and choosing a lap. Most types give
 * a table built once on first call, and shared code reads, writes and derives schemas from it.
 * `SelectedLapKind` is the exception: it works by hand to spread two tables over one flat JSON
 * object. The saved records mostly skip unknown keys, whereas `Configuration`, `LoadFile` and
 * `LapChoice` leave that rule at its default.
 */
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

namespace kelvanor::application::records::workspace_document {

using application::field;

// The unnamed parameter serves to pick the overload by type; its value is not looked at. The names
// are listed by position, so they have to follow the order of the enumerators.
const UnitEnumSpec& unit_enum_spec(ManagedResourceKind) {
    static const UnitEnumSpec spec{.name = "ManagedResourceKind",
                                   .identity = "kelvanor_application::cloud::ManagedResourceKind",
                                   .names = {"trackDefinition", "lap", "outing"}};
    return spec;
}

// These texts are what a saved track selection holds in `origin`. An enumerator can be renamed
// freely, but a changed text no longer matches what was saved.
const UnitEnumSpec& unit_enum_spec(TrackOrigin) {
    static const UnitEnumSpec spec{.name = "TrackOrigin",
                                   .identity = "kelvanor_application::workspace::TrackOrigin",
                                   .names = {"local", "orsoltCloud"}};
    return spec;
}

// The short name `Kind` says little on its own; the identity carries the full path that tells it
// apart. The texts use underscores, unlike the two enums above, and have to be kept in that
// spelling.
const UnitEnumSpec& unit_enum_spec(LapKind) {
    static const UnitEnumSpec spec{.name = "Kind",
                                   .identity = "kelvanor_application::selection::LapChoice::Kind",
                                   .names = {"recorded_or_live_lap", "optimal_lap"}};
    return spec;
}

const RecordSpec<CloudRef>& CloudRef::spec() {
    // `environment`, `kind` and `resource_id` identify the resource and are not defaulted.
    // `team_id` and `name` may be missing on reading, yet have no omit rule, so they are not
    // dropped on writing.
    static const auto spec = declare_record<CloudRef>(
        {.name = "CloudRef",
         .identity = "kelvanor_application::workspace::CloudRef",
         .unknown_keys = UnknownKeys::skip,
         .description = "a resource of the cloud service"},
        {field<&CloudRef::environment, kinds::Text>("environment"),
         field<&CloudRef::team_id, kinds::Text>("team_id", {.defaulted = true}),
         field<&CloudRef::kind, UnitEnum<ManagedResourceKind>>("kind"),
         field<&CloudRef::resource_id, kinds::Text>("resource_id"),
         field<&CloudRef::name, kinds::Text>("name", {.defaulted = true})});
    return spec;
}

const RecordSpec<LocalSource>& LocalSource::spec() {
    // This is the body of the `local` variant of `OutingSource`, not a record that stands by
    // itself, hence the lower-case name and `variant_of`. Both have to agree with the variant list
    // in `OutingSource::spec`.
    static const auto spec = declare_record<LocalSource>(
        {.name = "local",
         .identity = "kelvanor_application::workspace::OutingSource::local",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "OutingSource"},
        {field<&LocalSource::path, kinds::PathText>(
            "path", {.description = "the telemetry file on disk"})});
    return spec;
}

const ExternalEnumSpec<OutingSource::Alternatives>& OutingSource::spec() {
    // The variant's name is the single key around its body: `{"local": {"path": "run.csv"}}` fills
    // alternative 0 and `{"cloud": {...}}` alternative 1. The two entries differ because
    // `LocalSource` is declared as part of this enum, while `CloudRef` is a record of its own that
    // `WorkspaceTrack` uses too.
    static const auto spec = declare_external_enum<Alternatives>(
        {.name = "OutingSource",
         .identity = "kelvanor_application::workspace::OutingSource",
         .variants = {external_record<Alternatives, 0>("local"),
                      external_newtype<Alternatives, 1, Record<CloudRef>>("cloud")},
         .description = "where an outing was loaded from"});
    return spec;
}

const RecordSpec<Configuration>& Configuration::spec() {
    using channels::LabeledChannel;
    // The two maps share their key type: the entry for a channel in `source_units` gives the unit
    // of the source channel that `assignments` names under the same key. The time column has no
    // entry in them and keeps its unit in `time_unit`. Unlike its neighbours, this record does not
    // ask for unknown keys to be skipped.
    static const auto spec = declare_record<Configuration>(
        {.name = "Configuration",
         .identity = "kelvanor_application::workspace::Configuration",
         .description = "the channel configuration of a source"},
        {field<&Configuration::assignments,
               kinds::EnumKeyMap<LabeledChannel, channels::LabeledChannelAssignment>>(
             "assignments", {.description = "which source channel fills each standard channel"}),
         field<&Configuration::source_units,
               kinds::EnumKeyMap<LabeledChannel, units::ConcreteUnit>>(
             "source_units",
             {.description = "the unit of the source channel behind each standard channel"}),
         field<&Configuration::time_unit, kinds::Optional<units::TimeUnit>>(
             "time_unit", {.description = "the unit of the source's time column"}),
         field<&Configuration::requires_source_units, kinds::Bool>(
             "requires_source_units",
             {.description = "whether source units must be chosen before import"})});
    return spec;
}

const RecordSpec<ConfigurationChange>& ConfigurationChange::spec() {
    // `before` and `after` are whole configurations rather than differences, so either side can be
    // restored from the change alone. The source is named by its UUID and not by a position in a
    // list.
    static const auto spec = declare_record<ConfigurationChange>(
        {.name = "ConfigurationChange",
         .identity = "kelvanor_application::workspace::ConfigurationChange",
         .unknown_keys = UnknownKeys::skip},
        {field<&ConfigurationChange::source, kinds::UuidText>("source"),
         field<&ConfigurationChange::before, Record<Configuration>>("before"),
         field<&ConfigurationChange::after, Record<Configuration>>("after")});
    return spec;
}

// An outing has one main `source`, and files appended to it go in `extended_by` with the same
// kind, so an outing joined from three files has one source and two extensions. Their order is
// part of the data.
const RecordSpec<WorkspaceOuting>& WorkspaceOuting::spec() {
    // `channels` and `color_index` are left out when they hold nothing, so a missing key means
    // none. `enabled` and `expanded` may also be missing on reading but have no omit rule.
    static const auto spec = declare_record<WorkspaceOuting>(
        {.name = "WorkspaceOuting",
         .identity = "kelvanor_application::workspace::WorkspaceOuting",
         .unknown_keys = UnknownKeys::skip},
        {field<&WorkspaceOuting::source, OutingSourceKind>("source"),
         field<&WorkspaceOuting::enabled, kinds::Bool>("enabled", {.defaulted = true}),
         field<&WorkspaceOuting::expanded, kinds::Bool>("expanded", {.defaulted = true}),
         field<&WorkspaceOuting::channels, kinds::Optional<Record<Configuration>>>(
             "channels", {.omit = Omit::when_none}),
         field<&WorkspaceOuting::extended_by, kinds::List<OutingSourceKind>>(
             "extended_by", {.defaulted = true,
                             .omit = Omit::when_empty,
                             .description = "further sources appended to this outing, in order"}),
         field<&WorkspaceOuting::color_index, kinds::Optional<kinds::Usize>>(
             "color_index", {.omit = Omit::when_none})});
    return spec;
}

// The track itself is stored in `definition`, which is neither optional nor defaulted, so a
// workspace carries its track even if the file or cloud resource is gone. `path` and `cloud` are
// independent optionals, and nothing here stops both or neither from being set.
const RecordSpec<WorkspaceTrack>& WorkspaceTrack::spec() {
    // `edited` appears in the JSON just when it differs from its default, and a missing key reads
    // back as that default.
    static const auto spec = declare_record<WorkspaceTrack>(
        {.name = "WorkspaceTrack",
         .identity = "kelvanor_application::workspace::WorkspaceTrack",
         .unknown_keys = UnknownKeys::skip},
        {field<&WorkspaceTrack::path, kinds::Optional<kinds::PathText>>("path",
                                                                        {.omit = Omit::when_none}),
         field<&WorkspaceTrack::cloud, kinds::Optional<Record<CloudRef>>>(
             "cloud", {.omit = Omit::when_none}),
         field<&WorkspaceTrack::edited, kinds::Bool>(
             "edited", {.defaulted = true, .omit = Omit::when_default}),
         field<&WorkspaceTrack::definition, kinds::Shared<tracks::SavedTrack>>("definition")});
    return spec;
}

const RecordSpec<PersistedTrackSelection>& PersistedTrackSelection::spec() {
    // With each field defaulted, `{}` is a valid selection. There are no omit rules, so an empty
    // `path` or `definition` is not dropped on writing, unlike `path` in `WorkspaceTrack`.
    static const auto spec = declare_record<PersistedTrackSelection>(
        {.name = "PersistedTrackSelection",
         .identity = "kelvanor_application::workspace::PersistedTrackSelection",
         .unknown_keys = UnknownKeys::skip},
        {field<&PersistedTrackSelection::path, kinds::Optional<kinds::PathText>>(
             "path", {.defaulted = true}),
         field<&PersistedTrackSelection::definition, kinds::Optional<tracks::SavedTrack>>(
             "definition", {.defaulted = true}),
         field<&PersistedTrackSelection::origin, UnitEnum<TrackOrigin>>("origin",
                                                                        {.defaulted = true})});
    return spec;
}

const RecordSpec<RegularLap>& RegularLap::spec() {
    // The order of the fields counts, because a regular lap can also be read from a two-element
    // array: `[2, 5400.0]` gives index 2 and start 5400.0. Swapping or inserting fields would
    // change what such arrays mean.
    static const auto spec = declare_record<RegularLap>(
        {.name = "regular",
         .identity = "kelvanor_application::workspace::LapKey::regular",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "LapKey"},
        {field<&RegularLap::index, kinds::Usize>(
             "index", {.description = "the lap's position among its outing's laps, from 0"}),
         field<&RegularLap::start_file_index, kinds::F64>(
             "start_file_index", {.description = "where the lap starts in the outing's file"})});
    return spec;
}

const ExternalEnumSpec<LapKey::Alternatives>& LapKey::spec() {
    // A regular lap carries a body, as in `{"regular": {"index": 2, "start_file_index": 5400.0}}`,
    // while the optimal lap has none and is written as the plain text `"optimal"`.
    static const auto spec = declare_external_enum<Alternatives>(
        {.name = "LapKey",
         .identity = "kelvanor_application::workspace::LapKey",
         .variants = {external_record<Alternatives, 0>("regular", "a recorded lap"),
                      external_unit<Alternatives, 1>("optimal", "the outing's optimal lap")}});
    return spec;
}

const RecordSpec<LapRef>& LapRef::spec() {
    // `outing` decides which optimal lap is meant: `{"outing": 0, "lap": "optimal"}` is that of
    // one outing, and `{"lap": "optimal"}` is the best across them. Since none is left out on
    // writing, outing 0 and no outing must not be confused.
    static const auto spec = declare_record<LapRef>(
        {.name = "LapRef",
         .identity = "kelvanor_application::workspace::LapRef",
         .unknown_keys = UnknownKeys::skip},
        {field<&LapRef::outing, kinds::Optional<kinds::Usize>>(
             "outing", {.defaulted = true,
                        .omit = Omit::when_none,
                        .description = "the lap's outing; none: the optimal lap across all "
                                       "outings"}),
         field<&LapRef::lap, ExternalEnum<WrappedExternal<LapKey>>>("lap")});
    return spec;
}

namespace {

// The selected lap's own keys; the others are the reference's.
struct SelectedLapOwn {
    // Not defaulted in the table below, so the zero is just a placeholder until the key has been
    // read.
    std::uint64_t color_index = 0;
    // Both offsets may be missing from the JSON, and the lap then keeps these zeros.
    double time_offset = 0.0;
    double distance_offset = 0.0;
    static const RecordSpec<SelectedLapOwn>& spec() {
        // Skipping unknown keys is essential here: the same object also holds `outing` and `lap`,
        // which this table does not know. It carries the name of the full type, although it lists
        // three of its five keys.
        static const auto spec = declare_record<SelectedLapOwn>(
            {.name = "WorkspaceSelectedLap",
             .identity = "kelvanor_application::workspace::WorkspaceSelectedLap",
             .unknown_keys = UnknownKeys::skip},
            {field<&SelectedLapOwn::color_index, kinds::Usize>("color_index"),
             field<&SelectedLapOwn::time_offset, kinds::F64>(
                 "time_offset", {.defaulted = true, .description = "seconds"}),
             field<&SelectedLapOwn::distance_offset, kinds::F64>(
                 "distance_offset", {.defaulted = true, .description = "metres"})});
        return spec;
    }
};

}  // namespace

// Reads one flat object twice, first for the lap's own keys and then for the reference's. This
// works because each of the two tables skips the keys of the other.
ReadResult SelectedLapKind::read(Json& value, Value& out, const ReadContext&) {
    // An array could not be divided between two records by key, so anything but an object is
    // refused before either table is applied.
    if (!value.is_object()) {
        return std::unexpected(invalid_type_text(value, "struct WorkspaceSelectedLap"));
    }
    SelectedLapOwn own;
    // Own keys come first, which settles the error reported when both parts are incomplete: `{}`
    // fails over `color_index`, not over `lap`.
    if (auto read = read_declared(FieldSource{value}, SelectedLapOwn::spec(), own, {}); !read) {
        return read;
    }
    // The reference's keys were set aside with every other key and are read from their held
    // values, which also take the optimal lap as `{"optimal": {}}` and a regular lap as its
    // two-element array.
    LapRef lap;
    if (auto read =
            read_declared(FieldSource{value}, LapRef::spec(), lap, ReadContext{.buffered = true});
        !read) {
        return read;
    }
    // Assigned after both reads have succeeded, so a failure leaves `out` as it was. The values go
    // in by position, and swapping the two offsets would still compile because both are doubles.
    out = {std::move(lap), own.color_index, own.time_offset, own.distance_offset};
    return {};
}

// The reverse of `read`: the reference creates the object and the own fields are added to it. The
// optimal lap of outing 1 with colour 3 becomes `{"outing": 1, "lap": "optimal", "color_index": 3,
// "time_offset": 0.0, "distance_offset": 0.0}`.
Json SelectedLapKind::write(const Value& value) {
    Json out = Record<LapRef>::write(value.lap);
    // The temporary is filled by position as well, so its order has to match the members of
    // `SelectedLapOwn`.
    write_declared_fields(
        SelectedLapOwn::spec(),
        SelectedLapOwn{value.color_index, value.time_offset, value.distance_offset}, out);
    return out;
}

// Merges the schemas of both tables by hand, so that it describes the same flat object that `read`
// accepts and `write` produces.
SchemaType SelectedLapKind::schema_type() {
    return {"WorkspaceSelectedLap", "kelvanor_application::workspace::WorkspaceSelectedLap", false,
            [](SchemaGenerator& generator) {
                Json schema = declared_record_schema(LapRef::spec(), generator, false);
                const Json own = declared_record_schema(SelectedLapOwn::spec(), generator, false);
                // Assigning by key would replace a property of the same name. The tables share no
                // names, so two properties from the reference and three own ones make five; a new
                // field in either must keep the names distinct.
                for (const auto& [key, property] : own["properties"].items()) {
                    schema["properties"][key] = property;
                }
                // Appended rather than assigned, so that `lap` from the reference stays required
                // next to `color_index`.
                for (const auto& key : own["required"]) {
                    schema["required"].push_back(key);
                }
                return schema;
            }};
}

const RecordSpec<WorkspaceLaps>& WorkspaceLaps::spec() {
    // Selected laps carry a colour and offsets, while `reference` and `highlighted` are plain lap
    // references without them. Empty members are left out, so a workspace with no laps chosen is
    // written as `{}` and reads back the same.
    static const auto spec = declare_record<WorkspaceLaps>(
        {.name = "WorkspaceLaps",
         .identity = "kelvanor_application::workspace::WorkspaceLaps",
         .unknown_keys = UnknownKeys::skip},
        {field<&WorkspaceLaps::selected, kinds::List<SelectedLapKind>>(
             "selected", {.defaulted = true, .omit = Omit::when_empty}),
         field<&WorkspaceLaps::reference, kinds::Optional<Record<LapRef>>>(
             "reference", {.defaulted = true, .omit = Omit::when_none}),
         field<&WorkspaceLaps::highlighted, kinds::Optional<Record<LapRef>>>(
             "highlighted", {.defaulted = true, .omit = Omit::when_none})});
    return spec;
}

const RecordSpec<LoadFile>& LoadFile::spec() {
    // The revisions of workspace, track and file state what the caller had seen when it prepared
    // the command: one prepared at workspace revision 12 sends 12, even if the workspace has since
    // moved on. They are not defaulted, so a caller cannot leave them out unnoticed, whereas
    // `mappings` and the two `allow_` flags may be absent.
    static const auto spec = declare_record<LoadFile>(
        {.name = "LoadFile",
         .identity = "kelvanor_application::workspace::LoadFile",
         .description = "load a telemetry file into the workspace"},
        {field<&LoadFile::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision the command was prepared against"}),
         field<&LoadFile::expected_track_revision, kinds::U64>(
             "expected_track_revision",
             {.description = "the track revision from the track inspection, also when no track "
                             "is selected"}),
         field<&LoadFile::path, kinds::Text>("path", {.description = "the file to load"}),
         field<&LoadFile::file_revision, kinds::Text>(
             "file_revision", {.description = "the revision of the inspected file content"}),
         field<&LoadFile::download_id, kinds::Optional<kinds::UuidText>>(
             "download_id",
             {.description = "the receipt of a download completed since the program started, "
                             "which keeps its verified origin; null for an ordinary local file"}),
         field<&LoadFile::mappings, kinds::List<Record<channels::Mapping>>>(
             "mappings",
             {.defaulted = true, .description = "the channel mappings chosen for the import"}),
         field<&LoadFile::time_source_unit, kinds::Optional<units::TimeUnit>>(
             "time_source_unit",
             {.description = "the unit of the file's time column, when it must be given"}),
         field<&LoadFile::allow_distant_track, kinds::Bool>(
             "allow_distant_track",
             {.defaulted = true,
              .description = "keep the selected track even when it lies far from the file's "
                             "positions"}),
         field<&LoadFile::allow_without_track, kinds::Bool>(
             "allow_without_track",
             {.defaulted = true, .description = "load even when no track is selected"})});
    return spec;
}

const RecordSpec<LapChoice>& LapChoice::spec() {
    // Names source and lap by UUID, where the saved `LapRef` uses numbers, so the two forms cannot
    // be exchanged without a lookup. A missing `source` plays the part that a missing `outing`
    // plays there.
    static const auto spec = declare_record<LapChoice>(
        {.name = "LapChoice", .identity = "kelvanor_application::selection::LapChoice"},
        {field<&LapChoice::source, kinds::Optional<kinds::UuidText>>(
             "source", {.description = "Omit only for the global optimal lap."}),
         field<&LapChoice::id, kinds::UuidText>("id"),
         field<&LapChoice::kind, UnitEnum<LapKind>>("kind", {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::workspace_document
