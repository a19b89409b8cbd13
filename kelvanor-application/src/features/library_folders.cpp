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

std::optional<std::filesystem::path> math_channel_folder() {
    if (auto documents = platform::documents_folder()) {
        return *documents / "Kelvanor" / "math-channels";
    }
    if (auto local = platform::local_application_data_folder()) {
        return *local / "Kelvanor" / "math-channels";
    }
    return std::nullopt;
}

}  // namespace kelvanor::application
