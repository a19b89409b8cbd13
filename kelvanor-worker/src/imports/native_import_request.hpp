/*
 * Holds the two argument records of a native import and the functions that decode them from JSON,
 * with each record's spec() tying its members to the JSON fields.
 */
#pragma once

// The arguments of "__prepare_native_import": the sources already prepared
// beside the import ("existing", taken out first) and the file with the
// user's choices (`PrepareFile`).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::worker::native_import {

using application::Json;
using application::Uuid;

struct Existing {
    // Kept as raw JSON and handed on unchanged to the resolving of prepared sources.
    Json boundary{};
    std::vector<Uuid> laps{};
    static const application::RecordSpec<Existing>& spec();
};

struct PrepareFile {
    std::string path{};
    std::string file_revision{};
    std::vector<application::records::channels::Mapping> mappings{};
    std::optional<telemetry::TimeUnit> time_source_unit{};
    Uuid source{};
    std::string output{};
    // An empty optional means that no track was chosen. The track itself is const, so the
    // preparation can share it but not alter it.
    std::optional<std::shared_ptr<const telemetry::Track>> track{};
    // Both flags start out as false, so the exceptions they allow have to be asked for explicitly.
    bool allow_distant_track = false;
    bool allow_without_track = false;
    static const application::RecordSpec<PrepareFile>& spec();
};

std::expected<std::vector<Existing>, application::ApplicationError> read_existing(Json value);
std::expected<PrepareFile, application::ApplicationError> read_prepare_file(Json value);

}  // namespace kelvanor::worker::native_import
