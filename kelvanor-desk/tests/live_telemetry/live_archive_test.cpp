// The archive of a live stream through the real reception side of an attachment: every link
// starts it with its header, its pipeline offers the link's frames, and the live outing tells the
// fate of each, so the archive holds exactly what the outing made of the stream. An archive that
// runs out of room stops archiving and holds the outing back in nothing.
#include <gtest/gtest.h>

#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "kelvanor-desk/live_telemetry/live_reception.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "support/base64_encoding.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::InputDecision;
using namespace std::chrono_literals;

// The program's telemetry sources on a loop of their own, as the live archives' registry.
struct ArchiveRegistry {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<application::TelemetrySources> sources =
        application::TelemetrySources::create(io.get_executor(), tracker);
    std::thread loop{[this] { io.run(); }};

    ArchiveRegistry() { install_live_archive_registry(sources); }
    ~ArchiveRegistry() {
        uninstall_live_archive_registry();
        work.reset();
        io.stop();
        loop.join();
    }
};

bool eventually(const std::function<bool()>& holds) {
    for (int i = 0; i < 2000; ++i) {
        if (holds())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

live::LiveSubscription subscription_of(const telemetry::AklnStreamHeader& header) {
    return {.id = "sub-1",
            .sdp_answer = "",
            .akln_header = encode_base64(*telemetry::encode_frame(header, 0)),
            .protocol_version = live_protocol_version,
            .schema_fingerprint = lower_hex(header.schema_fingerprint),
            .logical_session_id = uuid_text(header.logical_session_id),
            .epoch_id = uuid_text(header.stream_epoch_id),
            .expires_at = ""};
}

// A connection whose links the real reception side starts; the test is the publisher.
struct ArchivedRoad {
    test::LiveRoad road;
    std::optional<LinkReception> reception;
    std::shared_ptr<live::LiveFrameSink> sink;
    std::optional<CancellationToken> link_token;

    ArchivedRoad() {
        road.attach(false, false);
        reception.emplace(uuid_text(road.sent->header.logical_session_id),
                          road.tasks.back()->events, live_wake_signal(road.app));
    }
    ~ArchivedRoad() {
        road.tasks.back()->token.cancel();
        reception->wait_stopped();
    }
    // A new link of the attachment; the one before ends first, as the transport ends it.
    void link(std::uint64_t attempt) {
        if (link_token)
            link_token->cancel();
        link_token = road.tasks.back()->token.child();
        auto started = reception->start(attempt, subscription_of(road.sent->header), *link_token);
        ASSERT_TRUE(started) << started.error().message;
        sink = *started;
    }
    // Sends the frames a few at a time, as a publisher does, running turns until the outing has
    // decided `decided` frames in all.
    void send(const std::vector<std::vector<std::uint8_t>>& frames, std::uint64_t decided) {
        for (std::size_t first = 0; first < frames.size(); first += 8) {
            const std::size_t end = std::min(frames.size(), first + 8);
            for (std::size_t i = first; i < end; ++i)
                sink->admit(std::as_bytes(std::span(frames[i])), std::chrono::steady_clock::now());
            const std::uint64_t sent = decided - (frames.size() - end);
            for (int i = 0; i < 20000 && decided_frames() < sent; ++i) {
                process_live_turn(road.app);
                std::this_thread::sleep_for(100us);
            }
        }
        process_live_turn(road.app);
    }
    std::uint64_t decided_frames() { return road.controller().committed_frames() + skipped; }
    std::uint64_t skipped = 0;
    const LiveSourceRecord& source() { return *road.controller().source(); }
};

// What the archive published of the source, first record first, once it holds `through`.
std::vector<std::pair<InputDecision, std::optional<std::uint64_t>>> published(
    ArchiveRegistry& registry, const application::Uuid& id, std::uint64_t through) {
    for (int i = 0; i < 2000; ++i) {
        auto captured = registry.sources->capture_snapshot(id, std::nullopt);
        if (captured && captured->snapshot->boundary->last_ordinal >= through) {
            std::vector<std::pair<InputDecision, std::optional<std::uint64_t>>> records;
            for (auto segment = captured->snapshot->boundary->newest_segment; segment;
                 segment = segment->previous)
                for (auto entry = segment->entries.rbegin(); entry != segment->entries.rend();
                     ++entry)
                    records.emplace_back(entry->decision, entry->native_revision);
            std::reverse(records.begin(), records.end());
            return records;
        }
        std::this_thread::sleep_for(2ms);
    }
    auto last = registry.sources->capture_snapshot(id, std::nullopt);
    ADD_FAILURE() << "the archive never held " << through << " records: "
                  << (last ? std::to_string(last->snapshot->boundary->last_ordinal)
                           : last.error().message);
    return {};
}

// Frames before the first checkpoint are skipped, the rest applied with the outing's count of
// committed frames; a new link of the same attachment starts the same archive again with its
// header, connected at the frames committed so far.
TEST(LiveArchive, EachRecordCarriesWhatTheLiveOutingMadeOfIt) {
    ArchiveRegistry registry;
    ArchivedRoad archived;
    const auto& frames = archived.road.sent->frames;
    archived.link(1);
    // A sample frame before the checkpoint, then the checkpoint and two sample frames.
    archived.skipped = 1;
    archived.send({frames[1]}, 1);
    archived.send({frames[0], frames[1], frames[2]}, 4);
    ASSERT_EQ(archived.road.controller().committed_frames(), 3u);
    const application::Uuid id = archived.source().id();

    using Record = std::pair<InputDecision, std::optional<std::uint64_t>>;
    EXPECT_EQ(published(registry, id, 5),
              (std::vector<Record>{{InputDecision::connected, 0},
                                   {InputDecision::skipped, std::nullopt},
                                   {InputDecision::accepted, 1},
                                   {InputDecision::accepted, 2},
                                   {InputDecision::accepted, 3}}));

    // The link ends; the next one announces itself and waits for a checkpoint again, which the
    // publisher sends with its frames numbered on.
    archived.link(2);
    const auto resumed = test::write_stream(*test::amg_file(), false, 100);
    archived.send({resumed.frames[3], resumed.frames[0], resumed.frames[1]}, 6);
    ASSERT_EQ(archived.road.controller().source()->id(), id) << "one source per attachment";
    ASSERT_EQ(archived.road.controller().committed_frames(), 5u)
        << archived.road.controller().state().message;
    EXPECT_EQ(published(registry, id, 9),
              (std::vector<Record>{{InputDecision::connected, 0},
                                   {InputDecision::skipped, std::nullopt},
                                   {InputDecision::accepted, 1},
                                   {InputDecision::accepted, 2},
                                   {InputDecision::accepted, 3},
                                   {InputDecision::connected, 3},
                                   {InputDecision::skipped, std::nullopt},
                                   {InputDecision::accepted, 4},
                                   {InputDecision::accepted, 5}}));
}

// A frame the outing refuses ends the connection in error and fails its record: the archive
// holds nothing past it and says it is incomplete, instead of a stream the outing never had.
TEST(LiveArchive, AFrameTheOutingRefusesLeavesTheArchiveIncomplete) {
    ArchiveRegistry registry;
    ArchivedRoad archived;
    const auto& frames = archived.road.sent->frames;
    archived.link(1);
    archived.send({frames[0], frames[1]}, 2);
    const application::Uuid id = archived.source().id();
    ASSERT_EQ(published(registry, id, 3).size(), 3u);

    // An end through samples the outing never received.
    const auto end =
        *telemetry::encode_frame(telemetry::AklnEnd{.through = 1000, .scope = 0, .reason = 0}, 3);
    archived.sink->admit(std::as_bytes(std::span(end)), std::chrono::steady_clock::now());
    for (int i = 0; i < 20000 && !archived.road.controller().state().terminal(); ++i) {
        process_live_turn(archived.road.app);
        std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(archived.road.controller().state().kind, LiveConnectionState::Kind::error);
    EXPECT_EQ(archived.road.samples(), 64u) << "the outing keeps what it had";
    EXPECT_TRUE(eventually([&] {
        auto captured = registry.sources->capture_snapshot(id, std::nullopt);
        return !captured && captured.error().message ==
                                "The optional input archive is incomplete. A new coherent source "
                                "checkpoint is required.";
    }));
}

// An archive that runs out of its budget is incomplete for good and says so; the outing still
// receives the whole stream.
TEST(LiveArchive, AnArchiveOutOfBudgetStopsWhileTheOutingReceivesEverything) {
    ArchiveRegistry registry;
    registry.sources->archive_budget()->limit = 64 * 1024;
    ArchivedRoad archived;
    const auto& frames = archived.road.sent->frames;
    archived.link(1);
    archived.send(frames, frames.size());
    EXPECT_EQ(archived.road.controller().committed_frames(), frames.size());
    EXPECT_EQ(archived.road.samples(), test::amg_file()->state_copy().sample_count());

    const application::Uuid id = archived.source().id();
    auto captured = registry.sources->capture_snapshot(id, std::nullopt);
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error().message,
              "The optional input archive is incomplete. A new coherent source checkpoint is "
              "required.");
}

// Without the program's telemetry sources no archive is made and the stream is received alone.
TEST(LiveArchive, WithoutARegistryTheLinkRunsWithoutAnArchive) {
    ArchivedRoad archived;
    const auto& frames = archived.road.sent->frames;
    archived.link(1);
    archived.send(frames, frames.size());
    EXPECT_EQ(archived.road.controller().committed_frames(), frames.size());
    EXPECT_EQ(archived.road.controller().source(), nullptr);
    EXPECT_FALSE(live_link(archived.road.app, *archived.road.outing)->source.has_value());
}

// A link whose live outing no longer listens ends for good; a busy outing only delays it, and a
// link cancelled meanwhile ends quietly.
TEST(LiveReception, AnAnnouncementWaitsForTheLiveOutingUntilItIsTakenClosedOrCancelled) {
    test::LiveRoad road;
    road.attach(false, false);
    enum class Meanwhile { nothing_closed, room_after_a_while, link_cancelled };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing_closed, Meanwhile::room_after_a_while, Meanwhile::link_cancelled}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        auto events = std::make_shared<LiveEvents>(1);
        ASSERT_FALSE(events->try_push(LiveEvent{}));  // the one place is taken
        if (meanwhile == Meanwhile::nothing_closed)
            events->close();
        LinkReception reception(uuid_text(road.sent->header.logical_session_id), events, nullptr);
        const CancellationToken token = road.tasks.back()->token.child();
        // Longer than any fixed bound on the wait would be.
        std::jthread outing([&] {
            if (meanwhile == Meanwhile::nothing_closed)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (meanwhile == Meanwhile::room_after_a_while)
                (void)events->try_pop();
            else
                token.cancel();
        });
        auto started = reception.start(1, subscription_of(road.sent->header), token);
        outing.join();
        if (meanwhile == Meanwhile::room_after_a_while) {
            ASSERT_TRUE(started) << started.error().message;
            const std::optional<LiveEvent> announced = events->try_pop();
            ASSERT_TRUE(announced);
            EXPECT_TRUE(std::holds_alternative<LiveLinkAnnouncement>(announced->body));
            EXPECT_FALSE(token.is_cancelled());
            token.cancel();
        } else {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().message, meanwhile == Meanwhile::nothing_closed
                                                   ? "The live outing was closed"
                                                   : "Live connection cancelled");
            EXPECT_EQ(started.error().terminal, meanwhile == Meanwhile::nothing_closed);
            EXPECT_TRUE(token.is_cancelled());
        }
        reception.wait_stopped();
    }
    road.tasks.back()->token.cancel();
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
