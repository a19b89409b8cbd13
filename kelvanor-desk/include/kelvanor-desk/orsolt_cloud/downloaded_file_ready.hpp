#pragma once
// What the cloud browser tells its subscribers when a resource it imported can be opened: the
// local file and what kind of resource it holds.

#include "telemetry-lib/cloud/managed_download.hpp"

#include <filesystem>

namespace kelvanor::desk {

struct DownloadedFileReady {
    std::filesystem::path path;
    telemetry::ManagedResourceKind kind = telemetry::ManagedResourceKind::Outing;
};

}  // namespace kelvanor::desk
