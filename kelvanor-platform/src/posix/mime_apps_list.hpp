#pragma once
// Our lines in a mimeapps.list: the default program of the types we claim, and the foreign
// types we only offer to open. Every other line of the file is kept as it was written.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::platform {

struct OurMimeApps {
    // Type and the entry that is to be its default. A default we set before (an entry whose
    // name begins with "kelvanor"), or none, is taken over; another program's stays.
    std::vector<std::pair<std::string, std::string>> claimed;
    // Types the entry is added for without becoming their default; a default of ours found
    // on one of them is removed.
    std::vector<std::string> offered;
    std::string offering_entry;
};

std::string mime_apps_with_ours(std::string_view existing, const OurMimeApps& ours);

// Removes these entries wherever they are named, and lines left naming nothing; none when the
// file then holds nothing but group headers and blank lines.
std::optional<std::string> mime_apps_without(std::string_view existing,
                                             const std::vector<std::string>& entries);

}  // namespace kelvanor::platform
