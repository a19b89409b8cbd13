/*
 * Shows an exported file in its folder from a background task, ignoring the result.
 */
#include "kelvanor-desk-model/state/exported_file_reveal.hpp"

#include "kelvanor-platform/show_in_folder.hpp"

namespace kelvanor::desk {

void reveal_exported_file(std::filesystem::path path, kui::App& app) {
    app.background().run([path = std::move(path)] { (void)platform::show_in_folder(path); });
}

}  // namespace kelvanor::desk
