#pragma once

// The lists that device catalog replies carry, built from the outing records
// a device returned: a page of its outing catalog, and its outings with their
// download links. Both keep the device's order and stop at the first failure.
// The converters belong to the device catalog and are handed in.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/devices/device_catalog_records.hpp"

namespace kelvanor::worker::devices {

// A record's catalog entry, nothing for a record it passes over, or a failure.
using CatalogEntry =
    std::function<std::expected<std::optional<application::Json>, application::ApplicationError>(
        const Recording&)>;
// A record's download link text, nothing without a link, or a failure.
using DownloadLink =
    std::function<std::expected<std::optional<std::string>, application::ApplicationError>(
        const Recording&)>;

// After `offset` records, the entries of at most `limit` visited records
// (a record that gives no entry still counts as visited).
std::expected<std::vector<application::Json>, application::ApplicationError>
collect_device_catalog_page(const std::vector<Recording>& records, std::uint64_t offset,
                            std::uint64_t limit, const CatalogEntry& entry);

// Every record as its JSON object with its `download_link` (null without one).
std::expected<std::vector<application::Json>, application::ApplicationError>
collect_device_outings_with_links(const std::vector<Recording>& records, const DownloadLink& link);

}  // namespace kelvanor::worker::devices
