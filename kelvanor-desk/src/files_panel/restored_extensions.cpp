/*
 * Reads the files that extended an outing again and joins them to its telemetry after a restore.
 * extend_restored_outing lists the paths on the outing, opens and joins the files on the
 * background executor, then posts to the foreground to install the result.
 * apply_restored_extensions does the joining in list order. A file that cannot be opened or joined
 * is logged and skipped, and the others still apply.
 */
#include "kelvanor-desk/files_panel/restored_extensions.hpp"

#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

constexpr const char* restore_log_target = "kelvanor_desk::workspaces::restore";

void warn_not_extended(const std::string& error) {
    telemetry::module_logger(restore_log_target)
        ->warn("Could not extend a restored outing: {}", error);
}

}  // namespace

// Each file is joined to the result of those before it: for A, B and C with B unreadable, the
// outcome is the outing with A and C, and applied lists those two. The outing handle must not be
// null.
ExtendedOuting apply_restored_extensions(telemetry::FileHandle outing,
                                         std::vector<OpenedExtension> extensions) {
    ExtendedOuting extended{.file = std::move(outing), .applied = {}};
    for (OpenedExtension& extension : extensions) {
        if (!extension.file) {
            warn_not_extended(extension.file.error());
            continue;
        }
        auto appended = telemetry::extended_by(*extended.file, *extension.file);
        if (!appended) {
            warn_not_extended(appended.error().text());
            continue;
        }
        // A new file object replaces the handle; the telemetry it pointed to is left as it was for
        // its other holders.
        extended.file = std::make_shared<const telemetry::TelemetryFile>(std::move(*appended));
        extended.applied.push_back(std::move(extension.path));
    }
    return extended;
}

void extend_restored_outing(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> extensions) {
    // Kept as the base to extend and as the mark by which the foreground step recognises an
    // unchanged outing.
    const telemetry::FileHandle first = outing.read(app).telemetry;
    if (!first || extensions.empty())
        return;
    // Listed at once, so that a workspace saved while they are read still names them.
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        state.extended_by = extensions;
    });
    // The weak handle lets the outing be closed during the reading. The paths may be moved only
    // now, after the update above has copied them.
    app.background().run([weak = outing.downgrade(), first, paths = std::move(extensions), &app] {
        std::vector<OpenedExtension> opened;
        for (const auto& path : paths) {
            auto file = telemetry::open_telemetry_file(path);
            opened.push_back({.path = path,
                              .file = file ? std::expected<telemetry::TelemetryFile, std::string>(
                                                 std::move(*file))
                                           : std::unexpected(file.error().text())});
        }
        auto extended =
            std::make_shared<ExtendedOuting>(apply_restored_extensions(first, std::move(opened)));
        app.foreground().post([weak, first, extended, &app] {
            auto strong = weak.upgrade();
            if (!strong || app.read(*strong).telemetry != first)
                return;  // the outing changed meanwhile and keeps what it has now
            // With nothing applied the file is still the first handle, so the laps need no
            // refresh.
            const bool grown = !extended->applied.empty();
            app.update(*strong, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
                state.telemetry = extended->file;
                // Narrows the list to the files that were joined, so skipped paths are no longer
                // named.
                state.extended_by = extended->applied;
                cx.notify();
            });
            if (grown)
                refresh_outing_laps(app, *strong);
        });
    });
}

}  // namespace kelvanor::desk
