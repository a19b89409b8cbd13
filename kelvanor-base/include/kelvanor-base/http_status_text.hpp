#pragma once
// The standard reason phrases of the HTTP statuses, shared by every client that names a status in
// its error texts, so that one status reads alike wherever the program shows it.

#include <string>

namespace kelvanor::base {

// "{status} {reason phrase}", or "{status} <unknown status code>" for a status without one.
std::string http_status_text(long status);

}  // namespace kelvanor::base
