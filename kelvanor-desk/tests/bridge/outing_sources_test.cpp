#include "kelvanor-desk/bridge/outing_sources.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_json.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/files_panel/download_origin.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_files/small_files.hpp"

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
    // Each outing is published under its identity with the name the outings list shows for it.
    std::set<std::pair<std::string, std::string>> named;
    for (const Json& outing : outings) {
        named.emplace(outing["id"].get<std::string>(), outing["name"].get<std::string>());
        EXPECT_EQ(outing["state"], "complete");
        EXPECT_EQ(outing["lap_metadata"], "published");
    }
    EXPECT_EQ(named,
              (std::set<std::pair<std::string, std::string>>{
                  {amg.read(published.app).source.to_string(), amg.read(published.app).name},
                  {vbo.read(published.app).source.to_string(), vbo.read(published.app).name}}));
    EXPECT_EQ(amg.read(published.app).name, "amg");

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
    EXPECT_EQ(left[0]["id"], vbo.read(published.app).source.to_string());
    EXPECT_FALSE(published.sources->read_channel_catalog(source, std::nullopt));
}

// The catalog is registered away from the UI thread: an outing closed before its registration
// answers leaves no source behind, and one loaded again is published anew.
TEST(OutingSources, AnOutingClosedWhileItsCatalogIsRegisteredLeavesNoSource) {
    PublishedPanel published;
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(opened);
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    auto outing =
        create_loaded_outing(published.app, file, "amg.ibt",
                             detect_outing_laps(file, current_track_handle(published.app)));
    const application::Uuid source = outing.read(published.app).source;
    published.app.update(published.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, outing);
    });
    published.app.update(published.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        close_outing(state, cx, outing.id());
    });
    published.test_app.run_until_parked();
    EXPECT_TRUE(published.listed().empty());
    EXPECT_FALSE(published.sources->read_channel_catalog(source, std::nullopt));

    auto again = published.load("ibt/amg.ibt");
    const Json listed = published.listed();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["id"], again.read(published.app).source.to_string());
    EXPECT_EQ(listed[0]["download"], nullptr);
}

// Fills the catalog with other sources, so that every registration answers busy while the
// handles are held.
std::vector<application::SourceHandle> fill_catalog(PublishedPanel& published) {
    auto opened = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                                 "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    EXPECT_TRUE(opened);
    const telemetry::TelemetryFile file(std::move(*opened));
    std::vector<application::SourceHandle> others;
    for (std::size_t i = 0; i < application::catalog_source_limit; ++i)
        others.push_back(testing::publish_outing_source(
            *published.sources, application::Uuid::random_v4(), file, nullptr));
    return others;
}

bool listed_source(PublishedPanel& published, const application::Uuid& source) {
    for (const Json& outing : published.listed())
        if (outing["id"] == source.to_string())
            return true;
    return false;
}

// Adds the outing to the panel without running anything the addition queued.
void add_unsettled(PublishedPanel& published, const kui::Entity<LoadedOuting>& outing) {
    published.app.update(published.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, outing);
    });
}

kui::Entity<LoadedOuting> unloaded_outing(PublishedPanel& published, const char* relative) {
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + relative);
    EXPECT_TRUE(opened) << relative;
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    return create_loaded_outing(published.app, file, relative,
                                detect_outing_laps(file, current_track_handle(published.app)));
}

// A catalog without room answers busy: the outing is tried again every 100 ms and published
// once there is room, but no longer once a minute has passed since its publication started.
TEST(OutingSources, AnOutingFoundBusyIsTriedAgainForAMinute) {
    PublishedPanel waiting;
    auto others = fill_catalog(waiting);
    auto outing = waiting.load("ibt/amg.ibt");
    const application::Uuid source = outing.read(waiting.app).source;
    EXPECT_FALSE(listed_source(waiting, source));
    others.pop_back();
    waiting.sources->catalog().try_prune();
    waiting.test_app.advance_clock(std::chrono::milliseconds(100));
    waiting.test_app.run_until_parked();
    EXPECT_TRUE(listed_source(waiting, source));

    PublishedPanel given_up;
    auto full = fill_catalog(given_up);
    auto late = given_up.load("ibt/amg.ibt");
    given_up.test_app.advance_clock(std::chrono::seconds(61));
    given_up.test_app.run_until_parked();
    full.pop_back();
    given_up.sources->catalog().try_prune();
    given_up.test_app.advance_clock(std::chrono::seconds(1));
    given_up.test_app.run_until_parked();
    EXPECT_FALSE(listed_source(given_up, late.read(given_up.app).source));
}

// A registration found busy is tried again with what was taken of the outing: the UI thread is
// not asked for another step, so an outing taken once is published even while the pacing holds
// deferred work back.
TEST(OutingSources, ABusyRegistrationIsTriedAgainWithoutTakingTheOutingAgain) {
    PublishedPanel published;
    ApplicationBridge bridge;
    bridge.responsiveness = published.tracker;
    published.app.set_global(std::move(bridge));
    auto others = fill_catalog(published);
    auto outing = published.load("ibt/amg.ibt");
    const application::Uuid source = outing.read(published.app).source;
    EXPECT_FALSE(listed_source(published, source));

    published.tracker->ui_yield_until_us.store(published.tracker->now_us() + 600'000'000);
    others.pop_back();
    published.sources->catalog().try_prune();
    published.test_app.advance_clock(std::chrono::milliseconds(100));
    published.test_app.run_until_parked();
    EXPECT_TRUE(listed_source(published, source));
}

// The minute counts from the start of the publication, not from its first busy answer: a
// registration answered late has only what is left of it. An outing given other data meanwhile
// starts a publication with a minute of its own.
TEST(OutingSources, AnOutingsMinuteOfRetriesStartsWithItsPublication) {
    PublishedPanel late;
    auto full = fill_catalog(late);
    auto outing = unloaded_outing(late, "ibt/amg.ibt");
    add_unsettled(late, outing);
    // The registration is under way on the background pool while 30 s pass, so its first busy
    // answer comes 30 s after the publication started.
    late.app.test_clock()->advance(std::chrono::seconds(30));
    late.test_app.run_until_parked();
    late.test_app.advance_clock(std::chrono::seconds(31));
    full.pop_back();
    late.sources->catalog().try_prune();
    late.test_app.advance_clock(std::chrono::seconds(1));
    EXPECT_FALSE(listed_source(late, outing.read(late.app).source));

    PublishedPanel renewed;
    auto busy = fill_catalog(renewed);
    auto changed = renewed.load("ibt/amg.ibt");
    renewed.test_app.advance_clock(std::chrono::seconds(50));
    auto opened = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                                 "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(opened);
    const auto other = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    renewed.app.update(changed, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        state.telemetry = other;
    });
    renewed.app.update(renewed.panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        mark_changed(state, cx);
    });
    renewed.test_app.advance_clock(std::chrono::seconds(20));
    busy.pop_back();
    renewed.sources->catalog().try_prune();
    renewed.test_app.advance_clock(std::chrono::seconds(1));
    const application::Uuid source = changed.read(renewed.app).source;
    ASSERT_TRUE(listed_source(renewed, source));
    auto catalog = renewed.sources->read_channel_catalog(source, std::nullopt);
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ((*catalog)["samples"], other->sample_count());
}

// An outing's data are taken for publication only in a step the UI thread has room for: while
// the pacing holds deferred work back the outing waits, and it is published on a later try.
TEST(OutingSources, AnOutingIsTakenForPublicationWhenTheUiThreadHasRoom) {
    PublishedPanel published;
    ApplicationBridge bridge;
    bridge.responsiveness = published.tracker;
    published.app.set_global(std::move(bridge));
    auto& yield_until = published.tracker->ui_yield_until_us;
    yield_until.store(published.tracker->now_us() + 600'000'000);
    auto outing = published.load("ibt/amg.ibt");
    EXPECT_TRUE(published.listed().empty());

    yield_until.store(0);
    published.test_app.advance_clock(std::chrono::milliseconds(100));
    published.test_app.run_until_parked();
    const Json listed = published.listed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], outing.read(published.app).source.to_string());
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
    // Local data are published with a null download, not without one.
    const auto local =
        published.sources->capture_snapshot(outing.read(published.app).source, std::nullopt);
    ASSERT_TRUE(local) << local.error().message;
    const Json& document = *local->snapshot->metadata;
    ASSERT_TRUE(document.contains("download")) << document.dump();
    EXPECT_TRUE(document["download"].is_null());
    EXPECT_EQ(document["publication_generation"], 1) << "the outing's first publication";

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
    const auto downloaded = published.sources->capture_snapshot(source, std::nullopt);
    ASSERT_TRUE(downloaded) << downloaded.error().message;
    EXPECT_EQ((*downloaded->snapshot->metadata)["publication_generation"], 2)
        << "published again, one generation on";
}

std::uint64_t publication_generation(PublishedPanel& published, const application::Uuid& source) {
    published.listed();  // runs the registry's loop
    const auto snapshot = published.sources->capture_snapshot(source, std::nullopt);
    EXPECT_TRUE(snapshot) << snapshot.error().message;
    return snapshot ? (*snapshot->snapshot->metadata)["publication_generation"].get<std::uint64_t>()
                    : 0;
}

// A track change detects every outing's laps again, and each is published anew, one generation
// on, with the laps timed on the new track.
TEST(OutingSources, ATrackChangePublishesEveryOutingAgainOneGenerationOn) {
    PublishedPanel published;
    auto outing = published.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const application::Uuid source = outing.read(published.app).source;
    ASSERT_EQ(publication_generation(published, source), 1u);

    const auto circuit = [] {
        return CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                            .source_path = std::nullopt};
    };
    change_track(published.app, {.track = circuit()});
    published.test_app.run_until_parked();
    EXPECT_EQ(publication_generation(published, source), 2u);
    const Json listed = published.listed();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["lap_metadata"], "published") << listed.dump();

    change_track(published.app, {.track = std::nullopt});
    published.test_app.run_until_parked();
    EXPECT_EQ(publication_generation(published, source), 3u);
    ASSERT_EQ(published.listed().size(), 1u);

    // Any other change of the panel leaves the publication as it is.
    published.app.update(published.panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        mark_changed(state, cx);
    });
    published.test_app.run_until_parked();
    EXPECT_EQ(publication_generation(published, source), 3u);
}

// An outing given data that cannot be published stays listed, as a source whose replacement
// failed, and every read of it says to reload it; publishable data bring it back.
TEST(OutingSources, AnOutingWhoseNewDataCannotBePublishedStaysListedAsUnavailable) {
    PublishedPanel published;
    auto outing = published.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_EQ(published.listed().size(), 1u);
    const application::Uuid source = outing.read(published.app).source;
    const telemetry::FileHandle good = outing.read(published.app).telemetry;
    const auto give = [&](telemetry::FileHandle file) {
        published.app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.telemetry = std::move(file);
        });
        published.app.update(published.panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            mark_changed(state, cx);
        });
        published.test_app.run_until_parked();
    };

    // More channels than a recorded source may have.
    std::vector<telemetry::TelemetryChannel> extra;
    for (int i = 0; i < 520; ++i)
        extra.push_back({telemetry::ChannelValues::from_optional_floats({1.0, 2.0, 3.0}),
                         telemetry::ChannelName("t", "c" + std::to_string(i)),
                         telemetry::CanonicalUnit::None});
    give(std::make_shared<const telemetry::TelemetryFile>(
        telemetry::testing::build(telemetry::testing::samples_with({0.0, 0.1, 0.2}, extra))));
    const std::string reload =
        "The replacement source could not be published. Reload the source to retry.";
    const Json failed = published.listed();
    ASSERT_EQ(failed.size(), 1u) << failed.dump();
    EXPECT_EQ(failed[0]["id"], source.to_string());
    EXPECT_EQ(failed[0]["state"], "unavailable");
    EXPECT_EQ(failed[0]["availability"]["message"], reload) << failed.dump();
    auto refused = published.sources->read_channel_catalog(source, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, reload);

    give(good);
    const Json back = published.listed();
    ASSERT_EQ(back.size(), 1u) << back.dump();
    EXPECT_EQ(back[0]["state"], "complete");
    EXPECT_TRUE(back[0]["availability"].is_null()) << back.dump();
    EXPECT_TRUE(published.sources->read_channel_catalog(source, std::nullopt));
}

// The lap catalog the window publishes with a track is the one the analysis worker answers the
// assistant's lap list from: it names the outing's source, revision and track definition as the
// worker finds them for the same track, so the worker takes it as this outing's.
TEST(OutingSources, TheWorkerAnswersTheLapListFromTheCatalogTheWindowPublishesWithItsTrack) {
    using namespace std::chrono_literals;
    testing::ServiceThread service;
    service.tracker->set_assistant_access(true);
    auto sources =
        application::TelemetrySources::create(service.io.get_executor(), service.tracker);
    application::TelemetryQueryFeature telemetry(
        sources, std::make_shared<application::AnalysisServiceSubmitter>(service.analysis));

    testing::PanelWindow window;
    const auto track = telemetry::testing::make_circuit_track({});
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           window.app);
    publish_loaded_outings(window.app, sources);
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(61, 61).drive(5, 60);
    const auto outing = window.add(builder.build(), "circuit");
    window.settle();
    const LoadedOuting& loaded = window.app.read(outing);
    ASSERT_GE(loaded.laps.size(), 3u);

    bool published = false;
    for (int i = 0; i < 400 && !published; ++i) {
        auto listed = sources->list_published_sources();
        published = listed && (*listed)["outings"].size() == 1 &&
                    (*listed)["outings"][0]["lap_metadata"] == "published";
        if (!published)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(published) << "the outing's context is published";

    auto queued = service.run(telemetry.run_background(
        "list_laps",
        {{"source", loaded.source.to_string()}, {"offset", 0}, {"limit", 128}, {"sectors", false}},
        application::Uuid::random_v4(), nullptr));
    ASSERT_TRUE(queued) << queued.error().message;
    auto view = service.run(service.analysis.wait_for(
        *application::parse_uuid((*queued)["id"].get<std::string>()), 10s, true));
    ASSERT_TRUE(view) << view.error().message;
    ASSERT_EQ((*view)["status"]["state"], "completed") << view->dump().substr(0, 600);
    const Json& answer = (*view)["result"]["value"];
    // The definition the assistant reads from the tracks publication for the same track.
    const auto published_track = tracks_snapshot_json(track.get(), "file", 1);
    ASSERT_TRUE(published_track);
    EXPECT_EQ(answer["track_definition"], (*published_track)["active_track"]["id"]);
    EXPECT_EQ(answer["track_definition"], track_definition_identity(*track).to_string());
    const Json& laps = answer["result"]["laps"];
    ASSERT_EQ(laps.size(), loaded.laps.size()) << answer.dump().substr(0, 600);
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const auto& lap = *window.app.read(loaded.laps[i]).lap;
        EXPECT_EQ(laps[i]["id"],
                  catalog_lap_identity(loaded.source, *loaded.telemetry, track, *lap).to_string())
            << i;
    }
}

}  // namespace
}  // namespace kelvanor::desk
