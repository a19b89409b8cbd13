// The whole live road on the loopback: a device of the cloud browser attached in the window's
// files panel, its subscription made through the cloud test server, a real WebRTC peer (werift)
// publishing a recording written by the test, and the live outing growing in the panel until
// it holds the whole file's samples and laps. A peer that dies mid-stream leaves what was
// received, shows the reconnection and is linked again once the device is back.
#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "kelvanor-desk/live_telemetry/live_attach.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_link_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "support/base64_encoding.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::live::testing {
namespace {

// The program's log records while it lives.
class CapturedLog : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& record) override {
        text_.append(record.payload.data(), record.payload.size());
        text_ += '\n';
    }
    void flush_() override {}

  private:
    std::string text_;
};

struct LogCapture {
    std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
    LogCapture() { telemetry::set_module_log_sinks({log}); }
    ~LogCapture() { telemetry::set_module_log_sinks({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

namespace lt = live_telemetry;
using Kind = lt::LiveConnectionState::Kind;
using namespace std::chrono_literals;
using orsolt::api::testing::json_reply;

std::vector<std::string> as_strings(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> written;
    for (const auto& frame : frames)
        written.emplace_back(frame.begin(), frame.end());
    return written;
}

Json stream_fields(const telemetry::AklnStreamHeader& header) {
    const auto bytes = *telemetry::encode_frame(header, 0);
    return {{"aklnHeader", lt::encode_base64(bytes)},
            {"protocolVersion", lt::live_protocol_version},
            {"schemaFingerprint", lt::lower_hex(header.schema_fingerprint)},
            {"logicalSessionId", lt::uuid_text(header.logical_session_id)},
            {"epochId", lt::uuid_text(header.stream_epoch_id)}};
}

class LiveAttachRoad : public LiveLinkTest {
  protected:
    const lt::test::WrittenStream& stream = lt::test::amg_stream();
    const std::string session_id = lt::uuid_text(stream.header.logical_session_id);
    const application::LiveDevice listed_device{
        .device_id = "device-1",
        .device_name = "Car 7",
        .telemetry_stream_id = "stream-1",
        .logical_session_id = session_id,
        .epoch_id = lt::uuid_text(stream.header.stream_epoch_id),
        .started_at = "2026-12-28T10:00:00Z",
        .last_activity_at = "2026-12-28T10:05:00Z"};
    std::optional<desk::testing::PanelWindow> w;

    void SetUp() override {
        subscription_stream = stream_fields(stream.header);
        const Json listed{{"items",
                           {{{"deviceId", listed_device.device_id},
                             {"deviceName", listed_device.device_name},
                             {"telemetryStreamId", listed_device.telemetry_stream_id},
                             {"logicalSessionId", listed_device.logical_session_id},
                             {"epochId", listed_device.epoch_id},
                             {"startedAt", listed_device.started_at},
                             {"lastActivityAt", listed_device.last_activity_at}}}}};
        start_server({{devices_route, {json_reply(200, listed.dump())}}});
        w.emplace();
        lt::install_live_coordinator(w->app);
        lt::install_live_health(w->app);
        lt::install_live_attach(w->app,
                                {.session = session,
                                 .peer = {.stun_host = "", .local_addresses = {"127.0.0.1"}},
                                 .timings = timings});
    }
    void TearDown() override {
        // The runner cancels its tasks and waits for their teardown before the server goes.
        if (w)
            lt::uninstall_live_attach(w->app);
        w.reset();
        LiveLinkTest::TearDown();
    }

    // Runs the window's live turns until `done` holds or the time is up.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            lt::process_live_turn(w->app);
            w->test_app.run_until_parked();
            std::this_thread::sleep_for(1ms);
        }
        w->settle();
        return true;
    }
    const lt::LiveController& controller(const kui::Entity<LoadedOuting>& outing) {
        return lt::live_link(w->app, outing)->controller;
    }
    std::uint64_t samples(const kui::Entity<LoadedOuting>& outing) {
        return outing.read(w->app).telemetry->storage().read()->sample_count();
    }
    void expect_whole_file(const kui::Entity<LoadedOuting>& outing) {
        const telemetry::TelemetryFileState whole = lt::test::amg_file()->state_copy();
        const telemetry::TelemetryFileState live = outing.read(w->app).telemetry->state_copy();
        ASSERT_EQ(live.sample_count(), whole.sample_count());
        ASSERT_EQ(live.channels->size(), whole.channels->size());
        for (std::uint64_t i = 0; i < whole.sample_count(); i += 89) {
            EXPECT_EQ(live.time_column()[i], whole.time_column()[i]) << i;
            for (std::size_t c = 0; c < whole.channels->size(); ++c)
                EXPECT_EQ((*live.channels)[c].values.value_as_float(i),
                          (*whole.channels)[c].values.value_as_float(i))
                    << "sample " << i << " channel " << c;
        }
        const auto file_laps = telemetry::whole_file_laps(lt::test::amg_file(), nullptr);
        const auto& laps = outing.read(w->app).laps;
        ASSERT_EQ(laps.size(), file_laps.size());
        for (std::size_t i = 0; i < laps.size(); ++i) {
            const telemetry::LapPtr& lap = lap_snapshot(w->app, laps[i]);
            EXPECT_EQ(lap->start, file_laps[i].start);
            EXPECT_EQ(lap->end, file_laps[i].end);
        }
    }
    bool shows(const std::string& text) {
        const auto texts = w->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(LiveAttachRoad, AnAttachedDeviceGrowsItsOutingInTheFilesPanelUntilItIsTheWholeFile) {
    start_device(as_strings(stream.frames));
    auto outing = lt::attach_live_device(w->app, listed_device, "team-1");
    ASSERT_TRUE(outing.has_value()) << outing.error();
    EXPECT_EQ(w->state().outings.size(), 1u) << "listed at once, before any frame";
    // Before the header, the views read the placeholder's channels with the stream's units.
    std::vector<std::pair<std::string, telemetry::CanonicalUnit>> units;
    for (const auto& entry : outing->read(w->app).telemetry->channel_catalog())
        units.emplace_back(entry.name.name, entry.unit);
    const std::vector<std::pair<std::string, telemetry::CanonicalUnit>> expected_units = {
        {"speed", telemetry::CanonicalUnit::Speed},
        {"heading", telemetry::CanonicalUnit::Angle},
        {"latitude", telemetry::CanonicalUnit::Angle},
        {"longitude", telemetry::CanonicalUnit::Angle},
        {"distance", telemetry::CanonicalUnit::Distance}};
    EXPECT_EQ(units, expected_units);
    EXPECT_TRUE(lt::is_live_device_added(w->app, session_id));
    EXPECT_EQ(lt::attach_live_device(w->app, listed_device, "team-1").error(),
              lt::session_added_message);

    const std::uint64_t whole = lt::test::amg_file()->state_copy().sample_count();
    std::uint64_t seen_growing = 0;
    ASSERT_TRUE(run_until([&] {
        const std::uint64_t now = samples(*outing);
        if (now > 0 && now < whole)
            seen_growing = now;
        return now == whole;
    })) << samples(*outing)
        << " of " << whole << ", " << controller(*outing).state().name();
    EXPECT_GT(seen_growing, 0u) << "the outing grows frame by frame";
    EXPECT_EQ(controller(*outing).state().kind, Kind::receiving);
    EXPECT_EQ(controller(*outing).committed_frames(), stream.frames.size());
    expect_whole_file(*outing);
    EXPECT_TRUE(shows("Car 7"));
    EXPECT_TRUE(shows("Live"));
    EXPECT_TRUE(desk::testing::save_screenshot(w->window, w->app, "live_attach_receiving.png"));

    // Disconnecting keeps the outing; the attach task ends, deletes its subscription and
    // gives the session back.
    ASSERT_TRUE(lt::disconnect_live_connection(w->app, outing->id()));
    ASSERT_TRUE(run_until([&] {
        return !lt::is_live_device_added(w->app, session_id) &&
               count_of(*server, delete_route) == 1;
    }));
    EXPECT_EQ(controller(*outing).state().kind, Kind::disconnected);
    EXPECT_EQ(samples(*outing), whole);
    EXPECT_TRUE(shows("Disconnected"));
}

TEST_F(LiveAttachRoad, APeerKilledMidStreamKeepsWhatWasReceivedAndTheLinkComesBack) {
    LogCapture capture;
    start_device(as_strings(stream.frames), {.interval_ms = 4});
    auto outing = lt::attach_live_device(w->app, listed_device, "team-1", true);
    ASSERT_TRUE(outing.has_value()) << outing.error();
    const std::uint64_t whole = lt::test::amg_file()->state_copy().sample_count();
    ASSERT_TRUE(run_until([&] { return samples(*outing) >= whole / 4; }));
    // The device dies without a word; until it is back, the cloud cannot reach it.
    kill_device();
    {
        std::lock_guard lock(device_mutex);
        LiveLinkTest::device.reset();
    }
    ASSERT_TRUE(run_until([&] { return controller(*outing).state().kind == Kind::reconnecting; }))
        << controller(*outing).state().name();
    const std::uint64_t kept = samples(*outing);
    EXPECT_GE(kept, whole / 4);
    EXPECT_LT(kept, whole);
    EXPECT_TRUE(shows("Reconnecting"));
    EXPECT_TRUE(desk::testing::save_screenshot(w->window, w->app, "live_attach_reconnecting.png"));

    // The device is back with the same session: it publishes a checkpoint and its samples again
    // under later frame numbers; the next attempt links to it and the outing takes the stream
    // up from that checkpoint.
    const auto resumed = lt::test::write_stream(*lt::test::amg_file(), false, 100000);
    start_device(as_strings(resumed.frames));
    ASSERT_TRUE(run_until([&] { return samples(*outing) == whole; }))
        << samples(*outing) << " of " << whole << ", " << controller(*outing).state().name() << " "
        << controller(*outing).state().message;
    EXPECT_EQ(controller(*outing).state().kind, Kind::receiving);
    EXPECT_GT(controller(*outing).generation(), 1u);
    EXPECT_GE(count_of(*server, devices_route), 1u) << "the device is looked up before a retry";
    expect_whole_file(*outing);
    // The outing only read "Reconnecting"; why each attempt failed is in the log.
    EXPECT_NE(capture.log->text().find("Live telemetry attempt 1 failed and is tried again: "),
              std::string::npos)
        << capture.log->text();
}

// The cloud answers with the header of another session than the one the user added: the
// attachment ends at once with the reason shown, before any frame, and gives the session back.
TEST_F(LiveAttachRoad, AHeaderOfAnotherSessionEndsTheAttachmentBeforeAnyFrame) {
    telemetry::AklnStreamHeader other = stream.header;
    other.logical_session_id[0] ^= 0xff;
    subscription_stream = stream_fields(other);
    start_device(as_strings(stream.frames));
    auto outing = lt::attach_live_device(w->app, listed_device, "team-1");
    ASSERT_TRUE(outing.has_value()) << outing.error();
    ASSERT_TRUE(run_until([&] { return controller(*outing).state().terminal(); }));
    EXPECT_EQ(controller(*outing).state(), lt::LiveConnectionState::error(lt::new_session_message));
    EXPECT_EQ(samples(*outing), 0u);
    EXPECT_EQ(count_of(*server, create_route), 1u) << "a refused header is not retried";
    ASSERT_TRUE(run_until([&] { return !lt::is_live_device_added(w->app, session_id); }));
    EXPECT_EQ(w->state().outings.size(), 1u) << "the outing stays, with its state";
    EXPECT_TRUE(shows("Disconnected")) << "the reason is the status's tooltip";
    EXPECT_TRUE(desk::testing::save_screenshot(w->window, w->app, "live_attach_refused.png"));
}

// Laps around a circuit with its track loaded, published at ten times the speed they were
// driven: each lap appears in the panel as it is completed, and once the device ends the
// session the live laps are the whole file's and the link is finished.
TEST_F(LiveAttachRoad, LapsOfACircuitStreamedAtTenTimesTheirSpeedAreTheWholeFilesLaps) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0)
        .drive(62.0, 62.0)
        .drive(61.0, 61.0)
        .drive(63.0, 63.0)
        .drive(20.0, 60.0);
    const telemetry::FileHandle file = builder.build();
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           w->app);
    const lt::test::WrittenStream circuit = lt::test::write_stream(*file, true);
    ASSERT_EQ(circuit.header.logical_session_id, stream.header.logical_session_id);
    subscription_stream = stream_fields(circuit.header);
    // 64 rows of 20 Hz a frame: 3.2 s of driving, sent every 320 ms.
    start_device(as_strings(circuit.frames), {.interval_ms = 320});
    auto outing = lt::attach_live_device(w->app, listed_device, "team-1", true);
    ASSERT_TRUE(outing.has_value()) << outing.error();

    std::vector<std::size_t> seen;
    ASSERT_TRUE(run_until(
        [&] {
            const std::size_t laps = outing->read(w->app).laps.size();
            if (seen.empty() || seen.back() != laps)
                seen.push_back(laps);
            return controller(*outing).state().terminal();
        },
        120s));
    EXPECT_EQ(controller(*outing).state().kind, Kind::finished)
        << controller(*outing).state().message;

    EXPECT_GT(seen.size(), 3u) << "the laps came one by one";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "laps only grow";
    const auto file_laps = telemetry::whole_file_laps(file, track);
    const auto& laps = outing->read(w->app).laps;
    ASSERT_EQ(laps.size(), file_laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const telemetry::LapPtr& lap = lap_snapshot(w->app, laps[i]);
        EXPECT_NEAR(lap->start, file_laps[i].start, 1e-9) << i;
        EXPECT_NEAR(lap->end, file_laps[i].end, 1e-9) << i;
        EXPECT_EQ(lap->kind, file_laps[i].kind) << i;
        EXPECT_TRUE(laps[i].read(w->app).complete) << i;
    }
    EXPECT_EQ(samples(*outing), file->state_copy().sample_count());
    EXPECT_TRUE(shows("Finished"));
    EXPECT_TRUE(desk::testing::save_screenshot(w->window, w->app, "live_attach_circuit.png"));
}

// The program's telemetry sources and the analysis worker on the service's loop, the sources as
// the live archives' registry, and the assistant's telemetry operations over them.
struct ArchiveSources {
    desk::testing::ServiceThread service;
    std::shared_ptr<application::TelemetrySources> sources;
    std::optional<application::TelemetryQueryFeature> telemetry;

    ArchiveSources() {
        service.tracker->set_assistant_access(true);
        sources = application::TelemetrySources::create(service.io.get_executor(), service.tracker);
        telemetry.emplace(
            sources, std::make_shared<application::AnalysisServiceSubmitter>(service.analysis));
        lt::install_live_archive_registry(sources);
    }
    ~ArchiveSources() { lt::uninstall_live_archive_registry(); }
    Json listed() {
        for (int i = 0; i < 100; ++i) {
            if (auto list = sources->list_published_sources())
                return (*list)["outings"];
            std::this_thread::sleep_for(5ms);
        }
        return nullptr;
    }
    // The result of one telemetry operation run in the worker.
    Json ask(const std::string& operation, Json arguments) {
        auto queued = service.run(telemetry->run_background(
            operation, std::move(arguments), application::Uuid::random_v4(), nullptr));
        if (!queued)
            return Json{{"refused", queued.error().message}};
        const application::Uuid job = *application::parse_uuid((*queued)["id"].get<std::string>());
        auto view = service.run(service.analysis.wait_for(job, 10s, true));
        if (!view)
            return Json{{"refused", view.error().message}};
        return *view;
    }
};

// Every archived record from the first on: its decision, revision and bytes.
std::vector<const application::ArchivedInput*> archived(const application::AcceptedBoundary& at) {
    std::vector<const application::ArchivedInput*> records;
    for (auto segment = at.newest_segment; segment; segment = segment->previous)
        for (auto entry = segment->entries.rbegin(); entry != segment->entries.rend(); ++entry)
            records.push_back(&*entry);
    std::reverse(records.begin(), records.end());
    return records;
}

// A stream being received is archived as it arrives and listed as a live source: the header
// the link connected with, then every frame byte for byte with the count of frames the outing
// had committed with it; the assistant captures it, reads its channels and has the analysis
// worker find its laps from the archive alone, and a detach shows.
TEST_F(LiveAttachRoad, AReceivedStreamIsArchivedAsItArrivesAndListedAsALiveSource) {
    ArchiveSources archive;
    // Frames far enough apart that a loaded machine still sees the listing before the last one.
    start_device(as_strings(stream.frames), {.interval_ms = 12});
    auto outing = lt::attach_live_device(w->app, listed_device, "team-1");
    ASSERT_TRUE(outing.has_value()) << outing.error();

    const std::uint64_t whole = lt::test::amg_file()->state_copy().sample_count();
    Json seen_growing = nullptr;
    ASSERT_TRUE(run_until([&] {
        const Json listed = archive.listed();
        if (samples(*outing) < whole && listed.size() == 1 &&
            listed[0]["input_boundary"] != nullptr)
            seen_growing = listed[0];
        return samples(*outing) == whole;
    })) << samples(*outing);
    ASSERT_NE(seen_growing, nullptr) << "listed while the stream still arrives";
    EXPECT_EQ(seen_growing["origin"], "live");
    EXPECT_EQ(seen_growing["state"], "live");

    const lt::LiveOutingLink& link = *lt::live_link(w->app, *outing);
    ASSERT_TRUE(link.controller.source());
    ASSERT_TRUE(link.source.has_value()) << "live health names the source";
    EXPECT_EQ(*link.source, link.controller.source()->id());
    const application::Uuid id = *link.source;
    EXPECT_EQ(w->app.read(*outing).source, id) << "the outing is named by its live source";

    // Everything committed is sealed in the archive once the publisher has caught up.
    std::optional<application::CapturedSnapshot> captured;
    std::string refusal;
    ASSERT_TRUE(run_until([&] {
        auto capture = archive.sources->capture_snapshot(id, std::nullopt);
        if (!capture) {
            refusal = capture.error().message;
            return false;
        }
        captured = std::move(*capture);
        return captured->snapshot->boundary->last_ordinal == stream.frames.size() + 1;
    })) << refusal;
    const application::AcceptedBoundary& boundary = *captured->snapshot->boundary;
    EXPECT_EQ(boundary.source_id, id);
    EXPECT_EQ(boundary.native_revision, stream.frames.size());
    const auto records = archived(boundary);
    ASSERT_EQ(records.size(), stream.frames.size() + 1);
    EXPECT_EQ(records[0]->decision, application::InputDecision::connected);
    EXPECT_EQ(records[0]->payload, *telemetry::encode_frame(stream.header, 0));
    for (std::size_t i = 0; i < stream.frames.size(); ++i) {
        const application::ArchivedInput& record = *records[i + 1];
        ASSERT_EQ(record.ordinal, i + 2);
        ASSERT_EQ(record.decision, application::InputDecision::accepted) << i;
        ASSERT_EQ(record.native_revision, i + 1);
        ASSERT_EQ(record.payload, stream.frames[i]) << "frame " << i;
    }
    auto catalog = archive.sources->read_channel_catalog(id, std::nullopt);
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ((*catalog)["channels"].size(), stream.header.channels.size());

    // The analysis worker reads the stream from the archive: its laps are the whole file's.
    const Json laps = archive.ask(
        "list_laps",
        {{"source", id.to_string()}, {"offset", 0}, {"limit", 256}, {"sectors", false}});
    ASSERT_TRUE(laps.contains("status")) << laps.dump();
    ASSERT_EQ(laps["status"]["state"], "completed") << laps.dump().substr(0, 600);
    const Json& answer = laps["result"]["value"];
    EXPECT_EQ(answer["input_boundary"], stream.frames.size() + 1);
    const auto file_laps = telemetry::whole_file_laps(lt::test::amg_file(), nullptr);
    const Json& found = answer["result"]["laps"];
    ASSERT_EQ(found.size(), file_laps.size()) << found.dump();
    for (std::size_t i = 0; i < file_laps.size(); ++i) {
        EXPECT_EQ(found[i]["start_file_index"], file_laps[i].start) << i;
        EXPECT_EQ(found[i]["end_file_index"], file_laps[i].end) << i;
    }

    ASSERT_TRUE(lt::disconnect_live_connection(w->app, outing->id()));
    ASSERT_TRUE(run_until([&] {
        const Json listed = archive.listed();
        return listed.size() == 1 && listed[0]["state"] == "disconnected";
    })) << archive.listed().dump();
    EXPECT_EQ(samples(*outing), whole) << "the outing keeps what it received";
}

}  // namespace
}  // namespace kelvanor::desk::live::testing
