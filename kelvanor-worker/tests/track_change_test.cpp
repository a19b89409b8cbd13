// "__prepare_track_change" driven over the worker's pipes: the derived track
// archive it writes is read back as the desktop program reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "circuit_outing.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_circuit_outing.hpp"
#include "support/file_size_limit.hpp"
#include "telemetry-lib/laps/derived_track_transfer.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::CircuitOuting;
using testing::TempFolder;

namespace fs = std::filesystem;

// One entry of the request's "sources" array: the boundary is a "prepare" query, the laps are the
// outing's ids, and enabled decides whether the source's laps count towards the global optimal
// lap. Tests that need a bad entry build a good one here and then spoil one member.
Json input_of(CircuitOuting& outing, bool enabled = true) {
    return {{"boundary", outing.query({{"query", "prepare"}})},
            {"laps", outing.lap_ids()},
            {"enabled", enabled}};
}

// A selection that carries the whole track inside the request, so no track file is involved and
// the reply's path and file revision stay null.
Json definition(const telemetry::Track& track) {
    return {{"kind", "definition"}, {"track", telemetry::track_to_json_value(track)}};
}

// The sources must arrive as a JSON array, even for one outing; callers get that by wrapping the
// entry in braces. An object in that place is refused as "expected a sequence".
Json change(Json selection, Json sources, const fs::path& output) {
    return {{"selection", std::move(selection)},
            {"sources", std::move(sources)},
            {"output", output.string()}};
}

// Rebuilds the receipt from the reply's JSON, so the receiver is opened with the size, digest and
// lap counts the worker itself declared.
telemetry::DerivedTrackReceipt receipt_of(const Json& reply) {
    telemetry::DerivedTrackReceipt receipt;
    receipt.bytes = reply["receipt"]["bytes"].get<std::uint64_t>();
    receipt.sha256 = reply["receipt"]["sha256"].get<std::string>();
    for (const Json& count : reply["receipt"]["lap_counts"]) {
        receipt.lap_counts.push_back(count.get<std::uint64_t>());
    }
    return receipt;
}

// Reads the archive against the outing and track the request named.
std::expected<telemetry::DerivedTrack, std::string> receive(const fs::path& path,
                                                            const CircuitOuting& outing,
                                                            telemetry::TrackHandle track,
                                                            const Json& reply) {
    // The track handle is part of what the archive is checked against: opening or reading with a
    // different one than the request named ends in an error, which callers get as the unexpected
    // value.
    auto receiver = telemetry::DerivedTrackReceiver::open(
        path.string(), {{outing.file, outing.id.bytes, true}}, std::move(track), receipt_of(reply));
    if (!receiver) {
        return std::unexpected(receiver.error());
    }
    // The bound turns an archive that never completes into a test failure instead of a hang.
    for (int frames = 0; frames < 100000; ++frames) {
        auto result = (*receiver)->next_frame();
        if (!result) {
            return std::unexpected(result.error());
        }
        // A frame result holds a DerivedTrack only once the transfer is complete; any other
        // alternative means there is more to read, so the loop goes on.
        if (auto* done = std::get_if<telemetry::DerivedTrack>(&*result)) {
            return std::move(*done);
        }
    }
    return std::unexpected("endless archive");
}

// Hashes the file as it lies on disk, apart from the digest the worker reports. Binary mode
// matters because a newline translation would change the bytes. A file that cannot be opened reads
// as empty and gives the digest of no bytes.
std::string file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return telemetry::to_hex(telemetry::sha256(bytes));
}

std::string upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Compares three views of one preparation: the worker's reply, the file on disk, and the laps
// found by running the detection in the test process itself.
TEST(TrackChange, ADefinitionReDetectsTheLapsIntoAnArchiveTheDesktopReadsBack) {
    CircuitOuting outing;
    const TempFolder folder;
    const fs::path output = folder.path / "derived.ktrack";
    // The same circuit with its sectors moved: a new track definition.
    telemetry::testing::CircuitSpec moved = outing.spec;
    // Four angles give four sectors per lap, which is the count checked on each derived lap below.
    moved.sector_angles = {0.0, 90.0, 180.0, 270.0};
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track(moved);

    const Json reply = outing.worker.value_of(
        "__prepare_track_change", change(definition(*track), {input_of(outing)}, output));
    EXPECT_EQ(reply["sources"], Json::array({outing.id.to_string()}));
    EXPECT_EQ(reply["track"], telemetry::track_to_json_value(*track));
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(reply["track_id"].get<std::string>().size(), 36u);
    // Path and file revision describe a track file and configuration describes a channel edit;
    // this request has neither, so all three are null.
    EXPECT_TRUE(reply["path"].is_null());
    EXPECT_TRUE(reply["file_revision"].is_null());
    EXPECT_TRUE(reply["configuration"].is_null());
    // Samples are counted as transferred only when a configured copy of the source is written too;
    // a track change alone sends none.
    EXPECT_EQ(reply["source_samples_transferred"], 0);
    EXPECT_EQ(reply["receipt"]["bytes"], fs::file_size(output));
    EXPECT_EQ(reply["receipt"]["sha256"], file_sha256(output));

    // The expected laps come from the same file and the new track, but are worked out here and not
    // by the worker, so the two results can be held against each other.
    const auto expected = telemetry::whole_file_laps(outing.file, track);
    ASSERT_EQ(reply["receipt"]["lap_counts"], Json::array({expected.size()}));
    const auto derived = receive(output, outing, track, reply);
    ASSERT_TRUE(derived) << derived.error();
    // These size checks are ASSERT and not EXPECT because the code after them indexes sources[0]
    // and expected[i], which would be out of range if the counts differed.
    ASSERT_EQ(derived->sources.size(), 1u);
    const auto& laps = derived->sources[0].laps;
    ASSERT_EQ(laps.size(), expected.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        EXPECT_DOUBLE_EQ(laps[i]->duration(), expected[i].duration()) << i;
        EXPECT_EQ(laps[i]->sectors().size(), 4u) << i;
    }
    EXPECT_TRUE(derived->sources[0].optimal);
    EXPECT_TRUE(derived->global_optimal);

    // The archive read against another track is refused.
    EXPECT_EQ(receive(output, outing, outing.track_handle, reply).error(),
              "Track or immutable source identity changed during transfer.");
}

// Covers the "file" selection: the request names the path together with the SHA-256 of the
// contents the user inspected, and a different digest is refused as a conflict.
TEST(TrackChange, ATrackFileIsReadAtTheRevisionTheUserSaw) {
    CircuitOuting outing;
    const TempFolder folder;
    const fs::path track_path = folder.path / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(*outing.track_handle, track_path));
    std::ifstream in(track_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The revision is simply the digest of the file's bytes in hex, so the test can work it out
    // without asking the worker.
    const std::string revision = telemetry::to_hex(telemetry::sha256(bytes));

    // The revision is sent in upper case on purpose: it must still match, and the reply must give
    // it back as to_hex writes it.
    const Json selection = {
        {"kind", "file"}, {"path", track_path.string()}, {"file_revision", upper(revision)}};
    const Json reply = outing.worker.value_of(
        "__prepare_track_change",
        change(selection, {input_of(outing)}, folder.path / "from-file.ktrack"));
    // The reply holds the resolved path, so the expectation is made canonical too; a temporary
    // folder reached through a symbolic link would otherwise compare unequal.
    EXPECT_EQ(reply["path"], fs::canonical(track_path).string());
    EXPECT_EQ(reply["file_revision"], revision);
    EXPECT_EQ(reply["receipt"]["lap_counts"], Json::array({5}));

    Json stale = selection;
    // 64 letters have the length of a real digest, so the request is refused for not matching the
    // file and not for its form.
    stale["file_revision"] = std::string(64, 'a');
    const Json refused = outing.worker.request(
        "__prepare_track_change", change(stale, {input_of(outing)}, folder.path / "stale.ktrack"));
    EXPECT_EQ(refused["error"]["code"], "conflict");
    EXPECT_EQ(refused["error"]["message"], "The track file changed since inspection.");
    // The revision is checked before the output is created, so a refused request leaves nothing to
    // remove.
    EXPECT_FALSE(fs::exists(folder.path / "stale.ktrack"));
}

// With kind "none" the outing has nothing left to time laps by. The first request must be refused
// with a status the caller can act on, and the same request with the consent flag must succeed.
TEST(TrackChange, ClearingTheTrackOfAnOutingWithoutFinishLineNeedsExplicitConsent) {
    CircuitOuting outing;
    const TempFolder folder;
    const Json none = {{"kind", "none"}};
    const Json refused = outing.worker.request(
        "__prepare_track_change", change(none, {input_of(outing)}, folder.path / "a.ktrack"));
    EXPECT_EQ(refused["error"]["message"],
              "This outing has no recorded finish line. Explicitly allow analysis without lap "
              "timing before clearing the track.");
    EXPECT_EQ(refused["error"]["details"]["status"], "requires_track_choice");

    Json allowed = change(none, {input_of(outing)}, folder.path / "b.ktrack");
    // The flag stands at the top level of the request, beside the selection and the sources, and
    // is the only difference in substance from the refused request.
    allowed["allow_without_track"] = true;
    const Json reply = outing.worker.value_of("__prepare_track_change", allowed);
    EXPECT_TRUE(reply["track"].is_null());
    EXPECT_TRUE(reply["track_id"].is_null());
    // Without a track the outing still yields one lap, but no optimal lap, as the archive read
    // below confirms.
    EXPECT_EQ(reply["receipt"]["lap_counts"], Json::array({1}));
    // The receiver gets a null track because the archive was prepared without one; both sides have
    // to agree on that as they do on a real track.
    const auto derived = receive(folder.path / "b.ktrack", outing, nullptr, reply);
    ASSERT_TRUE(derived) << derived.error();
    EXPECT_EQ(derived->sources[0].laps.size(), 1u);
    EXPECT_FALSE(derived->sources[0].optimal);
}

// Sends the same distant track three times: plain, with a configuration change, and with the flag
// that allows it. The first two must be refused without creating the track archive.
TEST(TrackChange, ATrackFarFromTheOutingIsKeptOnlyWhenAllowed) {
    CircuitOuting outing;
    const TempFolder folder;
    telemetry::testing::CircuitSpec far = outing.spec;
    // One degree of latitude is about 111 km, comfortably above the 100,000 m that the reported
    // distance is checked against.
    far.centre = {outing.spec.centre.lat + 1.0, outing.spec.centre.lon};  // about 111 km north
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track(far);
    const Json refused = outing.worker.request(
        "__prepare_track_change",
        change(definition(*track), {input_of(outing)}, folder.path / "far.ktrack"));
    EXPECT_EQ(refused["error"]["message"],
              "An outing is far from this track. Choose a matching track or explicitly keep this "
              "choice.");
    // This refers into refused and does not copy, so refused has to stay alive and unchanged while
    // details is used.
    const Json& details = refused["error"]["details"];
    EXPECT_EQ(details["status"], "requires_track_choice");
    EXPECT_EQ(details["source"], outing.id.to_string());
    EXPECT_GT(details["distance_meters"].get<double>(), 100'000.0);
    EXPECT_FALSE(fs::exists(folder.path / "far.ktrack"));

    // Refused after its source was reconfigured: the configured source's archive stays where the
    // desktop asked for it, since that path is the desktop's to remove.
    Json configured = change(definition(*track), {input_of(outing)}, folder.path / "far.ktrack");
    // The edit itself is valid, with the file's current fingerprint and a path of its own, so the
    // distance is the only ground for refusal.
    configured["configuration"] = {
        {"source", outing.id.to_string()},
        {"expected_configuration_revision",
         telemetry::Configuration::of_file(*outing.file).fingerprint()},
        {"patch",
         {{"mappings", {{{"label", "Throttle"}, {"channel", nullptr}, {"source_unit", nullptr}}}}}},
        {"output", (folder.path / "configured.knimport").string()}};
    const Json also_refused = outing.worker.request("__prepare_track_change", configured);
    EXPECT_EQ(also_refused["error"]["details"]["status"], "requires_track_choice");
    // An ASSERT, because fs::file_size throws when the file does not exist.
    ASSERT_TRUE(fs::exists(folder.path / "configured.knimport"));
    EXPECT_GT(fs::file_size(folder.path / "configured.knimport"), 0u);
    EXPECT_FALSE(fs::exists(folder.path / "far.ktrack"));

    // The path of the refused requests can be used again only because neither of them created it;
    // a name already taken would be refused.
    Json allowed = change(definition(*track), {input_of(outing)}, folder.path / "far.ktrack");
    allowed["allow_distant_track"] = true;
    const Json reply = outing.worker.value_of("__prepare_track_change", allowed);
    // Only the number of sources is checked here, not how many laps were found against a track
    // this far away.
    EXPECT_EQ(reply["receipt"]["lap_counts"].size(), 1u);
    EXPECT_EQ(reply["receipt"]["bytes"], fs::file_size(folder.path / "far.ktrack"));
}

// One request can write two archives, the derived track and the source with its changed channels.
// This test checks the second, undoes the change through "restore", and then goes through the
// edits that are refused.
TEST(TrackChange, AChannelConfigurationChangeIsWrittenBesideTheTrackArchive) {
    CircuitOuting outing;
    const TempFolder folder;
    // The fingerprint of the configuration now in force. An edit must quote it, so that a change
    // based on an outdated view is turned down.
    const std::string revision = telemetry::Configuration::of_file(*outing.file).fingerprint();
    // The patch leaves the channel labelled "Throttle" with neither a channel nor a unit, as both
    // are null. The nested braces make "mappings" a list with one entry.
    const Json patch = {
        {"mappings", {{{"label", "Throttle"}, {"channel", nullptr}, {"source_unit", nullptr}}}}};
    // Builds a complete, valid edit for a given path. The cases below each alter one thing in it,
    // so a refusal can be traced to that one thing.
    auto edit = [&](const fs::path& output) {
        return Json{{"source", outing.id.to_string()},
                    {"expected_configuration_revision", revision},
                    {"patch", patch},
                    {"output", output.string()}};
    };
    Json arguments =
        change(definition(*outing.track_handle), {input_of(outing)}, folder.path / "t.ktrack");
    arguments["configuration"] = edit(folder.path / "configured.knimport");
    const Json reply = outing.worker.value_of("__prepare_track_change", arguments);
    const Json& configuration = reply["configuration"];
    EXPECT_EQ(configuration["source"], outing.id.to_string());
    EXPECT_EQ(configuration["sample_count"], outing.file->sample_count());
    // The count is that of the whole outing, where a request without a configuration reports zero.
    EXPECT_EQ(reply["source_samples_transferred"], outing.file->sample_count());
    EXPECT_EQ(configuration["receipt"]["bytes"],
              fs::file_size(folder.path / "configured.knimport"));
    EXPECT_EQ(configuration["receipt"]["sha256"], file_sha256(folder.path / "configured.knimport"));
    EXPECT_EQ(configuration["before"]["time_unit"], nullptr);
    EXPECT_TRUE(configuration["after"].contains("assignments"));
    EXPECT_EQ(reply["receipt"]["lap_counts"], Json::array({5}));

    // The configuration before the change, restored as a recovery state, comes back as it was.
    Json restore = edit(folder.path / "restored.knimport");
    // Patch and restore exclude each other, so the patch has to go before the recovery state is
    // put in.
    restore.erase("patch");
    restore["restore"] = configuration["before"];
    Json restoring =
        change(definition(*outing.track_handle), {input_of(outing)}, folder.path / "r.ktrack");
    restoring["configuration"] = restore;
    const Json restored = outing.worker.value_of("__prepare_track_change", restoring);
    EXPECT_EQ(restored["configuration"]["after"], configuration["before"]);

    struct Case {
        Json configuration;
        std::string code;
        std::string message;
    };
    // This is the very path the loop below uses for the track archive, so both outputs would land
    // in one file.
    Json same_path = edit(folder.path / "t2.ktrack");
    Json both = edit(folder.path / "b.knimport");
    both["restore"] = configuration["before"];
    Json neither = edit(folder.path / "n.knimport");
    neither.erase("patch");
    Json stale = edit(folder.path / "s.knimport");
    stale["expected_configuration_revision"] = std::string(64, '0');
    Json shouted = edit(folder.path / "c.knimport");
    // Unlike the revision of a track file, this one is compared with its case: the right digest in
    // capitals counts as a conflict.
    shouted["expected_configuration_revision"] = upper(revision);
    Json stranger = edit(folder.path / "x.knimport");
    // A fresh random id is well formed but names none of the request's sources, so it gets past
    // the reading of the id and fails the lookup.
    stranger["source"] = Uuid::random_v4().to_string();
    Json unreadable = edit(folder.path / "u.knimport");
    unreadable.erase("patch");
    unreadable["restore"] = {{"assignments", 5}};
    const std::vector<Case> cases = {
        // Read in the order its members stand: the bad assignments come first.
        {unreadable, "invalid_arguments", "invalid type: integer `5`, expected a map"},
        {same_path, "invalid_arguments",
         "Source configuration requires a separate application-owned archive path."},
        {both, "invalid_arguments", "Provide exactly one configuration patch or recovery state."},
        {neither, "invalid_arguments",
         "Provide exactly one configuration patch or recovery state."},
        {stale, "conflict",
         "Channel configuration changed since inspection. Inspect the loaded source again."},
        {shouted, "conflict",
         "Channel configuration changed since inspection. Inspect the loaded source again."},
        {stranger, "invalid_arguments", "The configured source is not in the prepared context."},
    };
    // Every case asks for the same track archive, so the single check after the loop shows that
    // none of them created it.
    for (const Case& c : cases) {
        Json refused =
            change(definition(*outing.track_handle), {input_of(outing)}, folder.path / "t2.ktrack");
        refused["configuration"] = c.configuration;
        const Json answer = outing.worker.request("__prepare_track_change", refused);
        EXPECT_EQ(answer["error"]["code"], c.code) << c.message;
        EXPECT_EQ(answer["error"]["message"], c.message);
    }
    EXPECT_FALSE(fs::exists(folder.path / "t2.ktrack"));
}

// The same oversized lap is refused at different steps depending on whether the source is enabled,
// and the step decides whether a partial archive is left behind.
TEST(TrackChange, AnOptimalLapOverItsSampleLimitIsRefusedAtItsStepOfThePreparation) {
    // One flying lap of 60 s recorded at 5 kHz: its 300,000 samples are more
    // than an optimal lap transfer carries.
    const telemetry::testing::CircuitSpec spec{};
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track(spec);
    telemetry::testing::OutingBuilder builder(spec, 5000.0, -30.0);
    builder.drive(5.0, 60.0).drive(60.0, 60.0).drive(5.0, 60.0);
    const telemetry::FileHandle file = builder.build();
    testing::WorkerProcess worker;
    Uuid id;
    // A fixed id with only its last byte set, so that it is not the nil UUID and stays the same
    // from run to run.
    id.bytes[15] = 9;
    const testing::AdmittedBoundary boundary =
        testing::admit_recorded_file(worker, id, file->storage());
    // Builds a query against the admitted boundary with the track attached as analysis context.
    // The context quotes the boundary's native revision, which ties it to the data the worker
    // holds.
    auto query = [&](Json kind) {
        Json query = testing::query_of(id, boundary, std::move(kind));
        query["analysis_context"] = {
            {"revision", 1},
            {"native_revision", boundary.native_revision},
            {"value", {{"track", telemetry::track_to_json_value(*track)}}}};
        return query;
    };
    // The lap ids are fetched from the worker because the request must name exactly the laps it
    // has; a differing list would be refused before the size limit is reached.
    const Json page = worker.value_of(
        "telemetry", query({{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", false}}));
    Json ids = Json::array();
    for (const Json& lap : page["result"]["laps"]) {
        ids.push_back(lap["id"]);
    }
    // In the global optimal lap it is refused before the archive exists;
    // outside it, as the source's own optimal lap at its place in the archive,
    // which keeps what was written before (the desktop program owns the path),
    // and only once the archive's name was taken.
    const std::string too_large = "Prepared optimal lap exceeds its native storage limit.";
    struct Case {
        std::string name;
        bool in_global_optimal;
        bool name_taken;
        std::string code;
        std::string message_start;
        // Whether a file is expected at the output path afterwards; it is not looked at when the
        // name was already taken.
        bool partial_archive;
    };
    const std::vector<Case> cases = {
        {"in the global optimal lap", true, false, "limit_exceeded", too_large, false},
        {"outside the global optimal lap", false, false, "limit_exceeded", too_large, true},
        {"outside it, at a name already taken", false, true, "unavailable",
         "Cannot read track data: ", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so the partial archive of one cannot take the name needed
        // by the next.
        const TempFolder folder;
        const fs::path output = folder.path / "dense.ktrack";
        if (c.name_taken) {
            // The temporary stream is closed at the end of the statement, so the text is on disk
            // before the worker sees the path.
            std::ofstream(output) << "keep me";
        }
        const Json reply = worker.request("__prepare_track_change",
                                          change(definition(*track),
                                                 {{{"boundary", query({{"query", "prepare"}})},
                                                   {"laps", ids},
                                                   {"enabled", c.in_global_optimal}}},
                                                 output));
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        // Only the start is compared, because the message for a taken name goes on with further
        // detail after the colon.
        EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(c.message_start))
            << c.name << ": " << reply["error"]["message"];
        // The file that held the name must keep its contents: a refusal may neither overwrite nor
        // empty it.
        if (c.name_taken) {
            std::ifstream in(output);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me") << c.name;
        } else {
            EXPECT_EQ(fs::exists(output), c.partial_archive) << c.name;
        }
    }
}

// A boundary must be a prepare query; its source is read, refused when listed twice, and the
// boundary is then run as the query it is, whose refusals are given as they are. Only a source
// the worker holds exactly is asked whether it is a completed recording.
TEST(TrackChange, EachSourceBoundaryIsCheckedInItsOrder) {
    CircuitOuting outing;
    const TempFolder folder;
    const Json track = definition(*outing.track_handle);
    // Spoils only the boundary of an otherwise valid entry; the laps and the enabled flag stay
    // correct, so the boundary alone causes the refusal.
    auto with = [&](std::function<void(Json&)> edit) {
        Json input = input_of(outing);
        edit(input["boundary"]);
        return input;
    };
    const Json laps_query = with([](Json& b) { b["query"] = "__prepare_laps"; });
    const Json no_query = with([](Json& b) { b.erase("query"); });
    // "outing-1" has one hyphen and so splits into 2 groups where a UUID has 5, which is what the
    // expected message counts.
    const Json unreadable_source = with([](Json& b) { b["source"] = "outing-1"; });
    // A missing source is reported just as a null one would be.
    const Json no_source = with([](Json& b) { b.erase("source"); });
    // A valid id the worker does not hold gives "unavailable", whereas a known source with a wrong
    // boundary gives "conflict".
    const Json stranger = with([](Json& b) { b["source"] = Uuid::random_v4().to_string(); });
    const Json stale = with([](Json& b) { b["through"] = 1; });
    struct Case {
        const char* name;
        Json input;
        std::string code;
        std::string message;
    };
    const std::string not_prepared = "Track sources require exact prepared boundaries.";
    const Json not_boundary = {{"boundary", 7}, {"laps", Json::array()}, {"enabled", true}};
    const std::vector<Case> cases = {
        {"another query", laps_query, "invalid_arguments", not_prepared},
        {"no query", no_query, "invalid_arguments", not_prepared},
        {"not a boundary", not_boundary, "invalid_arguments", not_prepared},
        {"unreadable source", unreadable_source, "invalid_arguments",
         "UUID parsing failed: invalid group count: expected 5, found 2"},
        {"no source", no_source, "invalid_arguments",
         "invalid type: null, expected a formatted UUID string"},
        {"a source not held", stranger, "unavailable",
         "The telemetry source is not in this worker."},
        {"a boundary not held", stale, "conflict",
         "The worker does not hold the requested coherent telemetry boundary."},
    };
    // Sends one request with an output named after the case, checks that no archive appeared, and
    // returns the error for the caller to compare. The worker is a parameter because the live case
    // runs on its own.
    auto refusal = [&](testing::WorkerProcess& worker, const char* name, Json sources) {
        const fs::path output = folder.path / (std::string(name) + ".ktrack");
        const Json reply =
            worker.request("__prepare_track_change", change(track, std::move(sources), output));
        EXPECT_FALSE(fs::exists(output)) << name;
        return reply["error"];
    };
    for (const Case& c : cases) {
        const Json error = refusal(outing.worker, c.name, {c.input});
        EXPECT_EQ(error["code"], c.code) << c.name;
        EXPECT_EQ(error["message"], c.message) << c.name;
    }
    // The duplicate is refused before its stale boundary is run.
    EXPECT_EQ(refusal(outing.worker, "twice", {input_of(outing), stale})["message"],
              "Duplicate track source.");
    testing::LiveCircuitOuting live(3, true);
    // The boundary comes from the live outing itself, so the worker holds it and the request gets
    // as far as the check for a completed recording.
    const Json live_input = {{"boundary", live.query({{"query", "prepare"}})},
                             {"laps", Json::array()},
                             {"enabled", true}};
    EXPECT_EQ(refusal(live.worker, "live", {live_input})["message"],
              "Track preparation requires completed recorded sources.");
}

// Shows that a failed write reaches the caller as the system's own message, with a code of the
// worker's.
TEST(TrackChange, AnArchiveTheDiskRefusesGivesTheSystemsReason) {
    // The limit must be in force when the outing starts its worker, which inherits it, and is
    // lifted here straight afterwards so that the test process can write freely. The optional
    // allows lifting it before the end of the scope; swapping these steps would leave the worker
    // without a limit.
    std::optional<telemetry::testing::FileSizeLimit> limit(std::in_place,
                                                           64);  // less than the archive's header
    CircuitOuting outing;
    limit.reset();
    const TempFolder folder;
    const fs::path output = folder.path / "refused.ktrack";
    const Json reply =
        outing.worker.request("__prepare_track_change",
                              change(definition(*outing.track_handle), {input_of(outing)}, output));
    EXPECT_EQ(reply["error"]["code"], "limit_exceeded");
    EXPECT_EQ(reply["error"]["message"], "File too large");
}

TEST(TrackChange, RequestsThatCannotBePreparedAreRefusedAndLeaveFilesAlone) {
    CircuitOuting outing;
    const TempFolder folder;
    const Json track = definition(*outing.track_handle);
    const fs::path existing = folder.path / "existing.ktrack";
    std::ofstream(existing) << "keep me";

    Json stale_laps = input_of(outing);
    // Dropping the first id leaves a list one lap short of what the worker has, which is reported
    // as a difference in lap membership.
    stale_laps["laps"].erase(0);
    Json unknown_boundary = input_of(outing);
    unknown_boundary["boundary"]["through"] = 1;
    Json relative = change(track, {input_of(outing)}, "relative.ktrack");
    // Kept out of the table because its message is only searched for the offending word and not
    // compared in full.
    Json bad_kind = change({{"kind", "circle"}}, {input_of(outing)}, folder.path / "k.ktrack");
    // A configuration change that does not read refuses the request with the
    // rest of its arguments, before the sources are looked at.
    Json unreadable_edit = change(track, {unknown_boundary}, folder.path / "e.ktrack");
    unreadable_edit["configuration"] = {{"source", outing.id.to_string()},
                                        {"expected_configuration_revision", "r"},
                                        {"patch", {{"mappings", 1}}},
                                        {"output", (folder.path / "e.knimport").string()}};
    struct Case {
        Json arguments;
        std::string code;
        std::string message;
    };
    // An empty message means that only the code is compared. The five sources are also duplicates
    // of each other, yet the limit of four is what gets reported, so the count is checked before
    // duplicates are.
    const std::vector<Case> cases = {
        {relative, "invalid_arguments",
         "Track preparation requires an application-owned archive path."},
        {change(track, {stale_laps}, folder.path / "s.ktrack"), "conflict",
         "Native and published lap membership differ. Wait for track preparation to finish."},
        {change(track, {unknown_boundary}, folder.path / "u.ktrack"), "conflict",
         "The worker does not hold the requested coherent telemetry boundary."},
        {change(track, {input_of(outing), input_of(outing)}, folder.path / "d.ktrack"),
         "invalid_arguments", "Duplicate track source."},
        {change(track,
                Json::array({input_of(outing), input_of(outing), input_of(outing), input_of(outing),
                             input_of(outing)}),
                folder.path / "five.ktrack"),
         "invalid_arguments", "Track changes support four recorded sources and 128 existing laps."},
        {change(track, {input_of(outing)}, existing), "unavailable", ""},
        {change(track, Json::object(), folder.path / "o.ktrack"), "invalid_arguments",
         "invalid type: map, expected a sequence"},
        {unreadable_edit, "invalid_arguments", "invalid type: integer `1`, expected a sequence"},
    };
    for (const Case& c : cases) {
        const Json reply = outing.worker.request("__prepare_track_change", c.arguments);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.arguments.dump();
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.arguments.dump();
        }
    }
    const Json kind = outing.worker.request("__prepare_track_change", bad_kind);
    EXPECT_EQ(kind["error"]["code"], "invalid_arguments");
    // The message has to name the kind it did not know; the rest of its wording is left open.
    EXPECT_NE(kind["error"]["message"].get<std::string>().find("circle"), std::string::npos);
    std::ifstream kept(existing);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    // No refused request left a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kelvanor::worker
