#pragma once

#include <filesystem>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker {

struct ExportLease {
    std::filesystem::path destination;  // canonical directory and file name
    std::filesystem::path temporary;
};

// Checks, creating nothing, that an export lease names an absolute, free
// destination in an existing directory and a staging name
// ".kelvanor-export-{uuid}.partial" in that same directory.
std::expected<ExportLease, application::ApplicationError> check_export_lease(
    const std::filesystem::path& destination, const std::filesystem::path& temporary);

}  // namespace kelvanor::worker
