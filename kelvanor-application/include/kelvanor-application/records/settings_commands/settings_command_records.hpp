#pragma once

// The arguments of the operations on feature settings, global script
// settings, the lap selection, the cursor axis, the track and a source's
// channel configuration, window captures, widget data reads and published
// state reads, and the patch a prepared import stores. Every record refuses
// keys it does not declare. The read of a published area is `state::AreaInspect`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/state/older_state_reads.hpp"
#include "kelvanor-application/records/tracks/track_records.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

namespace kelvanor::application::records::settings_commands {

// Which object's settings are read: a plot axis, a trace, a widget or the workspace.
struct FeatureInspect {
    std::optional<Uuid> target{};
    static const RecordSpec<FeatureInspect>& spec();
};

struct FeatureConfigure {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    Json settings{};  // in the target kind's settings form
    static const RecordSpec<FeatureConfigure>& spec();
};

struct ImportScriptSettings {
    std::uint64_t expected_revision = 0;
    Json document{};
    bool replace = false;  // false adds and updates
    static const RecordSpec<ImportScriptSettings>& spec();
};

struct SetScriptSetting {
    std::uint64_t expected_revision = 0;
    std::string name{};
    double value = 0;
    std::optional<std::string> unit{};
    static const RecordSpec<SetScriptSetting>& spec();
};

struct RemoveScriptSetting {
    std::uint64_t expected_revision = 0;
    std::string name{};
    static const RecordSpec<RemoveScriptSetting>& spec();
};

struct SelectLaps {
    std::uint64_t expected_revision = 0;
    std::vector<workspace_document::LapChoice> laps{};
    std::optional<Uuid> reference{};
    static const RecordSpec<SelectLaps>& spec();
};

struct ChooseReference {
    std::uint64_t expected_revision = 0;
    Uuid lap{};
    static const RecordSpec<ChooseReference>& spec();
};

struct ChooseCursorAxis {
    std::uint64_t expected_revision = 0;
    cursor::Axis axis = cursor::Axis::time;
    static const RecordSpec<ChooseCursorAxis>& spec();
};

// What a track or configuration change does to the lap selection.
enum class Selection { preserve_exact, clear };
const UnitEnumSpec& unit_enum_spec(Selection);

struct ChooseTrack {
    std::uint64_t expected_revision = 0;
    std::uint64_t expected_workspace_revision = 0;
    tracks::Choice track{};
    Selection selection = Selection::preserve_exact;
    bool allow_distant_track = false;
    bool allow_without_track = false;
    static const RecordSpec<ChooseTrack>& spec();
};

struct ConfigureSource {
    std::uint64_t expected_revision = 0;
    std::uint64_t expected_track_revision = 0;
    Uuid source{};
    std::string expected_configuration_revision{};
    std::vector<channels::Mapping> mappings{};
    std::optional<::kelvanor::telemetry::TimeUnit> time_source_unit{};
    Selection selection = Selection::preserve_exact;
    bool allow_distant_track = false;
    static const RecordSpec<ConfigureSource>& spec();
};

// Stored with a prepared import or track preparation.
struct Patch {
    std::vector<channels::Mapping> mappings{};
    std::optional<::kelvanor::telemetry::TimeUnit> time_source_unit{};
    static const RecordSpec<Patch>& spec();
};

struct Capture {
    Uuid window{};
    std::optional<Uuid> target{};
    std::string destination{};
    std::optional<Uuid> expected_snapshot{};
    static const RecordSpec<Capture>& spec();
};

inline constexpr std::uint64_t max_widget_reads = 16;

struct ReadWidget {
    Uuid widget{};
    bool include_sectors = true;
    std::optional<std::uint64_t> max_rows{};  // none: the read's default of 500
    static const RecordSpec<ReadWidget>& spec();
};

struct ReadWidgets {
    std::vector<Uuid> widgets{};
    bool include_sectors = true;
    std::optional<std::uint64_t> max_rows{};  // per table
    static const RecordSpec<ReadWidgets>& spec();
};

// The read of one page's state.
struct PageInspect {
    Uuid page{};
    static const RecordSpec<PageInspect>& spec();
};

}  // namespace kelvanor::application::records::settings_commands
