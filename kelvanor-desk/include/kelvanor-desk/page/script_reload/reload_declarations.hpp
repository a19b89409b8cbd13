#pragma once
// The script declarations the reload lane needs, read away from the UI thread. A trace's rebuild
// on the UI thread takes each declaration from the process-wide cache or from those the lane read
// earlier, and notes every script found in neither; the lane thread then reads the noted ones
// and the trace is asked again. A script that does not declare is read as none, so it is not
// asked for twice.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvanor-desk-model/traces/reload/trace_record_rebase.hpp"
#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

// A script's source with its modules, and its declaration once read (none: it does not declare).
struct ReloadDeclaration {
    std::uint64_t key = 0;  // the declaration cache key of the source with its modules
    std::shared_ptr<const std::string> source;
    script_modules::ScriptModules modules;
    telemetry::scripting::SharedScriptMeta declaration;
};
using ReloadDeclarationList = std::vector<ReloadDeclaration>;

struct ReloadDeclarations {
    // Read on the lane thread; kept until a trace is asked without a miss.
    ReloadDeclarationList read;
    // Noted by the rebuild under way: scripts whose declaration it could not have.
    ReloadDeclarationList missing;

    // For one rebuild on the UI thread: the cache, then `read`; a script in neither is noted in
    // `missing` and has no declaration for now. Holds this state by reference.
    traces::DeclarationLookup lookup();
};

// The lane thread's work: each missing script's declaration read (parsing its source).
ReloadDeclarationList read_reload_declarations(ReloadDeclarationList missing);

}  // namespace kelvanor::desk
