#include "files_panel/outing_menu.hpp"

#include "kelvanor-desk-model/state/exported_file_reveal.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/settings_form/settings_headers.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/export_job.hpp"
#include "kelvanor-desk/files_panel/export_notification.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/upload_preparation.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/track_editor/finish_point_dialog.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/select/select_state.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

void export_outing(const kui::Entity<LoadedOuting>& outing, kui::WindowHandle window,
                   kui::App& app) {
    export_with_dialog(outing, window, app);
}

}  // namespace

bool export_target_has_video(const kui::App& app, const ExportTarget& target) {
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target)) {
        const auto& file = app.read(*outing).telemetry;
        return file && !file->attached_names().empty();
    }
    const auto lap = lap_data(app, std::get<LapHandle>(target));
    return lap && !lap->attached_names().empty();
}

namespace {

// Asks the save dialog for a destination of the kind and exports there; `chosen` runs once a
// destination is picked (a dismissed save dialog changes nothing).
void choose_destination_and_export(ExportTarget target, ExportOptions option,
                                   kui::WindowHandle window, kui::App& app,
                                   std::function<void(kui::App&)> chosen) {
    const std::string extension(export_extension(option));
    // A name that sanitizes to nothing leaves the dialog's file name empty rather than made up.
    std::string suggested;
    if (const auto name = default_export_file_name(app, target))
        if (const auto sanitized = sanitize_file_name(*name); sanitized && !sanitized->empty())
            suggested = *sanitized + "." + extension;
    const std::string title =
        std::holds_alternative<LapHandle>(target) ? "Export Lap" : "Export File";
    // An outing is held weakly while the dialog is open: one closed meanwhile is not exported,
    // and its job says so rather than ending without a word.
    std::optional<kui::WeakEntity<LoadedOuting>> outing;
    if (const auto* whole = std::get_if<kui::Entity<LoadedOuting>>(&target))
        outing = whole->downgrade();
    auto answer =
        [lap = std::get_if<LapHandle>(&target) ? std::optional(std::get<LapHandle>(target))
                                               : std::nullopt,
         outing, option, window, chosen, &app](std::optional<std::filesystem::path> path) {
            if (!path)
                return;  // dismissed: the export dialog stays for another try
            std::optional<ExportTarget> target;
            if (lap)
                target = *lap;
            else if (auto strong = outing ? outing->upgrade() : std::nullopt;
                     strong && !app.read(*strong).closing)
                target = *strong;  // the export dialog may still hold one the panel closed
            if (chosen)
                chosen(app);
            auto job = app.new_entity_with(ExportJob::make(*path));
            // The card holds the job, and shows it from start to end.
            show_export_notification(job, window, app);
            if (!target) {
                app.update(job, [](ExportJob& state, kui::Context<ExportJob>& cx) {
                    state.fail(export_failed_message);
                    cx.notify();
                });
                return;
            }
            // The folder is remembered once the export has succeeded, not when it is picked.
            start_export(app, *target, option, *path, job);
        };
    FileDialogRequest request{.title = title,
                              .filter_name = std::string(select_title(option)),
                              .extensions = {extension},
                              .save = true,
                              .suggested_name = suggested};
    // The last folder an export went to, kept as remember_export_folder keeps it.
    if (app.try_global<LastUsedFolders>())
        request.start_folder = LastUsedFolders::get(app, LastUsedFolderKind::Lap);
    choose_files(
        request,
        [answer = std::move(answer)](std::vector<std::filesystem::path> chosen) {
            answer(chosen.empty() ? std::nullopt : std::optional(chosen.front()));
        },
        app);
}

// The format select sits inside the frame where the header's title starts, 24 px in at a rem
// of 14.
constexpr float export_body_inset_x_rems = 24.F / 14;
constexpr float export_body_inset_y_rems = 1.F;

DialogForm export_dialog_form(const ExportTarget& target, const std::vector<ExportOptions>& choices,
                              const kui::Entity<orsolt::ui::SelectState>& select,
                              kui::WindowHandle handle, kui::Window& window, kui::App& app) {
    DialogForm form;
    form.confirm_id = export_dialog_confirm_id;
    form.width = kui::rems(24);
    // The header bar holds the title and the close tile; the footer bar the Export button.
    form.close_button = false;
    form.flush = true;
    auto body = kui::div();
    body.px(kui::rems(export_body_inset_x_rems))
        .py(kui::rems(export_body_inset_y_rems))
        .child(orsolt::ui::SelectElement{.state = select, .id = "select"}.render(window, app));
    form.children.push_back(kui::into_any(std::move(body)));
    form.footer = {
        {.id = export_dialog_confirm_id,
         .label = "Export",
         .style = ButtonKind::primary,
         .on_click =
             [target, choices, select, handle](const kui::ClickEvent&, kui::Window& w,
                                               kui::App& a) {
                 const auto& picked = a.read(select).selected_values;
                 const std::size_t row = picked.empty() ? choices.size() : picked.front().item;
                 if (row >= choices.size()) {
                     root::show_error_notification(w, a, no_export_option_message);
                     return;  // the dialog stays
                 }
                 choose_destination_and_export(
                     target, choices[row], handle, a, [handle](kui::App& app) {
                         (void)app.update_window(handle, [](kui::Window& in, kui::App& b) {
                             orsolt::ui::close_top_dialog(in, b);
                         });
                     });
             }},
    };
    return form;
}

// The kit's dialog framed by the export form, its header bar naming what is exported and its
// footer bar holding the form's Export button.
orsolt::ui::Dialog export_dialog(orsolt::ui::Dialog dialog, DialogForm form,
                                 const ExportTarget& target, kui::Window& window, kui::App& app) {
    const DialogButton confirm = form.footer.front();
    orsolt::ui::Dialog framed = apply_dialog_form(std::move(form), std::move(dialog), window);
    const char* title = std::holds_alternative<LapHandle>(target) ? "Export Lap" : "Export File";
    framed.header_value = kui::into_any(settings_form::dialog_header(
        kui::SharedString(title), std::nullopt,
        [](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            orsolt::ui::close_top_dialog(w, a);
        },
        window, app));
    framed.footer_value =
        kui::into_any(settings_form::dialog_footer_bar().child(render_dialog_button(confirm)));
    return framed;
}

}  // namespace

void export_with_dialog(ExportTarget target, kui::WindowHandle window, kui::App& app) {
    const std::vector<ExportOptions> choices = export_choices(export_target_has_video(app, target));
    const std::vector<kui::SharedString> labels = select_titles(choices);
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        auto select =
            a.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
                return orsolt::ui::SelectState::make(labels, orsolt::ui::IndexPath{0, 0, 0}, w, cx);
            });
        orsolt::ui::Root::update(
            w, a,
            [target, choices, select, window](orsolt::ui::Root& root, kui::Window& rw,
                                              kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [target, choices, select, window](orsolt::ui::Dialog dialog, kui::Window& in,
                                                      kui::App& b) {
                        return export_dialog(
                            std::move(dialog),
                            export_dialog_form(target, choices, select, window, in, b), target, in,
                            b);
                    },
                    rw, cx);
            });
    });  // a closed window opens no dialog
}

// The finish point dialog over the outing: the track editor opens on the fastest lap its point
// gives; saved, the track becomes the current track (the outings follow it).
void create_track_from_outing(const kui::Entity<LoadedOuting>& outing, kui::Window& window,
                              kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    if (!state.telemetry)
        return;
    open_finish_point_dialog(state.telemetry, window, app);
}

std::vector<kui::Entity<LoadedOuting>> extend_candidates(const kui::Entity<LoadedOuting>& outing,
                                                         const FilesPanel& panel,
                                                         const kui::App& app) {
    std::vector<kui::Entity<LoadedOuting>> candidates;
    // An outing a live session started is never extended and extends no other, even once its
    // session has ended.
    const auto& first = app.read(outing).telemetry;
    if (!first || app.read(outing).live)
        return candidates;
    for (const auto& other : panel.outings) {
        const auto& second = app.read(other).telemetry;
        if (other.id() != outing.id() && second && !app.read(other).live &&
            telemetry::TelemetryFile::can_be_extended_by(*first, *second))
            candidates.push_back(other);
    }
    return candidates;
}

void extend_outing(const kui::Entity<LoadedOuting>& outing,
                   const kui::Entity<LoadedOuting>& candidate, kui::WindowHandle window,
                   kui::App& app) {
    auto first = app.read(outing).telemetry;
    auto second = app.read(candidate).telemetry;
    if (!first || !second)
        return;
    // The files the outing is extended by, for the workspace: the candidate's own, then those
    // it was extended by.
    std::vector<std::filesystem::path> appended_files{app.read(candidate).path};
    for (const auto& path : app.read(candidate).extended_by)
        appended_files.push_back(path);
    app.background().run([weak = outing.downgrade(), first, second, window, &app,
                          appended_files = std::move(appended_files)] {
        auto appended = telemetry::extended_by(*first, *second);
        auto extended = std::make_shared<std::expected<telemetry::TelemetryFile, std::string>>(
            appended ? std::expected<telemetry::TelemetryFile, std::string>(std::move(*appended))
                     : std::unexpected(appended.error().text()));
        app.foreground().post([weak, first, extended, window, &app, appended_files]() mutable {
            // The file extended may be the last handle on its data, and so may the result
            // nobody takes: both are freed off the UI thread.
            auto strong = weak.upgrade();
            const bool unchanged = strong && app.read(*strong).telemetry == first;
            drop_in_background(std::exchange(first, {}), app);
            // An outing closed meanwhile takes no result, not even a failure to tell of.
            if (strong && !*extended)
                return root::show_error_notification(window, app,
                                                     "Couldn't extend file: " + extended->error());
            if (!unchanged) {
                drop_in_background(std::move(extended), app);
                return;
            }
            auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(**extended));
            app.update(*strong, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
                drop_in_background(std::exchange(state.telemetry, std::move(file)), app);
                state.extended_by.insert(state.extended_by.end(), appended_files.begin(),
                                         appended_files.end());
                cx.notify();
            });
            refresh_outing_laps(app, *strong);
            record_workspace_change(app);
        });
    });
}

namespace {

orsolt::ui::PopupMenu extend_entry(orsolt::ui::PopupMenu menu,
                                   const kui::WeakEntity<LoadedOuting>& weak,
                                   const kui::WeakEntity<FilesPanel>& panel, kui::App& app) {
    auto outing = weak.upgrade();
    auto files = panel.upgrade();
    const auto candidates = outing && files ? extend_candidates(*outing, app.read(*files), app)
                                            : std::vector<kui::Entity<LoadedOuting>>{};
    if (candidates.empty())
        return std::move(menu).item(outing_menu_extend, false, true);
    return std::move(menu).submenu(
        outing_menu_extend,
        [weak, candidates](orsolt::ui::PopupMenu sub, kui::Window&, kui::App& a) {
            for (const auto& candidate : candidates) {
                // Candidates go by their files' own names; a file without one is "-".
                const auto& file = a.read(candidate).telemetry;
                auto name = file ? file->display_name() : std::nullopt;
                sub = std::move(sub).item(
                    kui::SharedString(name && !name->empty() ? std::move(*name) : std::string("-")),
                    false, false,
                    [weak, other = candidate.downgrade()](const kui::ClickEvent&, kui::Window& w,
                                                          kui::App& app) {
                        auto strong = weak.upgrade();
                        auto chosen = other.upgrade();
                        if (strong && chosen)
                            extend_outing(*strong, *chosen, w.handle(), app);
                    });
            }
            return sub;
        });
}

// A live outing takes its channels from its device while its session still receives.
bool receives_live(const LoadedOuting& outing) {
    return outing.live && !outing.live->controller.reception_stopped();
}

void show_info(kui::Window& window, kui::App& app, const char* text) {
    auto note = orsolt::ui::Notification::make()
                    .with_kind(orsolt::ui::NotificationKind::Info)
                    .with_message(kui::SharedString(text));
    orsolt::ui::Root::update(
        window, app,
        [&](orsolt::ui::Root& kit_root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            kit_root.push_notification(std::move(note), w, cx);
        });
}

// Disconnect, for a live outing whose session still receives; it can be handed over only while
// no lap update waits to be applied and no track change waits for its laps (asked again at the
// click, which may come later).
orsolt::ui::PopupMenu disconnect_entry(orsolt::ui::PopupMenu menu,
                                       const kui::Entity<LoadedOuting>& outing,
                                       const kui::App& app) {
    const LoadedOuting& state = app.read(outing);
    if (!receives_live(state))
        return menu;
    const bool pending = state.live->controller.publication_pending() ||
                         state.live->controller.track_change_pending();
    return std::move(menu).separator().item(
        outing_menu_disconnect, false, pending,
        [id = outing.id()](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            if (!live_telemetry::disconnect_live_connection(a, id))
                root::show_error_notification(w, a, live_disconnect_refused_text);
        });
}

// An outing from the cloud is not sent back to it; any other goes up with the current track's
// file, read as the menu opens, so without a saved current track the entry is disabled.
orsolt::ui::PopupMenu upload_entry(orsolt::ui::PopupMenu menu,
                                   const kui::Entity<LoadedOuting>& outing, bool has_file,
                                   const kui::App& app) {
    std::optional<std::filesystem::path> track_file = upload_track_file(app);
    const bool enabled =
        has_file && !app.read(outing).cloud_outing && track_file && cloud_upload_ready(app);
    menu = std::move(menu).item(outing_menu_upload, false, !enabled,
                                [weak = outing.downgrade(), track_file = std::move(track_file)](
                                    const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                    auto strong = weak.upgrade();
                                    if (!strong || !track_file)
                                        return;
                                    upload_loaded_outing(local_upload_subject(a, *strong),
                                                         *track_file, w, a);
                                });
    return with_last_icon(std::move(menu), "icons/figma-cloud-upload.svg");
}

}  // namespace

orsolt::ui::PopupMenu with_last_icon(orsolt::ui::PopupMenu menu, const char* icon_path) {
    auto& last = menu.items().back();
    last = orsolt::ui::PopupMenuItem::icon_of(std::move(last),
                                              orsolt::ui::Icon(kui::SharedString(icon_path)));
    return menu;
}

orsolt::ui::PopupMenu outing_menu(orsolt::ui::PopupMenu menu, kui::Entity<LoadedOuting> outing,
                                  kui::WeakEntity<FilesPanel> panel, kui::Window&, kui::App& app) {
    const bool has_file = app.read(outing).telemetry != nullptr;
    auto weak = outing.downgrade();
    menu = with_last_icon(
        std::move(menu).item(outing_menu_export, false, !has_file,
                             [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 if (auto strong = weak.upgrade())
                                     export_outing(*strong, w.handle(), a);
                             }),
        "icons/figma-download.svg");
    menu = upload_entry(std::move(menu), outing, has_file, app);
    menu = with_last_icon(
        std::move(menu).item(outing_menu_configure, false, !has_file,
                             [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 auto strong = weak.upgrade();
                                 if (!strong)
                                     return;
                                 if (receives_live(a.read(*strong)))
                                     return show_info(w, a, live_channels_note);
                                 open_configure_channels(a.read(*strong).telemetry, *strong, false,
                                                         std::nullopt, w, a);
                             }),
        "icons/figma-pencil.svg");
    menu = with_last_icon(
        std::move(menu).item(outing_menu_create_track, false, !has_file,
                             [weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 if (auto strong = weak.upgrade())
                                     create_track_from_outing(*strong, w, a);
                             }),
        "icons/figma-track.svg");
    menu = std::move(menu).separator();
    menu = disconnect_entry(extend_entry(std::move(menu), weak, panel, app), outing, app);
    menu = std::move(menu).separator();
    return with_last_icon(
        std::move(menu).item(outing_menu_close, false, false,
                             [weak, panel](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                                 const kui::EntityId id = weak.id();
                                 (void)a.update(panel,
                                                [id](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                                                    close_outing(p, cx, id);
                                                });
                             }),
        "icons/figma-trash.svg");
}

}  // namespace kelvanor::desk
