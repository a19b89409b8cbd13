// Track changes prepared by the real analysis worker and read back as the files panel would
// install them.
#include "kelvanor-desk/files_panel/track_change_preparation.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

telemetry::FileHandle circuit_outing(int laps) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

// The circuit with its sectors moved: another definition of the same place.
telemetry::TrackHandle moved_sectors_track() {
    CircuitSpec spec;
    spec.sector_angles = {0.0, 90.0, 180.0, 270.0};
    return telemetry::testing::make_circuit_track(spec);
}

Json definition(const telemetry::Track& track) {
    return {{"kind", "definition"}, {"track", telemetry::track_to_json_value(track)}};
}

// A transfer still wanted for an hour.
PublicationWait still_wanted() {
    return {.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1)};
}

struct Rig {
    testing::ServiceThread service;
    telemetry::TrackHandle track = telemetry::testing::make_circuit_track(CircuitSpec{});
    std::shared_ptr<application::TelemetrySources> registry =
        application::TelemetrySources::create(service.io.get_executor(), service.tracker);
    std::vector<application::SourceHandle> published;

    // An outing timed against the current track and published with it.
    TrackChangeSource source(int laps, bool enabled = true) {
        const telemetry::FileHandle file = circuit_outing(laps);
        TrackChangeSource made{.source = Uuid::random_v4(),
                               .file = file,
                               .laps = detect_outing_laps(file, track).laps,
                               .enabled = enabled};
        published.push_back(testing::publish_outing_source(*registry, made.source, *file, track));
        return made;
    }
    std::expected<PreparedTrackChange, application::ApplicationError> prepare(
        TrackChangeInputs inputs) {
        inputs.registry = registry;
        return service.run(
            prepare_track_change_with_worker(service.analysis, Uuid::nil(), std::move(inputs)));
    }
    std::expected<PreparedTrackChange, application::ApplicationError> prepare_unpublished(
        TrackChangeInputs inputs) {
        return service.run(
            prepare_track_change_with_worker(service.analysis, Uuid::nil(), std::move(inputs)));
    }
};

TEST(TrackChangePreparation, TheWorkerReDetectsEveryOutingAgainstTheNewDefinition) {
    Rig rig;
    const telemetry::TrackHandle moved = moved_sectors_track();
    TrackChangeInputs inputs{.sources = {rig.source(3), rig.source(4, false)},
                             .current_track = rig.track,
                             .selection = definition(*moved)};
    auto prepared = rig.prepare(inputs);
    ASSERT_TRUE(prepared) << prepared.error().message;
    ASSERT_EQ(prepared->outings.size(), 2u);
    ASSERT_TRUE(prepared->track);
    EXPECT_EQ(telemetry::track_to_json(*prepared->track), telemetry::track_to_json(*moved));
    for (std::size_t s = 0; s < 2; ++s) {
        const auto expected = detect_outing_laps(inputs.sources[s].file, moved).laps;
        const auto& laps = prepared->outings[s].laps;
        ASSERT_EQ(laps.size(), expected.size()) << s;
        for (std::size_t i = 0; i < laps.size(); ++i) {
            EXPECT_DOUBLE_EQ(laps[i]->duration(), expected[i]->duration()) << s << " " << i;
            EXPECT_EQ(laps[i]->sectors().size(), 4u);
        }
        EXPECT_EQ(prepared->outings[s].identity, inputs.sources[s].source.bytes);
        EXPECT_TRUE(prepared->outings[s].optimal);
    }
    // Only the enabled outing gives the optimal lap across them, and the bests.
    ASSERT_TRUE(prepared->global_optimal);
    for (const telemetry::LapPtr& piece : prepared->global_optimal->pieces)
        EXPECT_EQ(piece->file->storage(), inputs.sources[0].file->storage());
    const telemetry::BestTimes enabled = telemetry::best_times(prepared->outings[0].laps, 4);
    ASSERT_TRUE(prepared->best_lap_time);
    EXPECT_EQ(prepared->best_lap_time, enabled.best_lap);
    EXPECT_EQ(prepared->best_sector_times, enabled.best_sectors);
    EXPECT_EQ(prepared->best_sector_times.size(), 4u);
    EXPECT_FALSE(prepared->channels) << "no channel list was given";
}

TEST(TrackChangePreparation, TheWorkersRefusalsReachTheCaller) {
    Rig rig;
    TrackChangeInputs clear{
        .sources = {rig.source(2)}, .current_track = rig.track, .selection = {{"kind", "none"}}};
    auto refused = rig.prepare(clear);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().details.at("status"), "requires_track_choice");
    clear.allow_without_track = true;
    auto cleared = rig.prepare(clear);
    ASSERT_TRUE(cleared) << cleared.error().message;
    EXPECT_FALSE(cleared->track);
    EXPECT_EQ(cleared->outings[0].laps.size(), 1u);

    // Laps the panel no longer agrees on with the worker: the change waits for them.
    TrackChangeInputs stale{.sources = {rig.source(2)},
                            .current_track = rig.track,
                            .selection = definition(*moved_sectors_track())};
    stale.sources[0].laps.pop_back();
    EXPECT_EQ(rig.prepare(stale).error().code, application::ErrorCode::conflict);
}

// Each outing is sent as its published snapshot: without the registry that publishes them the
// change is refused before the worker is asked.
TEST(TrackChangePreparation, TheOutingsMustBePublished) {
    Rig rig;
    TrackChangeInputs inputs{.sources = {rig.source(2)},
                             .current_track = rig.track,
                             .selection = definition(*moved_sectors_track())};
    const auto refused = rig.prepare_unpublished(inputs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message,
              "Cannot prepare the track change: source publication is unavailable");
}

// The command that asked for the change was given up, or assistant access is closed: the change
// stops before the worker is asked.
TEST(TrackChangePreparation, AChangeGivenUpStopsAsCancelled) {
    Rig rig;
    TrackChangeInputs inputs{.sources = {rig.source(2)},
                             .current_track = rig.track,
                             .selection = definition(*moved_sectors_track())};
    // Assistant access is off, as it is on a new program.
    inputs.gate = rig.service.tracker;
    const auto closed = rig.prepare(inputs);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, application::ErrorCode::disabled);
    EXPECT_EQ(closed.error().message, "Assistant access was disabled.");
    inputs.job.cancel();
    const auto given_up = rig.prepare(inputs);
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().code, application::ErrorCode::cancelled);
    EXPECT_EQ(given_up.error().message, "The job was cancelled.");
}

// The staging areas are those of an import, and a failure to make one is told as the import's.
TEST(TrackChangePreparation, AStagingAreaThatCannotBeMadeFailsAsTheImportWould) {
    Rig rig;
    TrackChangeInputs inputs{.sources = {rig.source(2)},
                             .current_track = rig.track,
                             .selection = definition(*moved_sectors_track())};
    // The temporary folder named for this run is a plain file.
    const std::filesystem::path blocked =
        std::filesystem::temp_directory_path() / ("staging-" + Uuid::random_v4().to_string());
    std::ofstream(blocked) << "not a folder";
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> saved_tmpdir = saved ? std::optional(saved) : std::nullopt;
    ::setenv("TMPDIR", blocked.c_str(), 1);
    const auto refused = rig.prepare(inputs);
    if (saved_tmpdir)
        ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::filesystem::remove(blocked);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable);
    EXPECT_TRUE(refused.error().message.starts_with("Cannot prepare the import: "))
        << refused.error().message;
}

// A track as large as the analysis allows, with names of control characters that its JSON text
// writes six bytes each, passes the response limit: the change is refused, not digested.
TEST(TrackChangePreparation, ATrackWhoseTextPassesTheResponseLimitIsRefused) {
    const std::string name(1024, '\x01');
    std::vector<telemetry::Point> points;
    for (int i = 0; i < 4096; ++i)
        points.push_back({.lat = 52.0 + i * 1e-5, .lon = 4.0 + i * 1e-5});
    std::vector<telemetry::Sector> sectors;
    for (int i = 0; i < 64; ++i)
        sectors.push_back({.name = name, .start_point = points[static_cast<std::size_t>(i) * 64]});
    const telemetry::Track large(52.0, 4.0, points, sectors, name);
    ASSERT_TRUE(large.validate_for_analysis());
    const Uuid source = Uuid::random_v4();
    const TrackChangeInputs inputs{.sources = {TrackChangeSource{.source = source}},
                                   .current_track = nullptr,
                                   .selection = definition(large)};
    const Json reply = {
        {"receipt", {{"bytes", 100}, {"sha256", std::string(64, 'a')}, {"lap_counts", {3}}}},
        {"track", telemetry::track_to_json_value(large)},
        {"track_id", nullptr},
        {"path", nullptr},
        {"file_revision", nullptr}};
    const auto refused = check_track_reply(reply, inputs, still_wanted());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");
}

TEST(TrackChangePreparation, AChannelConfigurationChangeComesBackAsTheRebuiltOuting) {
    Rig rig;
    TrackChangeInputs inputs{.sources = {rig.source(3), rig.source(2)},
                             .current_track = rig.track,
                             .selection = definition(*moved_sectors_track())};
    const TrackChangeSource& changed = inputs.sources[1];
    const Json patch = {
        {"mappings", {{{"label", "Throttle"}, {"channel", nullptr}, {"source_unit", nullptr}}}},
        {"time_source_unit", nullptr}};
    inputs.configuration = SourceConfigurationChange{
        .source = changed.source,
        .expected_configuration_revision =
            telemetry::Configuration::of_file(*changed.file).fingerprint(),
        .patch = patch};
    AvailableExtraChannels offered;
    add_available_channels(offered, {{.system = "test", .channel = "Kept"}});
    inputs.channels = offered;
    auto prepared = rig.prepare(inputs);
    ASSERT_TRUE(prepared) << prepared.error().message;
    ASSERT_TRUE(prepared->reconfigured);
    // The channel list comes back with the rebuilt outing's channels after those it held.
    ASSERT_TRUE(prepared->channels);
    const auto items = outing_channel_items(**prepared->reconfigured);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(prepared->channels->channels.front().channel, "Kept");
    for (const RecordedChannelItem& item : items)
        EXPECT_TRUE(prepared->channels->members->contains({item.system, item.channel}))
            << item.system << " " << item.channel;
    EXPECT_EQ((*prepared->reconfigured)->sample_count(), changed.file->sample_count());
    EXPECT_EQ(prepared->configuration_change["source"], changed.source.to_string());
    ASSERT_EQ(prepared->outings.size(), 2u);
    // The rebuilt outing is the one its laps belong to now.
    ASSERT_FALSE(prepared->outings[1].laps.empty());
    EXPECT_EQ(prepared->outings[1].laps[0]->file->storage(), (*prepared->reconfigured)->storage());

    // A change made against another configuration revision is refused by the worker.
    inputs.configuration->expected_configuration_revision = std::string(64, '0');
    EXPECT_EQ(rig.prepare(inputs).error().code, application::ErrorCode::conflict);
}

// A configuration to restore is read as a configuration and checked against the outing before it
// is compared with the one the worker put back: a role it leaves out is a role without a
// channel, and a time unit left out is none.
TEST(TrackChangePreparation, ARestoredConfigurationIsComparedAsAConfiguration) {
    Rig rig;
    TrackChangeInputs inputs{.sources = {rig.source(2)},
                             .current_track = rig.track,
                             .selection = definition(*rig.track)};
    const TrackChangeSource& changed = inputs.sources[0];
    const telemetry::Configuration current = telemetry::Configuration::of_file(*changed.file);
    Json sparse = telemetry::configuration_to_json(current);
    std::vector<std::string> unassigned;
    for (const auto& [label, assignment] : sparse["assignments"].items())
        if (assignment == "None")
            unassigned.push_back(label);
    ASSERT_FALSE(unassigned.empty()) << sparse.dump();
    for (const std::string& label : unassigned)
        sparse["assignments"].erase(label);
    ASSERT_TRUE(sparse["time_unit"].is_null());
    sparse.erase("time_unit");
    inputs.configuration =
        SourceConfigurationChange{.source = changed.source,
                                  .expected_configuration_revision = current.fingerprint(),
                                  .restore = sparse};
    auto prepared = rig.prepare(inputs);
    ASSERT_TRUE(prepared) << prepared.error().message;
    ASSERT_TRUE(prepared->reconfigured);
    EXPECT_EQ(telemetry::Configuration::of_file(**prepared->reconfigured), current);
}

// The worker leaves an archive it wrote at the path it was given even when the change fails
// later; the staging areas those paths lie in are removed all the same.
TEST(TrackChangePreparation, AChangeRefusedAfterItsReconfigurationLeavesNoStagingBehind) {
    testing::TemporaryFolder folder;
    const std::filesystem::path staging_root = folder.path() / "tmp";
    std::filesystem::create_directory(staging_root);
    const std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", staging_root.c_str(), 1);
    {
        Rig rig;
        // Clearing the track of an outing without a recorded finish line is refused only after
        // the reconfigured outing was written.
        TrackChangeInputs inputs{.sources = {rig.source(2)},
                                 .current_track = rig.track,
                                 .selection = {{"kind", "none"}}};
        const TrackChangeSource& changed = inputs.sources[0];
        inputs.configuration = SourceConfigurationChange{
            .source = changed.source,
            .expected_configuration_revision =
                telemetry::Configuration::of_file(*changed.file).fingerprint(),
            .patch = {{"mappings",
                       {{{"label", "Throttle"}, {"channel", nullptr}, {"source_unit", nullptr}}}},
                      {"time_source_unit", nullptr}}};
        const auto refused = rig.prepare(inputs);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().details.at("status"), "requires_track_choice");
    }
    EXPECT_TRUE(std::filesystem::is_empty(staging_root));
    if (saved_tmpdir.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

TEST(TrackChangePreparation, AReplyThatDoesNotDescribeTheRequestIsRefused) {
    const PublicationWait wanted = still_wanted();
    const telemetry::TrackHandle track = moved_sectors_track();
    const Uuid source = Uuid::random_v4();
    const TrackChangeInputs inputs{.sources = {TrackChangeSource{.source = source}},
                                   .current_track = nullptr,
                                   .selection = definition(*track)};
    const std::string text = telemetry::track_to_json(*track);
    const Json good = {
        {"receipt", {{"bytes", 100}, {"sha256", std::string(64, 'a')}, {"lap_counts", {3}}}},
        {"track", telemetry::track_to_json_value(*track)},
        {"track_id", application::identity_digest(Uuid::nil(), "track", text).to_string()},
        {"path", nullptr},
        {"file_revision", nullptr},
        {"sources", {source.to_string()}},
        {"source_samples_transferred", 0},
        {"configuration", nullptr}};
    ASSERT_TRUE(check_reply_sources(good, inputs));
    ASSERT_TRUE(check_track_reply(good, inputs, wanted));
    // The same definition written with its keys in another order is the one asked for.
    Json reordered = good;
    reordered["track"] = Json::object();
    std::vector<std::string> keys;
    for (const auto& item : good["track"].items())
        keys.push_back(item.key());
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        reordered["track"][*key] = good["track"][*key];
    ASSERT_NE(reordered["track"].dump(), good["track"].dump());
    EXPECT_TRUE(check_track_reply(reordered, inputs, wanted));
    struct Case {
        const char* key;
        Json value;
        std::string reason;
    };
    std::string upper_id = good["track_id"].get<std::string>();
    for (char& c : upper_id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Json other_track = good["track"];
    other_track["name"] = "Other";
    const std::vector<Case> source_cases = {
        {"sources", Json::array({Uuid::random_v4().to_string()}),
         "worker sources do not match the prepared inputs"},
        {"source_samples_transferred", 0.0, "unexpected source reconfiguration"},
        {"source_samples_transferred", 1, "unexpected source reconfiguration"},
        {"configuration", Json::object(), "unexpected source reconfiguration"},
    };
    for (const Case& c : source_cases) {
        Json reply = good;
        reply[c.key] = c.value;
        // A reply that also carries a receipt of the wrong shape fails on its sources first.
        reply["receipt"] = Json::object();
        const auto checked = check_reply_sources(reply, inputs);
        ASSERT_FALSE(checked) << c.key;
        EXPECT_EQ(checked.error().message, "Cannot prepare the track change: " + c.reason) << c.key;
    }
    const std::vector<Case> track_cases = {
        {"track_id", upper_id, "worker track identity changed"},
        {"track", other_track, "worker track identity changed"},
    };
    for (const Case& c : track_cases) {
        Json reply = good;
        reply[c.key] = c.value;
        const auto checked = check_track_reply(reply, inputs, wanted);
        ASSERT_FALSE(checked) << c.key;
        EXPECT_EQ(checked.error().message, "Cannot prepare the track change: " + c.reason) << c.key;
    }
    // With a channel configuration asked for, the sources stage leaves the reconfiguration to
    // the configured outing's own checks, which come before the track's.
    TrackChangeInputs configured = inputs;
    configured.configuration = SourceConfigurationChange{.source = source};
    Json reconfigured = good;
    reconfigured["source_samples_transferred"] = 40;
    reconfigured["configuration"] = Json::object();
    EXPECT_TRUE(check_reply_sources(reconfigured, configured));
    // The receipt is read by its record: a member it does not know is passed over, and a
    // fault of its shape fails the change with the reader's message.
    Json extra = good;
    extra["receipt"]["laps"] = 7;
    EXPECT_TRUE(check_track_reply(extra, inputs, wanted));
    const Json digest = std::string(64, 'a');
    const std::vector<std::pair<Json, std::string>> receipts = {
        {{{"bytes", 100}, {"sha256", digest}}, "missing field `lap_counts`"},
        {Json::object(), "missing field `bytes`"},
        {{{"bytes", -1}, {"sha256", digest}, {"lap_counts", {3}}},
         "invalid value: integer `-1`, expected usize"},
        {{{"bytes", 100}, {"sha256", digest}, {"lap_counts", {1.0}}},
         "invalid type: floating point `1.0`, expected usize"},
        {{{"bytes", 100}, {"sha256", 5}, {"lap_counts", {3}}},
         "invalid type: integer `5`, expected a string"},
    };
    for (const auto& [receipt, message] : receipts) {
        Json reply = good;
        reply["receipt"] = receipt;
        const auto checked = check_track_reply(reply, inputs, wanted);
        ASSERT_FALSE(checked) << receipt.dump();
        EXPECT_EQ(checked.error().message, "Cannot prepare the track change: " + message);
    }
    // The track file's revision and path are texts or null, whatever track was asked for.
    for (const char* key : {"file_revision", "path"}) {
        Json reply = good;
        reply[key] = 5;
        const auto checked = check_track_reply(reply, inputs, wanted);
        ASSERT_FALSE(checked) << key;
        EXPECT_EQ(checked.error().message,
                  "Cannot prepare the track change: invalid type: integer `5`, expected a string")
            << key;
    }
    // A reply that keeps a track where none was asked for.
    TrackChangeInputs clear = inputs;
    clear.selection = {{"kind", "none"}};
    EXPECT_EQ(check_track_reply(good, clear, wanted).error().message,
              "Cannot prepare the track change: worker did not clear the track");
    // Another definition than the one asked for, with its own identity right.
    Json renamed = good;
    renamed["track"] = other_track;
    renamed["track_id"] =
        application::identity_digest(Uuid::nil(), "track",
                                     telemetry::track_to_json(*std::make_shared<telemetry::Track>(
                                         telemetry::track_from_json_value(other_track).value())))
            .to_string();
    EXPECT_EQ(check_track_reply(renamed, inputs, wanted).error().message,
              "Cannot prepare the track change: worker returned a different track definition");
}

// The reply's receipt and track are read before the change is asked whether it is still wanted,
// and the track is checked against the request only after: a change given up or past its time
// says so rather than what is wrong with the rest of the reply.
TEST(TrackChangePreparation, AChangeGivenUpBeforeItsTrackIsCheckedSaysSo) {
    const telemetry::TrackHandle track = moved_sectors_track();
    const TrackChangeInputs inputs{.sources = {TrackChangeSource{.source = Uuid::random_v4()}},
                                   .current_track = nullptr,
                                   .selection = definition(*track)};
    const Json receipt = {{"bytes", 100}, {"sha256", std::string(64, 'a')}, {"lap_counts", {3}}};
    // Every check after the reading fails: another identity, and no track where one was asked.
    const Json faulty = {{"receipt", receipt}, {"track", nullptr}, {"track_id", "other"}};
    application::JobToken cancelled;
    cancelled.cancel();
    auto closed = application::Responsiveness::create();
    closed->set_assistant_access(false);
    struct Case {
        const char* name;
        Json reply;
        PublicationWait wait;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"cancelled",
         faulty,
         {.deadline = still_wanted().deadline, .job = cancelled},
         "The job was cancelled."},
        {"access closed",
         faulty,
         {.deadline = still_wanted().deadline, .gate = closed.get()},
         "Assistant access was disabled."},
        {"past its time",
         faulty,
         {.deadline = std::chrono::steady_clock::now()},
         std::string(publication_wait_timeout_message)},
        {"a receipt of the wrong shape is read first",
         {{"receipt", Json::object()}, {"track", nullptr}},
         {.deadline = still_wanted().deadline, .job = cancelled},
         "Cannot prepare the track change: missing field `bytes`"},
        {"still wanted", faulty, still_wanted(),
         "Cannot prepare the track change: worker track identity changed"},
    };
    for (const Case& c : cases) {
        const auto checked = check_track_reply(c.reply, inputs, c.wait);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
