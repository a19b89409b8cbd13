#pragma once

// The arguments of "__prepare_track_change" as the desktop program writes
// them, read before any work is done.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::worker::track_change {

using application::Json;
using application::Uuid;

struct FileSelection {
    std::string path{};
    std::string file_revision{};
    static const application::RecordSpec<FileSelection>& spec();
};

struct DefinitionSelection {
    std::shared_ptr<const telemetry::Track> track{};
    static const application::RecordSpec<DefinitionSelection>& spec();
};

// The new track: a track file, a definition carried inline, or none.
struct Selection {
    using Alternatives = std::variant<FileSelection, DefinitionSelection, application::NoData>;
    Alternatives value;
    static const application::TaggedEnumSpec<Alternatives>& spec();
};

// One recorded source whose laps are timed again: its prepared boundary, the
// identities of the laps the desktop program has published for it, and
// whether it takes part in the optimal lap across the sources.
struct Input {
    Json boundary{};
    std::vector<Uuid> laps{};
    bool enabled = true;
    static const application::RecordSpec<Input>& spec();
};

// New channel choices merged over a source's current configuration.
struct Patch {
    std::vector<application::records::channels::Mapping> mappings{};
    std::optional<telemetry::TimeUnit> time_source_unit{};
    static const application::RecordSpec<Patch>& spec();
};

// A channel configuration change of one of the sources, made in the same
// step: a patch or a configuration to return to, checked against the revision
// the desktop program saw, written to an archive of its own.
struct SourceEdit {
    Uuid source{};
    std::string expected_configuration_revision{};
    std::optional<Patch> patch{};
    std::optional<telemetry::Configuration> restore{};
    std::string output{};
    static const application::RecordSpec<SourceEdit>& spec();
};

struct Request {
    Selection selection{};
    Json sources{};
    std::string output{};
    bool allow_distant_track = false;
    bool allow_without_track = false;
    std::optional<SourceEdit> configuration{};
    static const application::RecordSpec<Request>& spec();
};

std::expected<Request, application::ApplicationError> read_request(Json arguments);

// The `sources` value as a list of inputs; a value that is no array is
// refused as an invalid type.
std::expected<std::vector<Input>, application::ApplicationError> read_inputs(Json sources);

}  // namespace kelvanor::worker::track_change
