// A file opened in the window whose channels must be configured opens the Configure Channels
// dialog with the channels the app remembers for its roles, found by their names among the
// file's channels.
#include <gtest/gtest.h>

#include <fstream>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk/bridge/channel_service.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/files_panel_link.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LabeledChannel;

// A short drive east along a parallel, one row a second, whose column names the reader gives
// no role: the dialog must be shown.
std::filesystem::path write_csv(const std::filesystem::path& folder) {
    const auto path = folder / "drive.csv";
    std::ofstream out(path);
    out << "Time,Velocity,Bearing,Lat,Lon,Dist,Pedal,Pressure\n";
    for (int i = 0; i < 30; ++i)
        out << i << ",36,90,45.0," << 7.0 + 1.3e-4 * i << "," << 10 * i << "," << (i % 10) * 10
            << ",3\n";
    return path;
}

struct OpenedFile {
    testing::PanelWindow w{{900, 1200}};
    testing::TemporaryFolder folder;
    std::filesystem::path path = write_csv(folder.path());

    OpenedFile() {
        w.app.set_global(
            LabeledChannelHistoryEntity{.entity = w.app.new_entity_with(LabeledChannelHistory{})});
    }
    void remember(const std::vector<std::pair<LabeledChannel, std::string>>& choices) {
        std::vector<ChannelMapping> mappings;
        for (const auto& [label, name] : choices)
            mappings.push_back({.label = label, .channel_name = name, .source_unit = nullptr});
        remember_channel_mappings(w.app, mappings, std::nullopt);
    }
    // Opens the file as the root view does and closes its dialog at once: the record the load
    // goes on with, configured as the dialog showed it.
    std::optional<root::LoadedOutingRecord> open_and_close() {
        auto read = telemetry::read_csv_file(path);
        EXPECT_TRUE(read.has_value());
        std::optional<std::optional<root::LoadedOutingRecord>> went_on;
        files_panel_link(w.panel).configure_channels(
            {.file = std::move(*read), .path = path},
            [&](std::optional<root::LoadedOutingRecord> record, kui::App&) {
                went_on = std::move(record);
            },
            w.window, w.app);
        w.settle();
        EXPECT_EQ(w.dialog_count(), 1u);
        const kui::Window::AccessNode* close = w.node(kui::AccessRole::button, "Close");
        if (close == nullptr) {
            ADD_FAILURE() << "no dialog";
            return std::nullopt;
        }
        w.click(*close);
        for (int i = 0; i < 200 && !went_on; ++i)
            w.settle();
        EXPECT_TRUE(went_on.has_value());
        return went_on ? std::move(*went_on) : std::nullopt;
    }
    SharedChannelSlots published() { return channel_service(w.app).published(); }
};

std::optional<std::string> role_channel(const root::LoadedOutingRecord& record,
                                        LabeledChannel role) {
    const auto assignments = record.file.labeled_assignments();
    const auto found = assignments.find(role);
    const auto name = found == assignments.end() ? std::nullopt : found->second.channel_name();
    return name ? std::optional(name->name) : std::nullopt;
}

// Every remembered name the file records takes its role; a name it lacks leaves its role open
// and the others as they are. Opening the file again with nothing new remembered publishes no
// new channels; a newly remembered channel does.
TEST(RememberedChannels, TheDialogOfAnOpenedFileStartsWithTheRememberedChannelsOfItsNames) {
    OpenedFile opened;
    opened.remember({{LabeledChannel::Speed, "Velocity"},
                     {LabeledChannel::Heading, "Bearing"},
                     {LabeledChannel::Latitude, "Lat"},
                     {LabeledChannel::Longitude, "Lon"},
                     {LabeledChannel::Distance, "Dist"},
                     {LabeledChannel::Throttle, "Pedal"},
                     {LabeledChannel::Brake, "Stop"}});
    const auto first = opened.open_and_close();
    ASSERT_TRUE(first.has_value()) << "the remembered roles complete the file";
    EXPECT_EQ(role_channel(*first, LabeledChannel::Speed), "Velocity");
    EXPECT_EQ(role_channel(*first, LabeledChannel::Throttle), "Pedal");
    EXPECT_EQ(role_channel(*first, LabeledChannel::Brake), std::nullopt);
    const SharedChannelSlots published = opened.published();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(std::ranges::count(*published, nullptr), 0);

    const auto again = opened.open_and_close();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(role_channel(*again, LabeledChannel::Throttle), "Pedal");
    EXPECT_EQ(opened.published(), published) << "no slot changed";

    opened.remember({{LabeledChannel::Brake, "Pressure"}});
    const auto with_brake = opened.open_and_close();
    ASSERT_TRUE(with_brake.has_value());
    EXPECT_EQ(role_channel(*with_brake, LabeledChannel::Brake), "Pressure");
    EXPECT_EQ(role_channel(*with_brake, LabeledChannel::Throttle), "Pedal");
    EXPECT_NE(opened.published(), published);
}

}  // namespace
}  // namespace kelvanor::desk
