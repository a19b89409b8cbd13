#pragma once

// The records that describe a saved workspace's loaded data: where each
// outing came from and how its channels are configured, the track in use,
// the selected, reference and highlighted laps, and the arguments by which a
// file is loaded and a lap is chosen. Unknown keys are skipped, but by
// `Configuration`, `LoadFile` and `LapChoice`, which refuse them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/tracks/track_records.hpp"

namespace kelvanor::application::records::workspace_document {

namespace tl = ::kelvanor::telemetry;

enum class ManagedResourceKind { trackDefinition, lap, outing };
const UnitEnumSpec& unit_enum_spec(ManagedResourceKind);

// A resource of the cloud service.
struct CloudRef {
    std::string environment{};
    std::string team_id{};
    ManagedResourceKind kind = ManagedResourceKind::trackDefinition;
    std::string resource_id{};
    std::string name{};
    static const RecordSpec<CloudRef>& spec();
    friend bool operator==(const CloudRef&, const CloudRef&) = default;
};

struct LocalSource {
    std::string path{};
    static const RecordSpec<LocalSource>& spec();
    friend bool operator==(const LocalSource&, const LocalSource&) = default;
};

// Where an outing was loaded from: {"local":{"path":...}} or {"cloud":<CloudRef>}.
struct OutingSource {
    using Alternatives = std::variant<LocalSource, CloudRef>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec();
    friend bool operator==(const OutingSource&, const OutingSource&) = default;
};
using OutingSourceKind = ExternalEnum<WrappedExternal<OutingSource>>;

// A source's channel configuration: which source channel fills each standard
// channel, in which unit, and the unit of its time column.
struct Configuration {
    std::map<tl::LabeledChannel, tl::LabeledChannelAssignment> assignments{};
    std::map<tl::LabeledChannel, tl::ConcreteUnit> source_units{};
    std::optional<tl::TimeUnit> time_unit{};
    bool requires_source_units = false;
    static const RecordSpec<Configuration>& spec();
};

struct ConfigurationChange {
    Uuid source{};
    Configuration before{};
    Configuration after{};
    static const RecordSpec<ConfigurationChange>& spec();
};

struct WorkspaceOuting {
    OutingSource source{};
    bool enabled = true;
    bool expanded = true;
    std::optional<Configuration> channels{};
    std::vector<OutingSource> extended_by{};
    std::optional<std::uint64_t> color_index{};
    static const RecordSpec<WorkspaceOuting>& spec();
};

struct WorkspaceTrack {
    std::optional<std::string> path{};
    std::optional<CloudRef> cloud{};
    bool edited = false;
    // Up to thousands of points, held once by every capture and restore that copies the record.
    std::shared_ptr<const tracks::TrackDefinition> definition =
        std::make_shared<const tracks::TrackDefinition>();
    static const RecordSpec<WorkspaceTrack>& spec();
};

enum class TrackOrigin { local, orsoltCloud };
const UnitEnumSpec& unit_enum_spec(TrackOrigin);

// The track chosen outside any workspace (read only, under `track_selection`).
struct PersistedTrackSelection {
    std::optional<std::string> path{};
    std::optional<tracks::TrackDefinition> definition{};
    TrackOrigin origin = TrackOrigin::local;
    static const RecordSpec<PersistedTrackSelection>& spec();
};

struct RegularLap {
    std::uint64_t index = 0;        // the lap's position among its outing's laps
    double start_file_index = 0.0;  // where it starts in the outing's file
    static const RecordSpec<RegularLap>& spec();
    friend bool operator==(const RegularLap&, const RegularLap&) = default;
};

// Which lap of an outing: {"regular":{...}} or "optimal".
struct LapKey {
    using Alternatives = std::variant<RegularLap, NoData>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec();
    friend bool operator==(const LapKey&, const LapKey&) = default;
};

// One lap of a workspace; without an outing, the optimal lap across all outings.
struct LapRef {
    std::optional<std::uint64_t> outing{};
    LapKey lap{};
    static const RecordSpec<LapRef>& spec();
    friend bool operator==(const LapRef&, const LapRef&) = default;
};

// A selected lap: its reference's keys stand beside its own.
struct WorkspaceSelectedLap {
    LapRef lap{};
    std::uint64_t color_index = 0;
    double time_offset = 0.0;
    double distance_offset = 0.0;
};

struct SelectedLapKind {
    using Value = WorkspaceSelectedLap;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

struct WorkspaceLaps {
    std::vector<WorkspaceSelectedLap> selected{};
    std::optional<LapRef> reference{};
    std::optional<LapRef> highlighted{};
    static const RecordSpec<WorkspaceLaps>& spec();
};

// The arguments of loading a telemetry file into the workspace.
struct LoadFile {
    std::uint64_t expected_revision = 0;
    std::uint64_t expected_track_revision = 0;
    std::string path{};
    std::string file_revision{};
    std::optional<Uuid> download_id{};
    std::vector<channels::Mapping> mappings{};
    std::optional<tl::TimeUnit> time_source_unit{};
    bool allow_distant_track = false;
    bool allow_without_track = false;
    static const RecordSpec<LoadFile>& spec();
};

enum class LapKind { recorded_or_live_lap, optimal_lap };
const UnitEnumSpec& unit_enum_spec(LapKind);

// One lap named by a lap-selection operation.
struct LapChoice {
    std::optional<Uuid> source{};
    Uuid id{};
    LapKind kind = LapKind::recorded_or_live_lap;
    static const RecordSpec<LapChoice>& spec();
};

}  // namespace kelvanor::application::records::workspace_document
