#pragma once

// The arguments of "__prepare_track_change" as the desktop program writes
// them, read before any work is done.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::mcp::worker::track_change {

using application::Json;
using application::Uuid;

struct FileSelection {
    std::string path{};
    std::string file_revision{};
    static const application::RecordSpec<FileSelection>& spec();
};

struct DefinitionSelection {
    Json track{};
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

struct Request {
    Selection selection{};
    Json sources{};
    std::string output{};
    bool allow_distant_track = false;
    bool allow_without_track = false;
    std::optional<Json> configuration{};
    static const application::RecordSpec<Request>& spec();
};

std::expected<Request, application::ApplicationError> read_request(const Json& arguments);

// The `sources` value as a list of inputs; a value that is no array is
// refused as an invalid type.
std::expected<std::vector<Input>, application::ApplicationError> read_inputs(const Json& sources);

}  // namespace kelvanor::mcp::worker::track_change
