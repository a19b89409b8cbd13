#pragma once

// The recordings of a device outing as its catalog reply carries them, each
// with its download link, in the device's order; the first failure stops it.
// The link builder belongs to the device catalog and is handed in.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/devices/device_catalog_records.hpp"

namespace kelvanor::worker::devices {

// A record's download link text, nothing without a link, or a failure.
using DownloadLink =
    std::function<std::expected<std::optional<std::string>, application::ApplicationError>(
        const Recording&)>;

// Every record as its JSON object with its `download_link` (null without one).
std::expected<std::vector<application::Json>, application::ApplicationError>
collect_device_outings_with_links(const std::vector<Recording>& records, const DownloadLink& link);

}  // namespace kelvanor::worker::devices
