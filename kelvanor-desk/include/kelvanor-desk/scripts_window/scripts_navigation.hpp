#pragma once
// What the assistant side sees of the Scripts window: a small record of the open window (its tab,
// search, listing, selection and the editor's flags), numbered on the UI thread the moment it
// changes. The counter is shared with the service side, so a read made between a change and its
// publication knows that a newer record is on its way; the publication only writes the record
// last numbered.

#include <cstdint>

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct ScriptsNavigation {
    // The record as last numbered; the empty record under revision 0 until the window shows.
    application::records::script_navigation::View published{};
    // The newest revision, read by the service side's inspect.
    application::SharedLatestRevision latest_revision;
    // The library browser's listing generation at the last numbered record: an invalidation of
    // the listing counts as a change even when every field of the record comes out the same.
    std::uint64_t root_generation = 0;
};

// Installs the empty record (revision 0) beside the shared counter (one of its own when none is
// given).
void install_scripts_navigation(kui::App& app, application::SharedLatestRevision latest);
// The record of the window as it is now, under the current latest revision; nothing changes.
application::records::script_navigation::View capture_scripts_navigation(const kui::App& app);
// Captures the window again; when the record or the listing generation differs from the last
// numbered one, numbers it with the next revision at once and asks for its publication. Nothing
// before the navigation is installed.
void refresh_scripts_navigation(kui::App& app);

}  // namespace kelvanor::desk
