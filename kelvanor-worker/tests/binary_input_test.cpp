// Record fragments in binary frames: the same admission as the JSON
// fragments, and damaged frames end the worker as damaged requests do.
#include <gtest/gtest.h>

#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::admit_recorded_file_in_binary;
using testing::frame;
using testing::open_testdata;
using testing::query_of;
using testing::WorkerProcess;
namespace records = application::records::worker;

// Asks for one fixed window of a single channel, 400 rows at most from offset 100, so that pages
// from different workers can be compared directly.
Json raw_page(WorkerProcess& worker, const Uuid& id, const testing::AdmittedBoundary& boundary,
              const telemetry::ChannelName& channel) {
    return worker.value_of(
        "telemetry",
        query_of(id, boundary,
                 {{"query", "raw"},
                  {"offset", 100},
                  {"limit", 400},
                  {"channels", {{{"system", channel.system}, {"name", channel.name}}}}}));
}

// The JSON admission serves as the reference: its boundary and page are taken once, and each
// binary admission of the same file has to match them.
TEST(BinaryInput, FramesOfFragmentsAdmitAnOutingAsJsonFragmentsDo) {
    const auto storage = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    // The channel comes from parsing the file here, so the query names one that the recording
    // really has.
    const auto channel = telemetry::TelemetryFile::from_storage(storage).channels().back();
    const Uuid id = Uuid::random_v4();
    WorkerProcess json_worker;
    const auto json_boundary = admit_recorded_file(json_worker, id, storage);
    const Json expected = raw_page(json_worker, id, json_boundary, channel);
    // Frames of one fragment, of a few and of many.
    for (const std::size_t limit : {70'000u, 300'000u, 8'000'000u}) {
        // A new worker for each limit starts without the source, so the same id can be admitted
        // again and nothing carries over from the previous size.
        WorkerProcess worker;
        const auto boundary = admit_recorded_file_in_binary(worker, id, storage, limit);
        EXPECT_EQ(boundary.through, json_boundary.through) << limit;
        Json page = raw_page(worker, id, boundary, channel);
        EXPECT_EQ(page["result"], expected["result"]) << limit;
    }
}

TEST(BinaryInput, TheFirstFailingFragmentAnswersTheFrame) {
    WorkerProcess worker;
    const Uuid id = Uuid::random_v4();
    const auto storage = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    admit_recorded_file(worker, id, storage);
    // A fragment out of order after a good acknowledgement of the source.
    std::string body;
    // Offset 0, total 1 and a single byte agree with each other, which leaves the ordinal 999 as
    // the part that does not follow from the admission above.
    records::write_binary_fragment(body, {.source = id,
                                          .ordinal = 999,
                                          .decision = application::InputDecision::accepted,
                                          .native_revision = 1,
                                          .offset = 0,
                                          .total = 1,
                                          .bytes = {0}});
    // The frame goes out as raw bytes, so the reply has to be fetched separately with receive.
    worker.send_bytes(frame(body));
    const auto reply = worker.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], "invalid_arguments");
    // An error reply carries no value beside it, so a caller cannot mistake a refused frame for a
    // partial success.
    EXPECT_TRUE((*reply)["value"].is_null());
    // The worker goes on serving.
    EXPECT_EQ(worker.request("nothing", nullptr)["error"]["code"], "not_found");
}

TEST(BinaryInput, DamagedFramesEndTheWorkerWithoutAReply) {
    std::string good;
    records::write_binary_fragment(good, {.source = Uuid::random_v4(),
                                          .ordinal = 1,
                                          .decision = application::InputDecision::accepted,
                                          .native_revision = 1,
                                          .offset = 0,
                                          .total = 4,
                                          .bytes = {1, 2, 3, 4}});
    std::string bad_decision = good;
    // The magic takes 5 bytes and the decision stands 24 bytes after it, so this overwrites byte
    // 29 and leaves the length and the other fields intact.
    bad_decision[5 + 24] = 9;
    // The explicit length 5 is needed because the magic begins with a zero byte; built from the
    // bare literal, the string would be empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"magic only", std::string("\0KFB1", 5)},
        {"wrong magic", std::string("\0KFB2", 5) + good.substr(5)},
        {"truncated bytes", good.substr(0, good.size() - 1)},
        {"truncated header", good.substr(0, 20)},
        {"decision out of range", bad_decision},
    };
    // Each case needs its own worker, since a damaged frame ends the process that reads it.
    for (const auto& [name, body] : cases) {
        WorkerProcess worker;
        worker.send_bytes(frame(body));
        EXPECT_FALSE(worker.receive(std::chrono::seconds(5))) << name;
        // Status 0 tells an orderly end from a crash, which would also leave the frame without a
        // reply.
        EXPECT_EQ(worker.exit_status(), 0) << name;
    }
}

}  // namespace
}  // namespace kelvanor::worker
