#include "kelvanor-desk/bridge/outing_sources.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/download_origin.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// The files panel and the telemetry sources it publishes into, with the sources' loop run by
// hand.
struct PublishedPanel {
    PublishedPanel() {
        tracker->set_assistant_access(true);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        publish_loaded_outings(app, sources);
    }

    kui::Entity<LoadedOuting> load(const char* relative) {
        const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
        auto opened = telemetry::open_telemetry_file(path);
        EXPECT_TRUE(opened) << relative;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        auto detected = detect_outing_laps(file, current_track_handle(app));
        auto outing = create_loaded_outing(app, std::move(file), path, std::move(detected));
        app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
        test_app.run_until_parked();
        return outing;
    }

    // The published outings once the context publications have run.
    Json listed() {
        io.restart();
        io.run_for(std::chrono::milliseconds(100));
        sources->catalog().try_prune();
        auto listed = sources->list_published_sources();
        EXPECT_TRUE(listed) << listed.error().message;
        return listed ? (*listed)["outings"] : Json::array();
    }

    asio::io_context io;
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<application::TelemetrySources> sources =
        application::TelemetrySources::create(io.get_executor(), tracker);
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<FilesPanel> panel = create_files_panel(app);
};

TEST(OutingSources, LoadedOutingsArePublishedWithTheirLapsAndClosedWhenTheyLeave) {
    PublishedPanel published;
    EXPECT_TRUE(published.listed().empty());

    auto amg = published.load("ibt/amg.ibt");
    auto vbo = published.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const Json outings = published.listed();
    ASSERT_EQ(outings.size(), 2u) << outings.dump();
    std::set<std::string> names;
    for (const Json& outing : outings) {
        names.insert(outing["name"].get<std::string>());
        EXPECT_EQ(outing["state"], "complete");
        EXPECT_EQ(outing["lap_metadata"], "published");
    }
    EXPECT_EQ(names, (std::set<std::string>{"amg", "25IR05_RdAm_FP1_Run05_TL"}));

    const application::Uuid source = amg.read(published.app).source;
    auto catalog = published.sources->read_channel_catalog(source, std::nullopt);
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ((*catalog)["samples"], 3371);

    published.app.update(published.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        close_outing(state, cx, amg.id());
    });
    published.test_app.run_until_parked();
    const Json left = published.listed();
    ASSERT_EQ(left.size(), 1u) << left.dump();
    EXPECT_EQ(left[0]["name"], "25IR05_RdAm_FP1_Run05_TL");
    EXPECT_EQ(left[0]["id"], vbo.read(published.app).source.to_string());
    EXPECT_FALSE(published.sources->read_channel_catalog(source, std::nullopt));
}

TEST(OutingSources, AnOutingGivenOtherDataIsPublishedAgainUnderItsSource) {
    PublishedPanel published;
    auto outing = published.load("ibt/amg.ibt");
    auto other = published.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_EQ(published.listed().size(), 2u);
    const application::Uuid source = outing.read(published.app).source;
    const std::uint64_t other_samples = other.read(published.app).telemetry->sample_count();
    // A configuration change rebuilds the outing's data; the assistant must see the new data.
    published.app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        state.telemetry = other.read(published.app).telemetry;
    });
    published.app.update(published.panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        mark_changed(state, cx);
    });
    published.test_app.run_until_parked();
    ASSERT_EQ(published.listed().size(), 2u);
    auto catalog = published.sources->read_channel_catalog(source, std::nullopt);
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ((*catalog)["samples"], other_samples);
}

// An outing imported from a download is published again with the receipt's origin: the listing
// and every read of its snapshot name where it came from.
TEST(OutingSources, ADownloadedOutingIsPublishedWithItsOrigin) {
    PublishedPanel published;
    auto outing = published.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_EQ(published.listed().size(), 1u);
    EXPECT_TRUE(published.listed()[0]["download"].is_null());

    const application::Uuid id = application::Uuid::random_v4();
    application::records::downloads::DeviceOrigin device{.url = "http://192.168.1.20:8080/",
                                                         .outing = "o-7",
                                                         .recording = std::nullopt,
                                                         .format = "kln"};
    const application::DownloadReceipt receipt{
        .receipt = {.download_id = id,
                    .destination = outing.read(published.app).path,
                    .sha256 = std::string(64, 'a'),
                    .bytes = 1234,
                    .origin = {.value = device}},
        .created = application::ReceiptClock::now()};
    keep_download_origin(published.app, outing, receipt);
    published.test_app.run_until_parked();

    const Json listed = published.listed();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    const Json& download = listed[0]["download"];
    EXPECT_EQ(download["download_id"], id.to_string()) << listed.dump();
    EXPECT_EQ(download["bytes"], 1234);
    EXPECT_EQ(download["origin"]["kind"], "orsolt_device");
    EXPECT_EQ(download["origin"]["outing"], "o-7");
    const application::Uuid source = outing.read(published.app).source;
    auto catalog = published.sources->read_channel_catalog(source, std::nullopt);
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ((*catalog)["download"], download);
}

}  // namespace
}  // namespace kelvanor::desk
