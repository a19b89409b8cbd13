#pragma once

// Track definitions as records: a name, a start/finish point, an outline and
// sectors. The same definition has two forms: the saved one of workspaces
// (keys "finish_point", "points", "sectors", "name"; unknown keys skipped)
// and the one of the track command's arguments (keys "name", "finish_point",
// "points", "sectors"; unknown keys refused), with the command's choice of a
// track file, an inline definition or none. Readers check form only; the
// track model checks counts and coordinates when a definition is used.

#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::application::records::tracks {

namespace tl = ::kelvanor::telemetry;

struct TrackDefinition {
    std::string name{};
    tl::Point finish_point{};
    std::vector<tl::Point> points{};
    std::vector<tl::Sector> sectors{};
    friend bool operator==(const TrackDefinition&, const TrackDefinition&) = default;
};

// The saved forms, which skip unknown keys. A sector's name may be absent or
// null for none (older files always wrote a text).
const RecordSpec<tl::Point>& saved_point_spec();
const RecordSpec<tl::Sector>& saved_sector_spec();
const RecordSpec<TrackDefinition>& saved_track_spec();
using SavedPoint = RecordOf<tl::Point, &saved_point_spec>;
using SavedSector = RecordOf<tl::Sector, &saved_sector_spec>;
using SavedTrack = RecordOf<TrackDefinition, &saved_track_spec>;

// The track command's forms, which refuse unknown keys.
const RecordSpec<tl::Point>& command_point_spec();
const RecordSpec<tl::Sector>& command_sector_spec();
const RecordSpec<TrackDefinition>& command_definition_spec();
using CommandPoint = RecordOf<tl::Point, &command_point_spec>;
using CommandSector = RecordOf<tl::Sector, &command_sector_spec>;
using CommandDefinition = RecordOf<TrackDefinition, &command_definition_spec>;

struct FileChoice {
    std::string path{};
    std::string file_revision{};
    static const RecordSpec<FileChoice>& spec();
};

struct DefinitionChoice {
    TrackDefinition track{};
    static const RecordSpec<DefinitionChoice>& spec();
};

// The track command's choice, tagged by "kind": "file", "definition" or "none".
struct Choice {
    using Alternatives = std::variant<FileChoice, DefinitionChoice, NoData>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::tracks
