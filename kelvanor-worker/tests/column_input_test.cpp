// A recorded source's rows as column blocks read straight into the worker's
// storage: the same outing as its chunks give, and every damaged or
// out-of-place block refused without losing the worker.
#include <gtest/gtest.h>

#include <cstring>

#include "column_block_frame.hpp"
#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::admit_recorded_file_in_columns;
using testing::frame;
using testing::open_testdata;
using testing::query_of;
using testing::WorkerProcess;
namespace records = application::records::worker;

// Takes channels in file order. The size is checked after the push, so a file with fewer than
// eight gives them all.
Json channel_list(const telemetry::TelemetryFile& file) {
    Json channels = Json::array();
    for (const auto& channel : file.channels()) {
        channels.push_back({{"system", channel.system}, {"name", channel.name}});
        if (channels.size() == 8) {
            break;
        }
    }
    return channels;
}

// What the queries the desktop program asks most give over an admitted source.
Json answers(WorkerProcess& worker, const Uuid& id, const testing::AdmittedBoundary& boundary,
             const telemetry::TelemetryFile& file) {
    const Json channels = channel_list(file);
    // The results are kept in the order of the queries, so two workers' answers can be compared as
    // whole arrays.
    Json all = Json::array();
    for (Json kind : {Json{{"query", "raw"}, {"offset", 0}, {"limit", 300}, {"channels", channels}},
                      Json{{"query", "plot"},
                           {"offset", 0},
                           {"count", file.sample_count()},
                           {"max_points", 2000},
                           {"channels", channels}},
                      Json{{"query", "laps"}, {"offset", 0}, {"limit", 50}, {"sectors", true}}}) {
        // Only the result is kept, so the comparison does not depend on the rest of the reply.
        all.push_back(worker.value_of("telemetry", query_of(id, boundary, kind))["result"]);
    }
    return all;
}

TEST(ColumnInput, ColumnsAdmitAnOutingAsItsChunksDo) {
    for (const char* name :
         {"ibt/amg.ibt", "vbo/25IR05_RdAm_FP1_Run05_TL.vbo", "vbo/25IR05_RdAm_FP1_Run01_KO.vbo"}) {
        const auto storage = open_testdata(name);
        const auto file = telemetry::TelemetryFile::from_storage(storage);
        // Both workers admit the outing under the same id, so an id that appears in an answer
        // cannot make the two differ.
        const Uuid id = Uuid::random_v4();
        WorkerProcess chunks;
        const auto chunk_boundary = admit_recorded_file(chunks, id, storage);
        WorkerProcess columns;
        const auto column_boundary = admit_recorded_file_in_columns(columns, id, storage);
        EXPECT_EQ(column_boundary.through, chunk_boundary.through) << name;
        EXPECT_EQ(answers(columns, id, column_boundary, file),
                  answers(chunks, id, chunk_boundary, file))
            << name;
    }
}

telemetry::StorageHandle small_outing() {
    return open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
}

// A block's bytes are a view, so the state the blocks were cut from is kept beside them. The id,
// state and revision also let a test cut a fresh set after it has changed these blocks.
struct Begun {
    Uuid id = Uuid::random_v4();
    telemetry::TelemetryFileState state;
    std::uint64_t revision = 0;
    std::vector<records::ColumnBlock> blocks;
};

// Sends the begin and waits for its value, then cuts the outing into blocks without sending any.
// The revision comes from the same snapshot as the header, so the blocks agree with what the
// worker was told.
Begun begin_source(WorkerProcess& worker, const telemetry::StorageHandle& storage) {
    Begun begun{.state = storage.read().state(), .blocks = {}};
    auto snapshot = telemetry::RecordedSnapshot::capture(storage, begun.id.bytes);
    begun.revision = snapshot->header().revision;
    worker.value_of("__input", {{"kind", "begin"},
                                {"source", begun.id.to_string()},
                                {"header", snapshot->header_json()},
                                {"through", 0}});
    begun.blocks = records::column_blocks_of(begun.state, begun.id, begun.revision);
    return begun;
}

// Writes one block and reads one reply before the next is sent. If no reply comes, the result is
// an empty object, whose error reads as null.
Json send_block(WorkerProcess& worker, const records::ColumnBlock& block) {
    EXPECT_TRUE(testing::write_column_block_frame(worker.input_descriptor(), block));
    return worker.receive().value_or(Json::object());
}

TEST(ColumnInput, OutOfPlaceBlocksAreRefusedAndDropTheSource) {
    const auto storage = small_outing();
    struct Case {
        const char* name;
        // Changes the blocks sent after the begin; the last one sent must be refused.
        void (*change)(Begun&);
        const char* message;
    };
    // Most cases cut the list down to its first block and damage that one. The early end keeps the
    // first and the last block instead, so the source is closed while the columns between them
    // were never sent.
    const std::vector<Case> cases = {
        {"unknown source",
         [](Begun& b) {
             b.blocks.front().head.source = Uuid::random_v4();
             b.blocks.resize(1);
         },
         "Begin the telemetry source first."},
        {"other revision",
         [](Begun& b) {
             // The begin announced the snapshot's revision, so one more makes this a block of a
             // revision the worker was not told about.
             b.blocks.front().head.native_revision += 1;
             b.blocks.resize(1);
         },
         "Recorded publication must advance through accepted chunks."},
        {"a part out of order",
         [](Begun& b) {
             // Nothing has been sent before this block, so a start at element 1 leaves element 0
             // missing.
             b.blocks.front().head.first = 1;
             b.blocks.resize(1);
         },
         "Invalid recorded column block."},
        {"count against bytes",
         [](Begun& b) {
             // The frame's length is worked out from the bytes, not from the count, so the frame
             // itself stays whole and only the head disagrees with its contents.
             b.blocks.front().head.count += 1;
             b.blocks.resize(1);
         },
         "Invalid recorded column block."},
        {"end before every column",
         [](Begun& b) { b.blocks.erase(b.blocks.begin() + 1, b.blocks.end() - 1); },
         "Invalid recorded column block."},
        {"channel past the list",
         [](Begun& b) {
             // The channel index matters for a block of channel values, so the part is changed
             // together with the index.
             b.blocks.front().head.part =
                 static_cast<std::uint8_t>(telemetry::RecordedColumnPart::values);
             b.blocks.front().head.channel = 9999;
             b.blocks.resize(1);
         },
         "Invalid recorded column block."},
    };
    for (const Case& c : cases) {
        // A new worker for each case, so a source dropped by one case cannot affect the next.
        WorkerProcess worker;
        Begun begun = begin_source(worker, storage);
        c.change(begun);
        Json reply;
        // Sending stops at the first refusal, so reply still holds it when its message is checked.
        for (const auto& block : begun.blocks) {
            reply = send_block(worker, block);
            if (!reply["error"].is_null()) {
                break;
            }
        }
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        // The worker goes on serving, and the refused block's source is gone.
        EXPECT_EQ(worker.request("nothing", nullptr)["error"]["code"], "not_found") << c.name;
        // The case has altered the blocks in begun, so valid ones are cut again from the kept
        // state.
        const auto fresh = records::column_blocks_of(begun.state, begun.id, begun.revision);
        // A block for an unknown source leaves the begun one alone, so its first block is still
        // accepted afterwards. In the other cases the refused block named the begun source, which
        // must be begun again.
        const bool dropped = begun.blocks.front().head.source == begun.id;
        EXPECT_EQ(send_block(worker, fresh.front())["error"]["message"],
                  dropped ? Json("Begin the telemetry source first.") : Json(nullptr))
            << c.name;
    }
}

TEST(ColumnInput, DisorderedTimestampsAreRefusedAtTheEnd) {
    const auto storage = small_outing();
    WorkerProcess worker;
    Begun begun = begin_source(worker, storage);
    // The first block carries the timestamps: swap two of them.
    std::vector<double> times(reinterpret_cast<const double*>(begun.blocks.front().bytes.data()),
                              reinterpret_cast<const double*>(begun.blocks.front().bytes.data()) +
                                  begun.blocks.front().head.count);
    // The view is read-only, so the swap is made in a copy. The count and the byte length stay the
    // same, which leaves the block well formed and only its order wrong.
    std::swap(times[10], times[11]);
    // The block now points into times, which must therefore outlive the sends below. Its size is
    // given in bytes, 8 for each double.
    begun.blocks.front().bytes = {reinterpret_cast<const std::uint8_t*>(times.data()),
                                  times.size() * 8};
    Json reply;
    // All blocks are sent and the last reply is the one checked. Had an earlier block been
    // refused, the source would be gone and the last reply would carry a different message.
    for (const auto& block : begun.blocks) {
        reply = send_block(worker, block);
    }
    EXPECT_EQ(reply["error"]["message"], "Recorded timestamps must be finite and ordered.");
}

TEST(ColumnInput, ColumnsAfterTheFirstChunkAreOutOfOrder) {
    const auto storage = small_outing();
    WorkerProcess worker;
    Begun begun = begin_source(worker, storage);
    auto snapshot = telemetry::RecordedSnapshot::capture(storage, begun.id.bytes);
    const auto chunk = **snapshot->next_chunk();
    std::string body;
    // The fragment starts at offset 0 and its total equals the chunk's size, so this one frame
    // carries the whole chunk.
    records::write_binary_fragment(body, {.source = begun.id,
                                          .ordinal = 1,
                                          .decision = application::InputDecision::accepted,
                                          .native_revision = begun.revision,
                                          .offset = 0,
                                          .total = chunk.size(),
                                          .bytes = chunk});
    worker.send_bytes(frame(body));
    // The chunk's reply is taken off the pipe here; otherwise send_block would read it as the
    // answer to its block.
    ASSERT_TRUE(worker.receive());
    // The block is unchanged and would be accepted right after a begin. It is its place after a
    // chunk that gets it refused.
    EXPECT_EQ(send_block(worker, begun.blocks.front())["error"]["message"],
              "Telemetry records must follow the accepted input order.");
}

TEST(ColumnInput, ADamagedHeadEndsTheWorkerWithoutAReply) {
    // With no bytes, the length and the head are the complete frame, so the worker is not left
    // waiting for elements.
    records::ColumnBlock block{
        .head = {.source = Uuid::random_v4(), .part = 9}, .bytes = {}, .owned = nullptr};
    const auto start = testing::column_block_frame_start(block);
    WorkerProcess worker;
    worker.send_bytes(std::string(reinterpret_cast<const char*>(start.data()), start.size()));
    EXPECT_FALSE(worker.receive(std::chrono::seconds(5)));
    // The exit status shows that the worker ended in an orderly way, which the missing reply alone
    // would not prove.
    EXPECT_EQ(worker.exit_status(), 0);
}

}  // namespace
}  // namespace kelvanor::worker
