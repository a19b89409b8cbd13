#pragma once

// The arguments of the operations on the track and a source's channel
// configuration, and the patch a prepared import stores. Every record refuses
// keys it does not declare. The read of a published area is `state::AreaInspect`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/state/older_state_reads.hpp"
#include "kelvanor-application/records/tracks/track_records.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

namespace kelvanor::application::records::settings_commands {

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

}  // namespace kelvanor::application::records::settings_commands
