/*
 * Loads data files into the window as outings. data_file_load_requests settles each path's origin
 * and source description, and run_data_file_load starts all the reads, waits for them one after
 * another and hands the successes to Root in a single update. DataFileReadEnded connects a read to
 * the waiting coroutine by way of the shared TelemetryRead. A failed file is reported by itself
 * and does not hold back the others.
 */
#include "kelvanor-desk/root/data_file_load.hpp"

#include <coroutine>
#include <deque>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::root {

// Resumes the load once one file's read has ended; a load given up is not resumed.
// Outside the file's private namespace: the load's coroutine frame holds one.
struct DataFileReadEnded {
    std::shared_ptr<TelemetryRead> read;
    // A read that finished while an earlier one was awaited has its result already, so the load
    // goes on without suspending.
    bool await_ready() const { return read->result.has_value(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> awaiting) {
        // The callback is kept in the read and can outlast both this awaiter and the coroutine, so
        // it captures the handle and its life by value and asks the life before touching the
        // handle.
        read->ended = [life = kui::life_of(awaiting), awaiting] {
            if (life->alive)
                awaiting.resume();
        };
    }
    // The result is moved out of the shared read, so each read can be awaited for its result once.
    ReadTelemetryResult await_resume() { return std::move(*read->result); }
};

namespace {

ReadLaps read_laps_of(ReadTelemetryOuting& read) {
    // Laps and optimal are moved out while file is copied, since the caller takes the file from
    // the same result.
    return ReadLaps{.file = read.file,
                    .laps = std::move(read.laps),
                    .optimal = std::move(read.optimal),
                    .track_generation = read.track_generation,
                    .far_from_track = read.far_from_track};
}

namespace doc = application::records::workspace_document;

std::filesystem::path absolute_or_given(const std::filesystem::path& path) {
    // With an error_code the call reports a failure instead of throwing filesystem_error, and the
    // given path is then used as it stands.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

FileSourceDescription source_description(const std::filesystem::path& path, FileOrigin origin,
                                         const kui::App& app) {
    if (origin == FileOrigin::Local)
        return doc::OutingSource{.value = doc::LocalSource{absolute_or_given(path).string()}};
    const auto* hooks = app.try_global<WorkspaceHooks>();
    // Past the local case, only a managed download can be traced to a source, and only with the
    // hook installed; otherwise the outing has no source description.
    if (origin != FileOrigin::ManagedDownload || hooks == nullptr || !hooks->cloud_ref_of_copy)
        return std::nullopt;
    auto cloud = hooks->cloud_ref_of_copy(app, absolute_or_given(path));
    return cloud ? FileSourceDescription(doc::OutingSource{.value = std::move(*cloud)})
                 : std::nullopt;
}

}  // namespace

std::vector<DataFileLoadRequest> data_file_load_requests(
    const std::vector<std::filesystem::path>& paths, FileOrigin origin, const kui::App& app) {
    std::vector<DataFileLoadRequest> requests;
    requests.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        const FileOrigin resolved = resolve_file_origin(path, origin);
        requests.push_back({.path = path,
                            .origin = resolved,
                            .source_description = source_description(path, resolved, app)});
    }
    return requests;
}

std::string data_file_failure_message(const std::filesystem::path& path, const std::string& error) {
    return fmt::format(fmt::runtime(data_file_failure_text), path.string(), error);
}

kui::Task<void> run_data_file_load(std::vector<DataFileLoadRequest> requests,
                                   kui::WindowHandle window, kui::WeakEntity<Root> root,
                                   kui::App& app) {
    // Every read starts before any result is taken; the results are taken in request order.
    std::vector<std::filesystem::path> paths;
    paths.reserve(requests.size());
    for (const DataFileLoadRequest& request : requests) {
        paths.push_back(request.path);
    }
    const std::vector<std::shared_ptr<TelemetryRead>> reads =
        start_telemetry_reads(app, std::move(paths));
    std::deque<LoadedOutingRecord> loaded;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        // The reference stays valid across the await because requests was taken by value and lives
        // in the coroutine frame.
        const DataFileLoadRequest& request = requests[index];
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
        DataFileReadEnded ended{.read = reads[index]};
        ReadTelemetryResult result = co_await ended;
        if (!result) {
            show_error_notification(window, app,
                                    data_file_failure_message(request.path, result.error()));
            continue;
        }
        if (request.origin == FileOrigin::Local && app.has_global<LastUsedFolders>()) {
            LastUsedFolders::remember(app, LastUsedFolderKind::Lap, request.path);
        }
        loaded.push_back({.file = *result->file,
                          .path = request.path,
                          .managed = request.origin == FileOrigin::ManagedDownload,
                          .source_description = request.source_description,
                          .channels_settled = false,
                          .read_laps = read_laps_of(*result)});
    }
    if (loaded.empty()) {
        co_return;
    }
    // The window or the Root may have gone while the reads ran. The outer result tells of the
    // window, the inner one of the weak root, and both are checked below.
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
