#include "kelvanor-desk-model/state/exported_file_reveal.hpp"

#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-platform/show_in_folder.hpp"

namespace kelvanor::desk {

void reveal_exported_file(std::filesystem::path path, kui::App& app) {
    // Nothing else tells of a file manager that could not show the file: the log keeps why.
    app.background().run([path = std::move(path)] {
        if (auto shown = platform::show_in_folder(path); !shown)
            log_error_text("Could not show " + path.string() + ": " + shown.error().message);
    });
}

}  // namespace kelvanor::desk
