#pragma once
// The file dialogs of the main window: a title, one file-type filter and a start folder,
// answered later on the UI thread with the chosen paths (none when cancelled). A save dialog
// offers a suggested name and answers with one path, given the filter's first extension when the
// typed name has none. The chooser is an
// app-wide service so that the platform's dialog, or a test, answers it; without one every
// dialog counts as cancelled.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct FileDialogRequest {
    std::string title;
    std::string filter_name;
    std::vector<std::string> extensions;
    bool multiple = false;
    std::optional<std::filesystem::path> start_folder{};
    bool save = false;
    std::string suggested_name{};
};

using FileDialogAnswer = std::function<void(std::vector<std::filesystem::path> chosen)>;
using FileChooser =
    std::function<void(const FileDialogRequest& request, FileDialogAnswer answer, kui::App& app)>;

struct FileDialogs {
    FileChooser chooser;
};

// The three dialogs of the root view.
FileDialogRequest data_file_dialog();
FileDialogRequest track_file_dialog();
FileDialogRequest page_file_dialog();
// The save dialog of a page file, suggesting the name.
FileDialogRequest page_export_dialog(std::string suggested_name);

// Shows the dialog through the installed chooser; `answer` runs on the UI thread.
void choose_files(const FileDialogRequest& request, FileDialogAnswer answer, kui::App& app);

}  // namespace kelvanor::desk
