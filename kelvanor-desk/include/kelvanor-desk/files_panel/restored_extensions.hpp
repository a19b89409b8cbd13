#pragma once
// A restored outing is extended again by the files it was extended by when its workspace was
// saved. An extension that cannot be opened or does not fit is skipped with a warning, and the
// later ones are still tried on the file as it stands.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-desk/lap_data/loaded_outing.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct OpenedExtension {
    std::filesystem::path path;
    std::expected<telemetry::TelemetryFile, std::string> file;
};

struct ExtendedOuting {
    telemetry::FileHandle file;
    // The paths of the extensions that were applied, in order.
    std::vector<std::filesystem::path> applied;
};

// The outing's file extended by each extension in order.
ExtendedOuting apply_restored_extensions(telemetry::FileHandle outing,
                                         std::vector<OpenedExtension> extensions);

// Opens the extensions in the background and gives the outing the extended file, unless its
// file changed meanwhile; its laps are then found again. The outing lists the extensions from
// the start and, once they were read, those that were applied.
void extend_restored_outing(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> extensions);

}  // namespace kelvanor::desk
