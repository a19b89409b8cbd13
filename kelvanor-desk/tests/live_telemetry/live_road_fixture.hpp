#pragma once
// The desk's state a live outing needs, a coordinator, and one connection whose attach task is
// played by the test: it announces links whose frames (amg.ibt, written by the test) the test
// admits into a real link control, parsed by the pipeline on its own thread.

#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/live_telemetry/session_registry.hpp"
#include "live_telemetry/live_stream_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk::live_telemetry::test {

inline const telemetry::FileHandle& amg_file() {
    static const telemetry::FileHandle file = [] {
        auto opened = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                     "ibt/amg.ibt");
        EXPECT_TRUE(opened.has_value());
        return std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    }();
    return file;
}

inline const WrittenStream& amg_stream() {
    static const WrittenStream stream = write_stream(*amg_file());
    return stream;
}

struct LiveRoad {
    kui::TestApp test_app{kui::TestAppOptions{}};
    kui::App& app = test_app.app();
    LiveConnectContext context{
        .registry = std::make_shared<LiveSessionRegistry>(),
        .authorization_generation = [] { return std::uint64_t{1}; },
        .spawn_attach =
            [this](LiveAttachTask task) {
                tasks.push_back(std::make_shared<LiveAttachTask>(std::move(task)));
            }};
    std::vector<std::shared_ptr<LiveAttachTask>> tasks;
    std::shared_ptr<LiveLinkControl> link;
    std::optional<LivePipelineThread> pipeline;
    std::optional<kui::Entity<LoadedOuting>> outing;
    // The stream's archive, when the program's telemetry sources are installed as the registry.
    std::shared_ptr<LiveArchive> archive;
    // The stream the publisher sends.
    const WrittenStream* sent = &amg_stream();

    LiveRoad() {
        install_interaction_changes(app);
        install_selected_laps(app);
        install_lap_data_updates(app);
        install_live_coordinator(app);
        install_live_health(app);
    }
    ~LiveRoad() {
        if (link)
            link->token().cancel();
    }

    // Without `announced` the test announces the first link itself.
    void attach(bool following = false, bool announced = true) {
        application::LiveDevice device{
            .device_id = "car-7",
            .device_name = "Car 7",
            .telemetry_stream_id = "stream-1",
            .logical_session_id = uuid_text(sent->header.logical_session_id),
            .epoch_id = "epoch",
            .started_at = "",
            .last_activity_at = ""};
        auto handle = begin_live_attach(context, device, "org", live_wake_signal(app), 1).value();
        outing = create_live_outing(app, "Car 7", handle.events, handle.token,
                                    std::make_shared<const LiveOrigin>(
                                        LiveOrigin{"org", "car-7", device.logical_session_id}));
        add_live_connection(app, *outing, following);
        if (announced)
            announce(1);
    }
    // The connection step of attempt `attempt`: a new link with its pipeline.
    void announce(std::uint64_t attempt) {
        if (link)
            link->token().cancel();
        pipeline.reset();
        CancellationToken link_token = tasks.back()->token.child();
        link = LiveLinkControl::create(link_token, sent->header.channels.size());
        if (!archive)
            archive = open_live_archive(sent->header);
        std::optional<LiveArchiveState> archived = start_live_archive(archive, sent->header);
        pipeline.emplace(LivePipeline(sent->header, link, live_wake_signal(app), attempt,
                                      archived ? archive : nullptr));
        LiveLinkAnnouncement announcement{sent->header, link, link_token};
        if (archived) {
            announcement.source = archive->source();
            announcement.header_receipt = std::move(archived->header_receipt);
        }
        ASSERT_FALSE(tasks.back()->events->try_push(
            LiveEvent{.attempt = attempt, .body = std::move(announcement)}));
    }
    // Runs turns until every admitted frame is parsed, applied and published (or dropped):
    // a frame counts against the reception budget until then.
    void settle() {
        for (int i = 0; i < 100000; ++i) {
            process_live_turn(app);
            if (link->queue_snapshot(std::chrono::steady_clock::now()).frames == 0)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        process_live_turn(app);
    }
    // Admits the frames, a few at a time as a publisher sends them; false once one is refused.
    bool stream(const std::vector<std::vector<std::uint8_t>>& frames) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!link->admit(frames[i], std::chrono::steady_clock::now()))
                return false;
            if (i % 8 == 7)
                settle();
        }
        settle();
        return true;
    }
    const LiveController& controller() { return live_link(app, *outing)->controller; }
    std::uint64_t samples() {
        return outing->read(app).telemetry->storage().read()->sample_count();
    }
};

}  // namespace kelvanor::desk::live_telemetry::test
