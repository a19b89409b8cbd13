#include "files_panel/outing_menu.hpp"

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/export_job.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

// The job's end as a notification of the window the export was asked from.
void notify_export_outcome(const ExportJob& job, kui::WindowHandle window, kui::App& app) {
    const std::string text = export_outcome_text(job);
    if (job.finished && !job.failed && !job.cancelled)
        root::show_success_notification(window, app, text);
    else
        root::show_error_notification(window, app, text);
}

void export_outing(const kui::Entity<LoadedOuting>& outing, kui::WindowHandle window,
                   kui::App& app) {
    const auto* hooks = app.try_global<OutingMenuHooks>();
    if (!hooks || !hooks->choose_export_path)
        return;
    const std::string suggested = default_export_file_name(app, outing).value_or("outing") + "." +
                                  std::string(export_extension(ExportOptions::DataOnly));
    hooks->choose_export_path(
        suggested,
        [weak = outing.downgrade(), window, &app](std::optional<std::filesystem::path> path) {
            auto strong = weak.upgrade();
            if (!path || !strong)
                return;  // dismissed, or the outing closed meanwhile
            remember_export_folder(app, *path);
            auto job = app.new_entity_with(ExportJob::make(*path));
            start_export(app, *strong, ExportOptions::DataOnly, *path, job,
                         // Holding the job keeps it alive until it ends.
                         [window, job](const ExportJob& ended, kui::App& a) {
                             notify_export_outcome(ended, window, a);
                         });
        },
        app);
}

}  // namespace

void set_outing_menu_hooks(kui::App& app, OutingMenuHooks hooks) {
    app.set_global(std::move(hooks));
}

orsolt::ui::PopupMenu outing_menu(orsolt::ui::PopupMenu menu, kui::Entity<LoadedOuting> outing,
                                  kui::WeakEntity<FilesPanel> panel, kui::Window&, kui::App& app) {
    const bool has_file = app.read(outing).telemetry != nullptr;
    auto weak = outing.downgrade();
    return std::move(menu)
        .item(outing_menu_configure, false, !has_file,
              [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                  if (auto strong = weak.upgrade())
                      open_configure_channels(a.read(*strong).telemetry, *strong, false,
                                              std::nullopt, w, a);
              })
        .item(outing_menu_export, false, !has_file,
              [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                  if (auto strong = weak.upgrade())
                      export_outing(*strong, w.handle(), a);
              })
        .separator()
        .item(outing_menu_close, false, false,
              [weak, panel](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                  const kui::EntityId id = weak.id();
                  (void)a.update(panel, [id](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                      close_outing(p, cx, id);
                  });
              });
}

}  // namespace kelvanor::desk
