#pragma once
// A script of the user's library bound for use on a page: as a trace's math channel, as an event
// detector or as a widget's aggregation. The assistant names the script by its library path and
// the source revision it read; the binding holds only while the library still has that very
// source, a clean declaration of the wanted kind, and every input the script needs.
//
// A binding without a revision takes the library's current source. The checks run in this order and
// the first failure is returned:
//   no published library: invalid_arguments "The script library has not been published. Reload
//     it and retry."; the path names no script: not_found "Script '<path>' is not in the
//     library."; another source: conflict "The script source changed. Read and validate it
//     before retrying."; a diagnostic: "This script has library diagnostics. Fix and validate it
//     before using it."; no declaration: "This script has no validated metadata."; another kind
//     or a module: "The script kind does not match this channel or detector." ("The script kind
//     does not match: aggregations use kind = \"aggregation\" scripts." for an aggregation);
//     then each explicit argument ("Unknown script input '<name>'.", "This input requires a
//     channel binding.", "Input '<name>' requires a number.", "Input '<name>' is outside its
//     declared numeric range.") and each declared input ("Required script input '<name>' has no
//     binding or default.").

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::structural {

namespace ts = telemetry::scripting;
using application::ApplicationError;
using ScriptArguments =
    std::map<std::string, application::records::script_settings::ArgumentChoice, std::less<>>;

struct LibraryBinding {
    std::shared_ptr<const LibraryScript> script;
    ts::ScriptArgs arguments;
};

std::expected<LibraryBinding, ApplicationError> bind_library_script(
    std::string_view path, std::optional<std::string_view> revision,
    const ScriptArguments& arguments, ts::ScriptKind kind, const LibraryScripts& library);

// The bound script as a definition with its explicit arguments: the channel of a math script,
// the script of a detector.
ts::ScriptedMathChannel bound_definition(const LibraryBinding& binding);

// A detector of the bound event script: a fresh identity, the script's path, its explicit
// arguments and the validated script as its embedded copy; enabled.
std::expected<application::records::script_settings::SavedDetector, ApplicationError>
bind_detector_script(const application::records::script_settings::EventScript& script,
                     const LibraryScripts& library);

// The published library of a snapshot's "scripts" area; null when it is not published.
LibraryScripts published_script_library(const application::PublishedSnapshot& snapshot);

}  // namespace kelvanor::desk::structural
