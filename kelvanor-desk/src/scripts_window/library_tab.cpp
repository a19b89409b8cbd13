/*
 * Decides whether a library tab lists a script.
 */
#include "kelvanor-desk/scripts_window/library_tab.hpp"

namespace kelvanor::desk {

bool script_on_tab(const LibraryScript& script, LibraryTab tab) {
    // Modules are settled here by their flag, whatever their kind: a module matches the Modules
    // tab alone, and the switch sees only other scripts on other tabs.
    if (script.module || tab == LibraryTab::Modules)
        return script.module && tab == LibraryTab::Modules;
    switch (tab) {
        case LibraryTab::MathChannels:
            return script.kind == ScriptKind::Math;
        case LibraryTab::EventScripts:
            return script.kind == ScriptKind::Events;
        case LibraryTab::Aggregations:
            return script.kind == ScriptKind::Aggregation;
        case LibraryTab::Modules:
            break;
    }
    return false;
}

}  // namespace kelvanor::desk
