#pragma once
// The summary form of a page configuration: every script embedded in the page (math channels,
// event detectors, aggregation scripts, at any depth) gives up its source and its modules'
// sources for their SHA-256 revisions, and each distinct script is listed once with its uses,
// where they are, and its status against the published script library. The summary is small
// enough to inspect and says which scripts of a page are stale; it cannot be loaded again.

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk::root {

// At most this many locations are listed per script; later uses are only counted.
inline constexpr std::size_t max_listed_script_locations = 32;

// Rewrites `configuration` in place into its summary form and answers the script list: an
// object with "scripts" (one entry per distinct script, ordered by file name, revision and
// module revisions), "scripts_not_current" and "library_available". `library` is null when
// the snapshot holds no published script library. Cannot fail.
application::Json summarize_page_configuration(application::Json& configuration,
                                               const LibraryScripts& library);

}  // namespace kelvanor::desk::root
