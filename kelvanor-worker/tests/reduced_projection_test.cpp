// A callback projection holds only the channels transferred for its run; its
// original catalog still names every channel of the recording, for the
// preview's channel choices and for the names a math channel may not take.
#include <gtest/gtest.h>

#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

// Starts a worker and loads it with a reduced projection of one recording, using the begin message
// and fragments that its "__input" operation takes. The header sent along carries a catalog wider
// than the projection, and both tests check what the worker does with that difference.
struct ReducedSource {
    WorkerProcess worker;
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    Uuid id = Uuid::random_v4();
    // Records in the reduced projection, announced in the begin message. Queries use
    // source_records instead, the count of the whole recording.
    std::uint64_t through = 0;
    std::uint64_t source_records = 0;
    std::uint64_t revision = 0;
    Json catalog = Json::array();

    ReducedSource() {
        const auto whole = telemetry::RecordedSnapshot::capture(storage, id.bytes);
        // ASSERT_ macros return from the function and cannot be used in a constructor, hence
        // EXPECT_. The streamed error() is evaluated only when the check fails, so it is not read
        // from a successful result.
        EXPECT_TRUE(whole) << whole.error();
        source_records = whole->record_count();
        for (const auto& channel : whole->header().stream.channels) {
            catalog.push_back(telemetry::akln_channel_to_json(channel));
        }
        // A channel of the recording that this projection does not transfer.
        catalog.push_back({{"name", {{"system", "math"}, {"name", "recorded"}}},
                           {"unit", "None"},
                           {"channel_type", "Float"}});
        auto reduced = telemetry::RecordedSnapshot::project(storage, id.bytes, {});
        EXPECT_TRUE(reduced) << reduced.error();
        Json header = reduced->header_json();
        // The wide catalog is put into the header here, so the worker learns of channels for which
        // it gets no records.
        header["projection_catalog"] = catalog;
        revision = reduced->header().revision;
        through = reduced->record_count();
        // The begin message must come before the fragments: a worker that has no begun source
        // answers a fragment with an error.
        worker.value_of("__input", {{"kind", "begin"},
                                    {"source", id.to_string()},
                                    {"header", header},
                                    {"through", through}});
        std::uint64_t ordinal = 0;
        // The star unwraps the result of the call; the loop then ends on the first chunk that
        // tests false.
        while (auto chunk = *reduced->next_chunk()) {
            // Counted up before use, so the first fragment has ordinal 1.
            ++ordinal;
            // Each chunk travels whole in one fragment: the offset is 0 and the total equals the
            // size of the chunk.
            Json fragment = {{"kind", "fragment"},          {"source", id.to_string()},
                             {"ordinal", ordinal},          {"decision", "accepted"},
                             {"native_revision", revision}, {"offset", 0},
                             {"total", chunk->size()}};
            fragment["bytes"] = *chunk;
            worker.value_of("__input", fragment);
        }
    }

    // Merges the keys of one query into the three that name the source and its extent. On a
    // repeated key the value from `kind` wins.
    Json query(Json kind) const {
        Json query = {
            {"source", id.to_string()}, {"through", source_records}, {"native_revision", revision}};
        query.update(kind);
        return query;
    }
};

// The sample handler emits a constant and does not read x. What the preview test needs is the
// declared channel input, since its control carries the list of choices.
constexpr const char* reading_speed = R"luau(
return { name = "p", kind = "math", unit = "",
    inputs = { { name = "x", kind = "channel", default = { channel = "speed" } } },
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = 1 })
    end }
)luau";

TEST(ReducedProjection, APreviewOffersTheChannelsOfTheOriginalCatalog) {
    ReducedSource source;
    const Json reply =
        source.worker.request("telemetry", source.query({{"query", "preview"},
                                                         {"script", reading_speed},
                                                         {"modules", Json::object()},
                                                         {"settings", Json::object()},
                                                         {"lap", nullptr},
                                                         {"reference", nullptr},
                                                         {"overrides", Json::object()},
                                                         {"max_points", 100}}));
    // Stops here on an error reply, because the lookups below need a filled result.
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump().substr(0, 500);
    Json offered = Json::array();
    // Index 0 is the control of x, the only input of the script.
    for (const Json& choice : reply["value"]["result"]["input_controls"][0]["choices"]) {
        // Choices bound to something other than a channel are left out of the comparison.
        if (choice["binding"].contains("channel")) {
            offered.push_back(choice["binding"]["channel"]);
        }
    }
    Json expected = Json::array();
    for (const Json& channel : source.catalog) {
        expected.push_back(channel["name"]);
    }
    // Array equality also checks order and duplicates: the choices must follow the catalog, with
    // the appended math channel last.
    EXPECT_EQ(offered, expected);
}

// The query defines a math channel under the name that the fixture added to the catalog only. The
// refusal therefore has to come from the catalog, not from the transferred records.
TEST(ReducedProjection, AMathChannelMayNotTakeTheNameOfACatalogChannel) {
    ReducedSource source;
    Json query =
        source.query({{"query", "raw"},
                      {"offset", 0},
                      {"limit", 10},
                      {"channels", Json::array({{{"system", "math"}, {"name", "recorded"}}})}});
    query["math"] =
        Json::array({{{"name", "recorded"}, {"path", "recorded.luau"}, {"source", reading_speed}}});
    const Json reply = source.worker.request("telemetry", query);
    EXPECT_EQ(reply["error"]["message"],
              "This outing records a channel {\"system\":\"math\",\"name\":\"recorded\"}, so a "
              "math channel cannot use that name. Define the math channel under another name.")
        << reply.dump().substr(0, 500);
}

}  // namespace
}  // namespace kelvanor::worker
