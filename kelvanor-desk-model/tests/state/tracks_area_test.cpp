// The tracks area as the assistant reads it: the active track's description (its identity,
// sectors and geometry status), the limits and coordinate checks that make a track unavailable,
// and pages of its exact polyline, read from the current or a retained snapshot.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <thread>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/tracks_feature.hpp"
#include "kelvanor-desk-model/state/tracks_json.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using application::Uuid;
using namespace std::chrono_literals;

// `count` points on a small circle around the finish point, one sector per `sectors`.
std::shared_ptr<const telemetry::Track> circle_track(std::size_t count, std::size_t sectors = 2,
                                                     std::string name = "Ring") {
    std::vector<telemetry::Point> points;
    for (std::size_t i = 0; i < count; ++i) {
        // The angle runs from zero to one step short of a full turn, so the first point is not
        // repeated at the end. With count 4 the angles are 0, a quarter, a half and three quarters
        // of a turn.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) /
                             static_cast<double>(std::max<std::size_t>(count, 1));
        // The longitude radius is larger because a degree of longitude shrinks with the cosine of
        // the latitude: at 48 degrees, 0.0015 degrees of longitude and 0.001 degrees of latitude
        // both come to about 111 m, so the outline is nearly round on the ground.
        points.push_back({48.0 + 0.001 * std::sin(angle), 11.0 + 0.0015 * std::cos(angle)});
    }
    std::vector<telemetry::Sector> list;
    // Integer division spreads the sector starts over the outline: 100 points in 3 sectors start
    // at points 0, 33 and 66. The first sector gets a name and the rest none, which lets a test
    // see both forms.
    for (std::size_t s = 0; s < sectors; ++s)
        list.push_back({.name = s == 0 ? std::optional<std::string>("First") : std::nullopt,
                        .start_point = points.empty() ? telemetry::Point{48.0, 11.0015}
                                                      : points[s * count / sectors]});
    // Angle zero gives 48.0, 11.0015, so the finish lies on the outline itself, and the fallback
    // for an empty track is that same position.
    const telemetry::Point finish = points.empty() ? telemetry::Point{48.0, 11.0015} : points[0];
    return std::make_shared<const telemetry::Track>(finish.lat, finish.lon, points, std::move(list),
                                                    std::move(name));
}

TEST(TracksSnapshot, DescribesTheTrackItsSectorsAndItsGeometry) {
    // Having no track is a complete answer with a null active_track, not an error. Comparing the
    // dumped text also fixes the order of the members.
    const auto none = tracks_snapshot_json(nullptr, "local", 4);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->dump(), R"({"revision":4,"status":"complete","active_track":null})");

    const auto track = circle_track(100, 3);
    const auto json = tracks_snapshot_json(track.get(), "local", 7);
    ASSERT_TRUE(json) << json.error().message;
    const Json& active = (*json)["active_track"];
    std::vector<std::string> keys;
    // The expected list is not alphabetical, so this comparison holds only while the JSON type
    // keeps members in the order they were inserted.
    for (const auto& [key, value] : active.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "identity", "name", "origin", "finish_point", "point_count", "length",
                        "sectors", "display_rotation", "units", "coordinate_reference",
                        "distance_origin", "projection_origin", "geometry_status"}));
    EXPECT_EQ(active["identity"], "track_definition");
    EXPECT_EQ(active["point_count"], 100);
    EXPECT_EQ(active["geometry_status"], "complete");
    EXPECT_GT(active["length"].get<double>(), 100.0);
    ASSERT_EQ(active["sectors"].size(), 3U);
    const Json& first = active["sectors"][0];
    EXPECT_EQ(first["name"], "First");
    EXPECT_TRUE(active["sectors"][1]["name"].is_null());
    ASSERT_TRUE(first["track_distance_range"].is_array());
    EXPECT_DOUBLE_EQ(first["length"].get<double>(),
                     first["track_distance_range"][1].get<double>() -
                         first["track_distance_range"][0].get<double>());
    // The sector ranges tile the outline.
    EXPECT_DOUBLE_EQ(active["sectors"][2]["track_distance_range"][1].get<double>(),
                     active["length"].get<double>());

    // The same definition gives the same ids; a changed name, other ids.
    const auto again = tracks_snapshot_json(circle_track(100, 3).get(), "cloud", 9);
    // The second call differs in origin ("cloud") and revision (9) but not in the track, so equal
    // ids show that neither value goes into them.
    EXPECT_EQ((*again)["active_track"]["id"], active["id"]);
    EXPECT_EQ((*again)["active_track"]["sectors"][1]["id"], active["sectors"][1]["id"]);
    EXPECT_NE(active["sectors"][0]["id"], active["sectors"][1]["id"]);
    const auto renamed = tracks_snapshot_json(circle_track(100, 3, "Other").get(), "local", 9);
    EXPECT_NE((*renamed)["active_track"]["id"], active["id"]);
    // The sectors themselves are the same here; their ids change because the name of the track
    // that holds them changed.
    EXPECT_NE((*renamed)["active_track"]["sectors"][0]["id"], active["sectors"][0]["id"]);
}

TEST(TracksSnapshot, ATrackOfOnePointHasNoGeometry) {
    const auto track = circle_track(1, 1);
    const auto json = tracks_snapshot_json(track.get(), "local", 1);
    ASSERT_TRUE(json) << json.error().message;
    const Json& active = (*json)["active_track"];
    // A single point forms no segment to measure. The snapshot still succeeds and describes the
    // track, but length, projection and sector ranges are null, so a reader cannot take them for a
    // measured zero.
    EXPECT_EQ(active["geometry_status"], "unavailable");
    EXPECT_TRUE(active["length"].is_null());
    EXPECT_TRUE(active["projection_origin"].is_null());
    EXPECT_TRUE(active["sectors"][0]["track_distance_range"].is_null());
    EXPECT_TRUE(active["sectors"][0]["length"].is_null());
    // The record of a single point follows the same rule: the values that depend on the outline's
    // geometry are null.
    const Json point = track_point_record(*track, 0);
    EXPECT_TRUE(point["projected_east_north"].is_null());
    EXPECT_TRUE(point["track_distance"].is_null());
}

TEST(TracksSnapshot, TracksOverTheLimitsOrOffTheGlobeAreRefused) {
    struct Case {
        const char* name;
        std::shared_ptr<const telemetry::Track> track;
        // Empty when the track must be accepted, otherwise the code it must be refused with.
        std::optional<ErrorCode> refused;
    };
    // One latitude is moved past 90 degrees in a copy of the points, and everything else stays as
    // in a valid circle, so the coordinate check alone can be the cause of the refusal.
    const auto bad = [] {
        const auto circle = circle_track(10, 1);
        auto points = circle->points();
        points[3].lat = 91.0;
        return std::make_shared<const telemetry::Track>(
            circle->finish_point().lat, circle->finish_point().lon, std::move(points),
            circle->sectors(), circle->name());
    }();
    // The limits are tried in pairs, at the last accepted value and one past it: 65,536 points, 64
    // sectors and 1,024 bytes of name. The sector cases use ten points per sector (640 / 64 and
    // 650 / 65), far below the point limit, so that the sector count decides.
    const std::vector<Case> cases = {
        {"65,536 points", circle_track(65'536, 1), std::nullopt},
        {"65,537 points", circle_track(65'537, 1), ErrorCode::limit_exceeded},
        {"64 sectors", circle_track(640, 64), std::nullopt},
        {"65 sectors", circle_track(650, 65), ErrorCode::limit_exceeded},
        {"a 1,024-byte name", circle_track(10, 1, std::string(1024, 'n')), std::nullopt},
        {"a 1,025-byte name", circle_track(10, 1, std::string(1025, 'n')),
         ErrorCode::limit_exceeded},
        {"a latitude past the pole", bad, ErrorCode::unavailable},
    };
    for (const Case& c : cases) {
        const auto json = tracks_snapshot_json(c.track.get(), "local", 1);
        // An empty `refused` makes the right side true, so success is expected exactly when no
        // code is given. The check must be fatal because the code below reads the error and
        // dereferences `refused`.
        ASSERT_EQ(json.has_value(), !c.refused) << c.name;
        if (!json) {
            EXPECT_EQ(json.error().code, *c.refused) << c.name;
            EXPECT_EQ(json.error().message, *c.refused == ErrorCode::limit_exceeded
                                                ? tracks_limits_message
                                                : tracks_coordinates_message)
                << c.name;
        }
    }
}

// The program's publication, running on its own thread as the service's loop does.
struct PublicationThread {
    std::shared_ptr<application::Publication> publication = application::Publication::create();
    asio::io_context io{1};
    // Keeps io.run() from returning while the publication's coroutine is waiting and nothing else
    // is queued.
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::thread thread;
    PublicationThread() {
        // The coroutine is queued before the thread exists; it first runs when the thread enters
        // io.run().
        asio::co_spawn(io, publication->run(), asio::detached);
        thread = std::thread([this] { io.run(); });
    }
    ~PublicationThread() {
        // The order matters: closing the updates comes first, then the guard is released so that
        // io.run() can return once its work is done, and the join comes last. Joining with the
        // guard still held would wait forever, and destroying the thread without joining would end
        // the process.
        publication->close_updates();
        guard.reset();
        thread.join();
    }
};

// An app with track state, a running publication and the feature under test. set_track() changes
// the app's state alone; a read sees the change after publish() has carried it into a snapshot.
// Members go in reverse order, so the publication thread is joined before the app is destroyed.
struct TracksRig {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    PublicationThread service;
    std::shared_ptr<TracksFeature> feature;

    TracksRig() {
        // The feature is built from the counter inside the TracksRevision global, so that global
        // has to be set before the feature is made.
        install_track_state(app);
        app.set_global(TracksRevision{});
        feature = std::make_shared<TracksFeature>(app.global<TracksRevision>().counter,
                                                  service.publication);
        note_track_state_change(app);
    }

    void set_track(std::shared_ptr<const telemetry::Track> track) {
        // Picked from a list: no folder is remembered.
        track_state::set_track(CurrentTrack{.track = std::move(track), .source_path = "/t/a.ktrck"},
                               true, false, app);
    }
    // Publishes the area as the scheduler would and waits until the snapshot holds it.
    void publish(application::CaptureStamp stamp = application::CaptureStamp::now()) {
        // Taken before the push, because the publication thread may apply the update at once; a
        // revision read afterwards could already be the new one, and the wait below would run to
        // its end.
        const auto before = service.publication->load_current()->current->revision;
        auto captured = capture_tracks_publication(app);
        // The document and the payload are made from one capture, so the JSON description and the
        // kept track belong together.
        auto update = application::PublicationUpdate::publish_captured(
            std::string(tracks_area), stamp, tracks_document(*captured),
            application::Payload::of(captured));
        ASSERT_EQ(service.publication->updates().try_push(update), application::PushResult::pushed);
        // Gives up after 1000 waits of at least 1 ms instead of hanging. Running out is not
        // reported here; it shows in the caller's next checks.
        for (int i = 0;
             i < 1000 && service.publication->load_current()->current->revision == before; ++i)
            std::this_thread::sleep_for(1ms);
    }
    application::Outcome read(std::string_view operation, Json arguments) {
        // Loaded once, so the document and the snapshot passed to the feature cannot come from two
        // different publications.
        const auto current = service.publication->load_current()->current;
        return feature->read_published(operation, current->document(tracks_area), current,
                                       std::move(arguments));
    }
};

TEST(TracksArea, InspectAndGeometryPagesComeFromThePublishedTrack) {
    TracksRig rig;
    // Nothing has been published yet, so the read is refused as pending, which differs from the
    // published answer "no track" checked next.
    const auto pending = rig.read("inspect", Json::object());
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().message, tracks_pending_message);

    rig.publish();
    auto empty = rig.read("inspect", Json::object());
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE((*empty)["result"]["active_track"].is_null());
    EXPECT_EQ((*empty)["is_latest"], true);
    const auto no_track = rig.read("query_geometry", {{"track", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(no_track);
    EXPECT_EQ(no_track.error().message, "No track is active in this snapshot.");

    rig.set_track(circle_track(1000, 2));
    // The app already has the new track while the snapshot still describes none. The read is
    // refused as busy instead of returning the outdated answer, and it works again after the
    // publish that follows.
    const auto newer = rig.read("inspect", Json::object());
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().message, tracks_newer_message);
    EXPECT_EQ(newer.error().code, ErrorCode::busy);
    rig.publish();
    auto inspected = rig.read("inspect", Json::object());
    ASSERT_TRUE(inspected) << inspected.error().message;
    std::vector<std::string> keys;
    for (const auto& [key, value] : inspected->items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"snapshot_id", "revision", "latest_revision", "is_latest",
                                        "published_at_unix_ms", "age_ms", "freshness", "result"}));
    // Both ids are kept for the rest of the test: they address this 1000-point track again after
    // another one has replaced it.
    const std::string id = (*inspected)["result"]["active_track"]["id"];
    const std::string snapshot = (*inspected)["snapshot_id"];

    struct Page {
        std::uint64_t offset;
        std::uint64_t limit;
        std::size_t returned;
        Json next;
    };
    // With 1000 points, the first page returns 512 and points to offset 512; the second returns
    // the remaining 1000 - 512 = 488 and has no next offset. An offset equal to the count is an
    // empty page, not an error.
    for (const Page& p :
         {Page{0, 512, 512, 512}, Page{512, 512, 488, nullptr}, Page{1000, 512, 0, nullptr}}) {
        auto page = rig.read(
            "query_geometry",
            {{"snapshot_id", snapshot}, {"track", id}, {"offset", p.offset}, {"limit", p.limit}});
        ASSERT_TRUE(page) << page.error().message;
        const Json& result = (*page)["result"];
        EXPECT_EQ(result["returned_count"], p.returned) << p.offset;
        EXPECT_EQ(result["points"].size(), p.returned) << p.offset;
        EXPECT_EQ(result["next_offset"], p.next) << p.offset;
        EXPECT_EQ(result["original_count"], 1000);
        EXPECT_EQ(result["sparsified"], false);
        if (p.returned > 0) {
            EXPECT_EQ(result["points"][0]["index"], p.offset);
            EXPECT_TRUE(result["points"][0]["projected_east_north"].is_array());
        }
    }
    // The values just outside the usable range: 512 was accepted above, while 0 and 513 are
    // refused rather than clamped.
    for (const std::uint64_t limit : {0, 513}) {
        const auto refused = rig.read("query_geometry", {{"track", id}, {"limit", limit}});
        ASSERT_FALSE(refused) << limit;
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    }
    // A well-formed id of some other track is a conflict, unlike the same request made while no
    // track was active.
    const auto wrong = rig.read("query_geometry", {{"track", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ErrorCode::conflict);
    const auto unknown = rig.read("delete", Json::object());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown track operation.");

    // A new track: the old snapshot keeps paging the old one only when older state is allowed.
    rig.set_track(circle_track(300, 1, "Short"));
    rig.publish();
    // The track id matches the one in the named snapshot, so the conflict comes from the
    // snapshot's age and not from the id.
    const auto stale = rig.read("query_geometry", {{"snapshot_id", snapshot}, {"track", id}});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    auto kept = rig.read("query_geometry",
                         {{"snapshot_id", snapshot}, {"track", id}, {"allow_older", true}});
    ASSERT_TRUE(kept) << kept.error().message;
    // 1000 rather than the new track's 300 shows that the points came from the retained snapshot.
    EXPECT_EQ((*kept)["result"]["original_count"], 1000);
    EXPECT_EQ((*kept)["is_latest"], false);
}

// The ages of a read are counted on the monotonic clock: a capture made 5 s ago is 5 s old in
// the freshness record however little the wall clock says has passed, while the read itself is
// as old as the area's publication, made just now.
TEST(TracksArea, TheAgeOfAReadCountsFromThePublicationAndItsFreshnessFromTheCapture) {
    TracksRig rig;
    rig.set_track(circle_track(10, 1));
    application::CaptureStamp stamp = application::CaptureStamp::now();
    // Moving the capture back leaves the moment of publication alone, so the delay between the two
    // is at least 5000 ms while the age of the read starts near zero.
    stamp.captured_at -= 5s;
    rig.publish(stamp);
    auto inspected = rig.read("inspect", Json::object());
    ASSERT_TRUE(inspected) << inspected.error().message;
    EXPECT_LT((*inspected)["age_ms"].get<std::uint64_t>(), 5000U);
    EXPECT_GE((*inspected)["freshness"]["age_ms"].get<std::uint64_t>(), 5000U);
    EXPECT_GE((*inspected)["freshness"]["publication_delay_ms"].get<std::uint64_t>(), 5000U);
}

TEST(TracksArea, AnUnavailableTrackIsPublishedWithItsReasonAndTheCommandsCheckTheRevision) {
    TracksRig rig;
    // One point over the limit, so the track is current in the app but cannot be described.
    rig.set_track(circle_track(65'537, 1));
    rig.publish();
    const auto current = rig.service.publication->load_current()->current;
    EXPECT_EQ(current->document(tracks_area)["status"], "unavailable");
    const auto read = rig.read("inspect", Json::object());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, tracks_limits_message);

    const std::uint64_t generation = rig.app.global<GlobalTrack>().generation;
    // The revision check still hands out the whole track, all 65,537 points: being unavailable to
    // readers does not keep a command from getting it.
    const auto track = check_expected_track_revision(*current, generation);
    ASSERT_TRUE(track) << track.error().message;
    EXPECT_EQ((*track)->points().size(), 65'537U);
    // No track was set in between; a generation one off from the published one is enough for a
    // conflict.
    const auto moved = check_expected_track_revision(*current, generation + 1);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::conflict);
    // The source comes out of the snapshot, not the app, and carries the path that the rig's
    // set_track() gave.
    const auto source = published_track_source(*current);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->source);
    EXPECT_EQ(source->source->text, "/t/a.ktrck");
    EXPECT_TRUE(source->source->flag);
    EXPECT_FALSE(source->from_cloud);
}

TEST(TracksArea, ATrackCommandInstallsItsTrackWithItsOriginOnlyAtTheRevisionItRead) {
    TracksRig rig;
    const std::uint64_t start = rig.app.global<GlobalTrack>().generation;
    const track_state::ActiveTrackOrigin cloud{
        .source_text = "cloud/ring.ktrck", .flag = false, .from_cloud = true};

    // The caller claims a revision one ahead of the current one. The refusal must leave the state
    // alone, which the unchanged generation shows.
    const auto stale = track_state::set_active_track(start + 1, circle_track(50), cloud, rig.app);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    EXPECT_EQ(rig.app.global<GlobalTrack>().generation, start);

    const auto installed = track_state::set_active_track(start, circle_track(50), cloud, rig.app);
    ASSERT_TRUE(installed) << installed.error().message;
    // The returned value is the generation after the install, which the next command has to
    // present.
    EXPECT_EQ(*installed, start + 1);
    EXPECT_TRUE(track_state::is_prepared(rig.app));
    EXPECT_EQ(track_state::active_track_origin(rig.app).source_text, "cloud/ring.ktrck");
    rig.publish();
    const auto current = rig.service.publication->load_current()->current;
    EXPECT_EQ(current->document(tracks_area)["active_track"]["origin"], "cloud");
    const auto origin = read_active_track_origin(*current);
    ASSERT_TRUE(origin);
    EXPECT_TRUE(origin->from_cloud);
    EXPECT_EQ(origin->source->text, "cloud/ring.ktrck");
    // The number returned by the install is also the one the snapshot was published under, so a
    // command can compare the two directly.
    EXPECT_TRUE(check_expected_track_revision(*current, *installed));

    // Clearing leaves no cloud mark behind; a later local track is local again.
    const auto cleared = track_state::set_active_track(*installed, nullptr, cloud, rig.app);
    ASSERT_TRUE(cleared);
    // The cloud origin was passed along with the null track, so false here shows that the mark is
    // not simply copied from the argument.
    EXPECT_FALSE(rig.app.global<GlobalTrack>().from_cloud);
    rig.set_track(circle_track(20));
    EXPECT_FALSE(track_state::active_track_origin(rig.app).from_cloud);
    rig.publish();
    EXPECT_EQ(rig.service.publication->load_current()->current->document(
                  tracks_area)["active_track"]["origin"],
              "local");
}

}  // namespace
}  // namespace kelvanor::desk
