#include "kelvanor-desk/root/data_file_load.hpp"

#include <deque>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::root {
namespace {

using ReadResult = std::expected<telemetry::TelemetryFile, telemetry::TelemetryFileError>;

std::optional<std::string> local_source_description(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path.string() : absolute.string();
}

}  // namespace

std::vector<DataFileLoadRequest> data_file_load_requests(
    const std::vector<std::filesystem::path>& paths, FileOrigin origin) {
    std::vector<DataFileLoadRequest> requests;
    requests.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        const FileOrigin resolved = resolve_file_origin(path, origin);
        requests.push_back({.path = path,
                            .origin = resolved,
                            .source_description = resolved == FileOrigin::Local
                                                      ? local_source_description(path)
                                                      : std::nullopt});
    }
    return requests;
}

std::string data_file_failure_message(const std::filesystem::path& path, const std::string& error) {
    return fmt::format(fmt::runtime(data_file_failure_text), path.string(), error);
}

kui::Task<void> run_data_file_load(std::vector<DataFileLoadRequest> requests,
                                   kui::WindowHandle window, kui::WeakEntity<Root> root,
                                   kui::App& app) {
    // Every read starts before any result is awaited, so the files are read side by side.
    std::vector<kui::Task<ReadResult>> reads;
    reads.reserve(requests.size());
    for (const DataFileLoadRequest& request : requests) {
        reads.push_back(app.background().spawn(
            [path = request.path] { return telemetry::open_telemetry_file(path); }));
    }
    std::deque<LoadedOutingRecord> loaded;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const DataFileLoadRequest& request = requests[index];
        // Awaited through a named handle: GCC 12 copies an awaited subscript expression.
        kui::Task<ReadResult>& reading = reads[index];
        ReadResult result = co_await reading;
        if (!result) {
            show_error_notification(window, app,
                                    data_file_failure_message(request.path, result.error().text()));
            continue;
        }
        if (request.origin == FileOrigin::Local && app.has_global<LastUsedFolders>()) {
            LastUsedFolders::remember(app, LastUsedFolderKind::Lap, request.path);
        }
        loaded.push_back({.file = std::move(*result),
                          .path = request.path,
                          .managed = request.origin == FileOrigin::ManagedDownload,
                          .source_description = request.source_description});
    }
    if (loaded.empty()) {
        co_return;
    }
    auto added = app.update_window(window, [&](kui::Window& w, kui::App& a) {
        return a.update(root, [&](Root& view, kui::Context<Root>& cx) {
            view.add_loaded_outings(std::move(loaded), w, cx);
        });
    });
    if (!added || !*added) {
        telemetry::module_logger("kelvanor_desk::root")
            ->error("The loaded outings have no window to go to");
    }
}

}  // namespace kelvanor::desk::root
