#pragma once
// Keeps the embedded script copies of a page's event detectors in step with the script library.
// A detector names its library script by file name and may carry a copy of it; where the
// library's current form of that script differs from the copy (or there is no copy yet), the
// detector takes the library's record. A detector whose file was renamed is found again by the
// source text of its copy and takes the new name. Every mismatch (a name the library lacks, a
// file without a declaration, a script of another kind) leaves the detector as it is.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

using LibraryEntries = std::vector<std::shared_ptr<const LibraryScript>>;

// The library entry's current script record, named by its file name and carrying its modules;
// none when the entry has no declaration or declares another kind than an event script.
std::optional<telemetry::scripting::ScriptedMathChannel> script_record_from_library_entry(
    const LibraryScript& entry);

// A new configuration when at least one detector took the library's record, with the same
// marker settings; none when no detector changed (the page's handle then stays the same, so its
// events state sees no change). The given configuration is never modified.
std::optional<application::records::workspace_document::PageEventConfig> refresh_detector_scripts(
    const application::records::workspace_document::PageEventConfig& configuration,
    const LibraryEntries& library);

// The same against the library the app's script registry holds now (none without a registry).
std::optional<application::records::workspace_document::PageEventConfig> refresh_detector_scripts(
    const application::records::workspace_document::PageEventConfig& configuration,
    const kui::App& app);

// The same for a saved page record (its "events"): the record with its detectors refreshed, none
// when no detector changed or the record's events do not read.
std::optional<application::Json> refresh_detector_scripts_in_record(
    const application::Json& page_record, const kui::App& app);

}  // namespace kelvanor::desk
