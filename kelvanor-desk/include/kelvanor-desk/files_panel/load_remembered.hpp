#pragma once
// Loading a file again as the user configured it before (a workspace restored at start-up): a
// file whose source records no units takes the remembered channel choices instead of opening
// Configure Channels, so its Throttle, Brake and the rest are drawn as they were. A file whose
// remembered choices leave a required channel out is loaded as it reads.

#include <filesystem>
#include <functional>

#include "kelvanor-desk/files_panel/load_file.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::desk {

// Receives a file that must have its channels configured before it is added (its source records
// no units) when nothing saved binds it: the Configure Channels dialog is offered for it. The
// offer owns the load's `done` from then on and calls it once with the outing added or why none
// was, so that whoever waits for the file (a workspace restore) goes on.
using OfferChannelConfiguration = std::function<void(
    telemetry::FileHandle file, std::filesystem::path path, LoadFileDone done, kui::App& app)>;

// Without `offer`, such a file takes the remembered choices (or loads as it reads); with one, it
// goes to `offer` with `done`.
void load_telemetry_file_as_remembered(kui::App& app, std::filesystem::path path,
                                       LoadFileDone done = {},
                                       OfferChannelConfiguration offer = {});

// Loading a file with the channel configuration a workspace saved for it; a configuration that no
// longer fits the file gives way to `offer`, else to the remembered choices.
void load_telemetry_file_with_configuration(kui::App& app, std::filesystem::path path,
                                            telemetry::Configuration configuration,
                                            LoadFileDone done = {},
                                            OfferChannelConfiguration offer = {});

}  // namespace kelvanor::desk
