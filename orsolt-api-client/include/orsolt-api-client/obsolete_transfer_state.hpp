#pragma once

// The start-up clean-up of what earlier versions left of their cloud uploads:
// their journal "cloud-transfers.json" in the program's data folder lists the
// temporary files each transfer made. Those files are removed, then the
// journal itself, so the clean-up runs once.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace orsolt::api {

inline constexpr char obsolete_transfer_journal_name[] = "cloud-transfers.json";

// The number of leftover files removed (0 when there is no journal), or the
// line for the log: "could not read the obsolete cloud transfer journal:
// {error}" or "could not parse the obsolete cloud transfer journal: {error}".
// A journal that does not read is left in place and nothing is removed. Only
// regular files and links are removed (a link itself, never its target): a
// listed folder, or a path that no longer exists, is passed over.
std::expected<std::size_t, std::string> clean_obsolete_transfer_state(
    const std::filesystem::path& data_folder);

}  // namespace orsolt::api
