// `__prepare_live_context` over pipes: a live outing driven around a circuit,
// its laps chosen by the identities the worker lists, frozen into an archive
// that the desktop program's reader takes back with the same samples and laps.
#include <gtest/gtest.h>

#include <fstream>

#include "live_circuit_outing.hpp"
#include "telemetry-lib/native_import/native_archive_reader.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::TempFolder;
using testing::WorkerProcess;

using LiveOuting = testing::LiveCircuitOuting;

// Reads in binary mode so that no line ending is translated and the size and hash can be compared
// with the receipt. A file that cannot be opened reads as an empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the archive against the size, hash and lap count the worker reported. The expected prefix
// is fixed as absent, so this suits only receipts whose `confirmed_prefix` is null.
telemetry::FrozenLiveImport read_back(const std::filesystem::path& path, const Uuid& id,
                                      const telemetry::TrackHandle& track, const Json& receipt) {
    const telemetry::PreparedImportReceipt expected{.bytes = receipt["bytes"].get<std::uint64_t>(),
                                                    .sha256 = receipt["sha256"].get<std::string>(),
                                                    .laps = receipt["laps"].get<std::uint64_t>(),
                                                    .confirmed_prefix = std::nullopt};
    auto receiver = telemetry::open_frozen_live_import(*telemetry::NativeArchiveReader::open(path),
                                                       id.bytes, track, expected, false, 0);
    EXPECT_TRUE(receiver) << receiver.error();
    // Receiving goes in steps with two levels of result: the outer one tells failure, the inner
    // one stays empty until the import is complete. An empty inner value therefore means another
    // call, while a failure ends the loop with a default import, which the caller catches by
    // checking `file`.
    while (true) {
        auto received = receiver->receive_frozen_live_import();
        EXPECT_TRUE(received) << received.error();
        if (!received || *received) {
            return received ? std::move(**received) : telemetry::FrozenLiveImport{};
        }
    }
}

// Follows one successful request from the reply, through the receipt and the bytes on disk, to the
// decoded import, and compares the last with the outing that was sent.
TEST(LiveContext, ChosenLapsAreFrozenWithTheSamplesAndReadBackAsTheDesktopProgramDoes) {
    LiveOuting outing(1, true);
    const Json ids = outing.lap_ids();
    // Indexes 1 and 2 are used below, so at least three laps must be listed; the assertion stops
    // the test before an out-of-range access.
    ASSERT_GE(ids.size(), 3u);
    const TempFolder folder;
    const auto output = folder.path / "frozen.knimport";
    // A file beside the archive's name is another's: the archive goes into the claimed file.
    const auto beside = folder.path / "frozen.knimport.partial";
    {
        // The inner scope closes the stream, so the text is on disk before the worker is asked to
        // write beside it.
        std::ofstream other(beside);
        other << "another's";
    }
    // The laps are asked for in reverse order, which lets the checks below show that the order of
    // the request is kept and not sorted back.
    const Json chosen = {ids[2], ids[1]};
    const Json reply = outing.prepare(output.string(), chosen);
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    const Json& value = reply["value"];
    EXPECT_EQ(value["source"], outing.id.to_string());
    EXPECT_EQ(value["laps"], chosen);
    EXPECT_EQ(value["input_boundary"], outing.records);
    const Json& receipt = value["receipt"];
    EXPECT_EQ(receipt["laps"], 2);
    EXPECT_TRUE(receipt["confirmed_prefix"].is_null());

    // The receipt is checked against the file itself, so size and hash must describe the finished
    // archive.
    const std::string bytes = file_text(output);
    EXPECT_EQ(receipt["bytes"], bytes.size());
    EXPECT_EQ(receipt["sha256"], telemetry::to_hex(telemetry::sha256(bytes)));
    EXPECT_EQ(file_text(beside), "another's");
    const telemetry::FrozenLiveImport frozen = read_back(output, outing.id, outing.track, receipt);
    ASSERT_TRUE(frozen.file);
    // Two laps were chosen, yet the sample count, timestamps and channel values must equal those
    // of the whole outing: choosing laps does not cut the samples.
    EXPECT_EQ(frozen.file->sample_count(), outing.file->sample_count());
    const telemetry::TelemetryFileState got = frozen.file->state_copy();
    const telemetry::TelemetryFileState want = outing.file->state_copy();
    EXPECT_EQ(*got.timestamps, *want.timestamps);
    // The sizes must match before the loop indexes both channel lists.
    ASSERT_EQ(got.channels->size(), want.channels->size());
    for (std::size_t c = 0; c < want.channels->size(); ++c) {
        EXPECT_EQ((*got.channels)[c].values, (*want.channels)[c].values) << c;
    }
    // Laps computed directly from the original file give the reference. The worker's list is taken
    // to have the same order, so `ids[2]` corresponds to `library[2]`, which must come back as the
    // first frozen lap.
    const auto library = telemetry::whole_file_laps(outing.file, outing.track);
    ASSERT_EQ(frozen.laps.size(), 2u);
    EXPECT_DOUBLE_EQ(frozen.laps[0]->start, library[2].start);
    EXPECT_DOUBLE_EQ(frozen.laps[1]->end, library[1].end);
}

// Sends requests that each break a rule and checks code and message, then sends a well-formed one
// whose output already exists.
TEST(LiveContext, RefusalsNameTheirRuleAndLeaveAnExistingFileAlone) {
    LiveOuting outing(2, true);
    const Json ids = outing.lap_ids();
    ASSERT_GE(ids.size(), 1u);
    const TempFolder folder;
    const auto output = (folder.path / "out.knimport").string();
    // Five of the cases below share this text: relative path, no lap, seventeen laps, repeated lap
    // and wrong query kind.
    const std::string shape =
        "Live preparation requires an owned archive path, exact input boundary and one to 16 "
        "distinct lap identities.";
    // The identities differ in their first byte, 1 to 17, so it is the count, one above the limit
    // of 16, that breaks the rule and not a repeated lap.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i) {
        Uuid lap;
        lap.bytes[0] = static_cast<std::uint8_t>(i + 1);
        seventeen.push_back(lap.to_string());
    }
    // Well formed except that the boundary asks for `inspect` instead of `prepare`. `Json::array`
    // is spelled out because braces around a single JSON value may be taken as a copy of it
    // instead of a one-element array.
    Json inspect = {{"boundary", outing.query({{"query", "inspect"}})},
                    {"output", output},
                    {"laps", Json::array({ids[0]})}};
    Json numbered_output = inspect;
    // The boundary is put right again so that the numeric output is the only thing left to refuse.
    numbered_output["boundary"] = outing.query({{"query", "prepare"}});
    numbered_output["output"] = 7;
    // The same arguments as an array rather than an object. The prefix may be left out by name,
    // but here the expected answer is a complaint about three values in place of four.
    Json positional = Json::array({inspect["boundary"], output, Json::array({ids[0]})});
    // Takes any JSON value because `prepare` accepts only an unsigned integer and could not carry
    // -1 or 2.5.
    auto with_prefix = [&](Json prefix) {
        Json arguments = {{"boundary", outing.query({{"query", "prepare"}})},
                          {"output", output},
                          {"laps", Json::array({ids[0]})},
                          {"confirmed_prefix", std::move(prefix)}};
        return outing.worker.request("__prepare_live_context", arguments);
    };
    // A well-formed identity that the outing does not list, so the refusal expected is a
    // `conflict` and not `invalid_arguments`.
    Uuid unknown;
    unknown.bytes[3] = 9;
    struct Case {
        std::string name;
        Json reply;
        std::string code;
        std::string message;
    };
    // The requests run here, in the order listed, while the vector is being built; the loop below
    // only compares the stored replies. Parsing `1e3` gives a floating point number, so it is
    // refused as `1000.0` although its value is whole.
    const std::vector<Case> cases = {
        {"relative path", outing.prepare("frozen.knimport", Json::array({ids[0]})),
         "invalid_arguments", shape},
        {"no lap", outing.prepare(output, Json::array()), "invalid_arguments", shape},
        {"seventeen laps", outing.prepare(output, seventeen), "invalid_arguments", shape},
        {"a lap twice", outing.prepare(output, {ids[0], ids[0]}), "invalid_arguments", shape},
        {"inspect boundary", outing.worker.request("__prepare_live_context", inspect),
         "invalid_arguments", shape},
        {"an output that is no text",
         outing.worker.request("__prepare_live_context", numbered_output), "invalid_arguments",
         "invalid type: integer `7`, expected path string"},
        {"three values without the prefix",
         outing.worker.request("__prepare_live_context", positional), "invalid_arguments",
         "invalid length 3, expected struct Request with 4 elements"},
        {"a negative prefix", with_prefix(-1), "invalid_arguments",
         "invalid value: integer `-1`, expected u64"},
        {"a fractional prefix", with_prefix(2.5), "invalid_arguments",
         "invalid type: floating point `2.5`, expected u64"},
        {"a prefix written with an exponent", with_prefix(Json::parse("1e3")), "invalid_arguments",
         "invalid type: floating point `1000.0`, expected u64"},
        {"prefix of a finished outing", outing.prepare(output, Json::array({ids[0]}), 10),
         "conflict", "Live confirmation changed from the captured native boundary."},
        {"a lap the source lacks", outing.prepare(output, Json::array({unknown.to_string()})),
         "conflict", "Native and replayed live lap identities differ. Capture a new boundary."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply["error"]["code"], c.code) << c.name << ": " << c.reply.dump();
        EXPECT_EQ(c.reply["error"]["message"], c.message) << c.name;
    }
    // Checked after all the refusals and before the file is created below, so it shows that none
    // of them left an output behind.
    EXPECT_FALSE(std::filesystem::exists(output));

    {
        std::ofstream existing(output);
        existing << "kept";
    }
    // This request names a listed lap and the right boundary, so the existing file is what stands
    // in its way. The code differs from the cases above, and the content must survive.
    const Json refused = outing.prepare(output, Json::array({ids[0]}));
    EXPECT_EQ(refused["error"]["code"], "unavailable") << refused.dump();
    EXPECT_EQ(file_text(output), "kept");
}

// Covers two refusals in one worker: a live source still receiving, asked for without a prefix,
// and a source that was admitted as a recorded file.
TEST(LiveContext, AnUnfinishedOutingNeedsItsConfirmedPrefixAndARecordedSourceIsRefused) {
    LiveOuting outing(3, false);
    const Json ids = outing.lap_ids();
    ASSERT_GE(ids.size(), 1u);
    const TempFolder folder;
    const auto output = (folder.path / "out.knimport").string();
    const Json unconfirmed = outing.prepare(output, Json::array({ids[0]}));
    EXPECT_EQ(unconfirmed["error"]["code"], "conflict") << unconfirmed.dump();

    // The live outing has 3 in this same byte, so 40 keeps the two sources apart within the
    // worker.
    const Uuid recorded = [] {
        Uuid id;
        id.bytes[15] = 40;
        return id;
    }();
    const auto boundary =
        testing::admit_recorded_file(outing.worker, recorded, outing.file->storage());
    Json query = testing::query_of(recorded, boundary, {{"query", "prepare"}});
    // Sent directly because `outing.prepare` would put the live source's identity into the
    // boundary. The lap identity comes from the live outing, yet the expected refusal concerns the
    // kind of source, not the lap.
    const Json refused = outing.worker.request(
        "__prepare_live_context",
        {{"boundary", query}, {"output", output}, {"laps", Json::array({ids[0]})}});
    EXPECT_EQ(refused["error"]["message"], "Frozen live preparation requires a live source.")
        << refused.dump();
}

}  // namespace
}  // namespace kelvanor::worker
