#include "kelvanor-desk/files_panel/files_panel_link.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/files_toolbar.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/root/error_notification.hpp"

namespace kelvanor::desk {

namespace {

// The file an outing joins with: the one its read laps were cut from while that still holds the
// record's data. A copy of it would be a second file of the same data, and what looks a lap's
// outing up by its file (the events of selected outings, their lanes) would find none.
telemetry::FileHandle joining_file(root::LoadedOutingRecord& record) {
    if (record.read_laps && record.read_laps->file && *record.read_laps->file == record.file)
        return record.read_laps->file;
    return std::make_shared<const telemetry::TelemetryFile>(std::move(record.file));
}

// The name of the cloud resource the record's file is a download of; none for other files.
std::optional<std::string> cloud_name_of(const root::LoadedOutingRecord& record) {
    namespace doc = application::records::workspace_document;
    if (!record.source_description)
        return std::nullopt;
    const auto* cloud = std::get_if<doc::CloudRef>(&record.source_description->value);
    return cloud ? std::optional(cloud->name) : std::nullopt;
}

// Failures are told in the window; an outing downloaded from the cloud is marked so (its row
// shows it, it is named as the cloud names it and it is not uploaded again). The outings join in
// the records' order, one answer each.
LoadFileDone joined(std::vector<std::optional<std::string>> cloud_names, kui::WindowHandle window,
                    kui::App& app) {
    auto names = std::make_shared<std::deque<std::optional<std::string>>>(
        std::make_move_iterator(cloud_names.begin()), std::make_move_iterator(cloud_names.end()));
    return [names, window, &app](LoadFileResult result) {
        std::optional<std::string> cloud_name;
        if (!names->empty()) {
            cloud_name = std::move(names->front());
            names->pop_front();
        }
        if (!result)
            return root::show_error_notification(window, app, result.error());
        if (cloud_name)
            app.update(*result, [&](LoadedOuting& outing, kui::Context<LoadedOuting>& cx) {
                outing.mark_from_cloud(*cloud_name);
                cx.notify();
            });
    };
}

void add_outing_records(std::vector<root::LoadedOutingRecord> records, kui::Window& window,
                        kui::App& app) {
    std::vector<OutingToAdd> outings;
    outings.reserve(records.size());
    std::vector<std::optional<std::string>> cloud_names;
    cloud_names.reserve(records.size());
    for (root::LoadedOutingRecord& record : records) {
        cloud_names.push_back(cloud_name_of(record));
        telemetry::FileHandle file = joining_file(record);
        std::optional<DetectedLaps> laps;
        if (record.read_laps)
            laps = DetectedLaps{.laps = std::move(record.read_laps->laps),
                                .optimal = std::move(record.read_laps->optimal),
                                .track_generation = record.read_laps->track_generation,
                                .far_from_track = record.read_laps->far_from_track};
        outings.push_back(
            {.file = std::move(file), .path = std::move(record.path), .laps = std::move(laps)});
    }
    open_telemetry_outings(app, window.handle(), std::move(outings),
                           joined(std::move(cloud_names), window.handle(), app));
}

ConfigureChannelsCompletion continue_with(root::LoadedOutingRecord record,
                                          root::ChannelsConfigured then, kui::WindowHandle handle) {
    return [record = std::move(record), then = std::move(then), handle](
               std::expected<telemetry::FileHandle, std::string> configured, kui::App& a) mutable {
        if (!configured) {
            if (!configured.error().empty())
                root::show_error_notification(handle, a, configured.error());
            return then(std::nullopt, a);
        }
        // Laps read with other channels than the configured ones are found again.
        if ((*configured)->storage() != record.file.storage())
            record.read_laps.reset();
        record.file = **configured;
        then(std::move(record), a);
    };
}

// The dialog opens once the channel service has found the file's channels that the remembered
// choices name; a window closed meanwhile takes the file no further.
void configure_record(root::LoadedOutingRecord record, root::ChannelsConfigured then,
                      kui::Window& window, kui::App& app) {
    auto file = std::make_shared<const telemetry::TelemetryFile>(record.file);
    ChannelSourceRequest remembered = remembered_channels_request(*file, app);
    request_channels(app, std::move(remembered),
                     [file, handle = window.handle(),
                      completion = std::make_shared<ConfigureChannelsCompletion>(
                          continue_with(std::move(record), then, window.handle())),
                      then](SharedChannelSlots slots, kui::App& a) {
                         const bool shown =
                             a.update_window(handle, [&](kui::Window& w, kui::App& wa) {
                                  open_configure_channels(
                                      file, std::nullopt,
                                      remembered_channel_choices(*file, slots.get(), wa),
                                      std::move(*completion), w, wa);
                              }).has_value();
                         if (!shown)
                             then(std::nullopt, a);
                     });
}

}  // namespace

root::FilesPanelLink files_panel_link(kui::Entity<FilesPanel> panel) {
    const kui::WeakEntity<FilesPanel> weak = panel.downgrade();
    return root::FilesPanelLink{
        .view = kui::to_any_view(panel),
        .add_outings = add_outing_records,
        .needs_channel_configuration = needs_channel_configuration,
        .configure_channels = configure_record,
        .has_lap_details =
            [weak](const kui::App& app) {
                const auto strong = weak.upgrade();
                return strong && has_lap_details(strong->read(app), app);
            },
        .open_lap_details =
            [weak](kui::Window& window, kui::App& app) {
                if (const auto strong = weak.upgrade())
                    (void)open_lap_details(*strong, window, app);
            },
        .compact_toolbar =
            [](std::string_view prefix, kui::Window& window, kui::App& app) {
                return files_toolbar_sections(prefix, ToolbarButtons::icons, window, app);
            }};
}

}  // namespace kelvanor::desk
