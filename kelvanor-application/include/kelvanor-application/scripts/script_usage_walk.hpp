#pragma once

// The walk that builds the script usage index of the open workspace: every
// library script that a page's saved configuration uses (in a plot, a widget
// or a detector, and the scripts bound as their inputs) is one usage, in page
// order and then in the order the configuration lists them.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/scripts/script_usages.hpp"

namespace kelvanor::application {

// `workspace`: the published workspace record, {revision, pages: [{id, name,
// configuration}]}, each configuration a saved page. A script names its
// library file in "file_name"; one under the page's detectors reports a
// missing script when the file goes, the others keep their embedded source.
// A use is disabled when it, or an object holding it, has "enabled" false.
ScriptUsageIndex walk_script_usages(const Json& workspace);

}  // namespace kelvanor::application
