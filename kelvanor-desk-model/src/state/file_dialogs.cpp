/*
 * Describes file dialogs as plain requests and hands them to the chooser held in a global.
 * Building a request opens nothing; choose_files does that and delivers the chosen paths through a
 * post to the foreground executor. A missing chooser answers along the same route.
 */
#include "kelvanor-desk-model/state/file_dialogs.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

FileDialogRequest data_file_dialog() {
    return {.title = "Load Data",
            .filter_name = "Data file",
            .extensions = {"ibt", "duckdb", "vbo", "kln", "xkln", "akln", "csv", "xls"},
            .multiple = true};
}

FileDialogRequest track_file_dialog() {
    return {.title = "Load Track",
            .filter_name = "Track file (.ktrck)",
            .extensions = {"ktrck"},
            .multiple = false};
}

FileDialogRequest page_file_dialog() {
    return {.title = "Import Page",
            .filter_name = "Kelvanor Page (.kpg)",
            .extensions = {"kpg"},
            .multiple = true};
}

FileDialogRequest page_export_dialog(std::string suggested_name) {
    return {.title = "Export Page",
            .filter_name = "Kelvanor Page (.kpg)",
            .extensions = {"kpg"},
            .multiple = false,
            .save = true,
            .suggested_name = std::move(suggested_name)};
}

void choose_files(const FileDialogRequest& request, FileDialogAnswer answer, kui::App& app) {
    const auto* dialogs = app.try_global<FileDialogs>();
    if (dialogs == nullptr || !dialogs->chooser) {
        // Without a chooser the caller still gets its answer, as an empty list, so it is not left
        // waiting.
        telemetry::module_logger("kelvanor_desk::dialogs")
            ->warn("No file dialog is available for \"{}\"", request.title);
        app.foreground().post([answer = std::move(answer)] { answer({}); });
        return;
    }
    // The answer always comes on a later turn of the UI thread, never inside the update that
    // asked, as it does from a real dialog.
    kui::ForegroundExecutor* ui = &app.foreground();
    // The callback keeps a pointer to the executor, which must therefore outlive the open dialog.
    // It copies the answer into each post instead of moving it, so its own copy stays usable if
    // the chooser calls back again.
    dialogs->chooser(
        request,
        [ui, answer = std::move(answer)](std::vector<std::filesystem::path> chosen) {
            ui->post([answer, chosen = std::move(chosen)]() mutable { answer(std::move(chosen)); });
        },
        app);
}

}  // namespace kelvanor::desk
