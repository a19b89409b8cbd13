#pragma once

// Math channels selected by telemetry queries as {"system":"math","name":...}:
// each is checked against the outing and the script library and written into
// the queries of its outing as a ready-to-run channel request (name, path,
// source, modules, overrides) that the worker computes.

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "telemetry_job.hpp"

namespace kelvanor::application {

inline constexpr std::size_t math_definition_limit = 8;
inline constexpr std::size_t math_channels_per_outing = 8;
inline constexpr std::size_t math_source_limit = 131'072;
inline constexpr std::size_t inspect_math_list_limit = 256;

// A loadable math script of the published script library.
struct LibraryMathScript {
    std::string path;
    std::string name;             // the `name` of its metadata
    const Json* entry = nullptr;  // the whole published element
};

// The math scripts of a published library listing, in listing order (kind "math", no load
// error, a path and a name); none while the listing is not published.
std::optional<std::vector<LibraryMathScript>> library_math_scripts(const Json& scripts_area);

// Where a selected math name's values come from.
struct ReadAsRecorded {};
struct FromDefinition {
    std::size_t index;  // in the request's `math` array
};
struct FromLibrary {
    std::string path;
};
using MathOrigin = std::variant<ReadAsRecorded, FromDefinition, FromLibrary>;

// A selected name resolved against the request's definitions, then the library (by path,
// script name, or "{name} ({path})"), then the outing's recorded math channels. Refused: a
// name both recorded and defined, several scripts of one name, a name nothing holds, and any
// unrecorded name while the library is not published.
std::expected<MathOrigin, ApplicationError> resolve_selected_math_channel(
    const Json& definitions, const std::optional<std::vector<LibraryMathScript>>& library,
    const std::set<std::string>& recorded, const std::string& name);

// One query being built and the snapshot of its outing.
struct MathQuery {
    Json* request = nullptr;
    SnapshotHandle snapshot;
};

// The request's definitions: at most 8, names of 1–256 bytes once trimmed and
// unique, at most 64 arguments, none binding another math channel.
std::expected<void, ApplicationError> validate_math_definitions(const Json& definitions);

// The library's math channels as a catalog lists them (the first 256 of a
// published listing), each saying whether the outing records that name.
Json math_catalog_entries(const Json& scripts_area, const std::set<std::string>& recorded);

// Completes the queries in place: "math_channels" on inspect queries while the
// library listing is published, and a "math" array on every query of an
// outing whose queries select math channels.
Task<std::expected<void, ApplicationError>> resolve_math_channels(TelemetryJobContext& context,
                                                                  const Json& definitions,
                                                                  std::vector<MathQuery> queries);

}  // namespace kelvanor::application
