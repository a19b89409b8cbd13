#pragma once

// A ZIP archive of stored entries in memory, through libzip.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::analysis {

using ZipEntries = std::vector<std::pair<std::string, std::span<const std::uint8_t>>>;

// The archive's bytes: the entries in order, each stored without compression,
// dated 1980-01-01 00:00:00 and given Unix mode 0100644. A failure is
// libzip's text.
std::expected<std::vector<std::uint8_t>, std::string> pack_stored_zip(const ZipEntries& entries);

}  // namespace kelvanor::analysis
