#include "kelvanor-desk/files_panel/files_panel_link.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/root/error_notification.hpp"

namespace kelvanor::desk {

namespace {

void add_outing_record(root::LoadedOutingRecord record, kui::Window& window, kui::App& app) {
    const kui::WindowHandle handle = window.handle();
    auto done = [handle, &app](LoadFileResult result) {
        if (!result)
            root::show_error_notification(handle, app, result.error());
    };
    if (!needs_channel_configuration(record.file)) {
        add_telemetry_outing(app, std::move(record.file), std::move(record.path), done);
        return;
    }
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(record.file));
    open_configure_channels(
        file, std::nullopt, /*apply_remembered=*/true,
        [path = std::move(record.path), done](
            std::expected<telemetry::FileHandle, std::string> configured, kui::App& a) {
            if (!configured)
                return done(std::unexpected(configured.error()));
            add_telemetry_outing(a, *configured, path, done);
        },
        window, app);
}

}  // namespace

root::FilesPanelLink files_panel_link(kui::Entity<FilesPanel> panel) {
    return root::FilesPanelLink{.view = kui::to_any_view(panel), .add_outing = add_outing_record};
}

}  // namespace kelvanor::desk
