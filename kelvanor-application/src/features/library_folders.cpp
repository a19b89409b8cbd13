/*
 * Builds the track library path inside the user's documents folder, passing on an absent folder as
 * nullopt; no directory is created.
 */
#include "kelvanor-application/features/library_folders.hpp"

#include "kelvanor-platform/known_folders.hpp"

namespace kelvanor::application {

std::optional<std::filesystem::path> track_library_folder() {
    auto documents = platform::documents_folder();
    if (!documents) {
        return std::nullopt;
    }
    return *documents / "Kelvanor" / "tracks";
}

}  // namespace kelvanor::application
