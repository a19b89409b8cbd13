// Raw page fragments over the worker's `__input`: the limits of one
// fragment at their edges, the order of records and of a record's pieces,
// and the page dropped after every refusal.
#include <gtest/gtest.h>

#include "telemetry-lib/util/compact_binary.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

constexpr const char* invalid_fragment = "Invalid raw projection fragment.";
constexpr const char* begin_first = "Begin the raw page first.";
constexpr const char* out_of_order = "Raw projection records are out of order.";
constexpr const char* disagrees = "Raw projection fragment disagrees with its record.";

struct Fragment {
    std::uint64_t ordinal = 1;
    std::uint64_t offset = 0;
    std::uint64_t total = 1;
    std::vector<std::uint8_t> bytes{};
};

// The header record of an event transfer: a complete first record that the
// event transfer reader accepts.
std::vector<std::uint8_t> event_header_record() {
    const std::string marker = "KLN_EVT1";
    std::vector<std::uint8_t> record(marker.begin(), marker.end());
    record.push_back(0);
    telemetry::compact_binary::Writer out(record);
    out.f64(0.0);
    out.f64(10.0);
    out.u64(0);
    return record;
}

class RawPageFragments : public ::testing::Test {
  protected:
    Json send(const Fragment& fragment) {
        Json message = {{"kind", "raw_fragment"},
                        {"source", source.to_string()},
                        {"ordinal", fragment.ordinal},
                        {"offset", fragment.offset},
                        {"total", fragment.total}};
        message["bytes"] = fragment.bytes;
        return worker.request("__input", message);
    }

    std::string refusal(const Fragment& fragment) {
        const Json reply = send(fragment);
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << reply.dump();
        return reply["error"]["message"].get<std::string>();
    }

    std::uint64_t through(const Fragment& fragment) {
        const Json reply = send(fragment);
        EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
        EXPECT_EQ(reply["value"]["source"], source.to_string());
        EXPECT_TRUE(reply["value"]["native_revision"].is_null());
        return reply["value"]["through"].get<std::uint64_t>();
    }

    void begin_with_event_header() {
        const auto record = event_header_record();
        ASSERT_EQ(through({.ordinal = 1, .offset = 0, .total = record.size(), .bytes = record}),
                  1u);
    }

    WorkerProcess worker;
    Uuid source = Uuid::random_v4();
};

TEST_F(RawPageFragments, LimitsHoldAtTheirEdges) {
    struct Case {
        const char* name;
        Fragment fragment;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ordinal 4099", {.ordinal = 4099, .offset = 0, .total = 1}, invalid_fragment},
        {"ordinal 0", {.ordinal = 0, .offset = 0, .total = 1}, invalid_fragment},
        {"total 0", {.ordinal = 2, .offset = 0, .total = 0}, invalid_fragment},
        {"total 1 MiB + 1", {.ordinal = 2, .offset = 0, .total = 1'048'577}, invalid_fragment},
        {"65537 bytes",
         {.ordinal = 2,
          .offset = 0,
          .total = 1'048'576,
          .bytes = std::vector<std::uint8_t>(65'537)},
         invalid_fragment},
        {"offset and bytes past the total",
         {.ordinal = 2, .offset = 9, .total = 10, .bytes = {1, 2}},
         invalid_fragment},
        {"an offset past the total", {.ordinal = 2, .offset = 11, .total = 10}, invalid_fragment},
        // Within every limit, so the next rule speaks.
        {"ordinal 4098, total 1 MiB, 64 KiB",
         {.ordinal = 4098,
          .offset = 0,
          .total = 1'048'576,
          .bytes = std::vector<std::uint8_t>(65'536)},
         begin_first},
        {"bytes ending at the total",
         {.ordinal = 2, .offset = 8, .total = 10, .bytes = {1, 2}},
         begin_first},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.fragment), c.message) << c.name;
    }
}

TEST_F(RawPageFragments, ARecordCompletesAcrossFragmentsAndARefusedRecordDropsThePage) {
    const auto record = event_header_record();
    const std::vector<std::uint8_t> head(record.begin(), record.begin() + 4);
    const std::vector<std::uint8_t> tail(record.begin() + 4, record.end());
    const std::uint64_t total = record.size();
    // A zero-byte first fragment opens the record and adds nothing.
    EXPECT_EQ(through({.ordinal = 1, .offset = 0, .total = total}), 0u);
    EXPECT_EQ(through({.ordinal = 1, .offset = 0, .total = total, .bytes = head}), 0u);
    EXPECT_EQ(through({.ordinal = 1, .offset = 4, .total = total}), 0u);
    EXPECT_EQ(through({.ordinal = 1, .offset = 4, .total = total, .bytes = tail}), 1u);

    // A raw page whose first record the raw page reader refuses: its own
    // message, and the page is gone.
    EXPECT_EQ(through({.ordinal = 1, .offset = 0, .total = 10, .bytes = {1, 2, 3, 4}}), 0u);
    const std::string refused =
        refusal({.ordinal = 1, .offset = 4, .total = 10, .bytes = {5, 6, 7, 8, 9, 10}});
    EXPECT_NE(refused, invalid_fragment);
    EXPECT_EQ(refusal({.ordinal = 2, .offset = 0, .total = 1, .bytes = {0}}), begin_first);
}

TEST_F(RawPageFragments, RecordsAndTheirPiecesKeepTheirOrder) {
    struct Case {
        const char* name;
        std::vector<Fragment> before;
        Fragment fragment;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ordinal 3 after record 1", {}, {.ordinal = 3, .offset = 0, .total = 4}, out_of_order},
        {"record 1 again", {}, {.ordinal = 1, .offset = 1, .total = 4}, out_of_order},
        {"a gap in the record",
         {{.ordinal = 2, .offset = 0, .total = 4, .bytes = {1}}},
         {.ordinal = 2, .offset = 2, .total = 4, .bytes = {1}},
         disagrees},
        {"another total",
         {{.ordinal = 2, .offset = 0, .total = 4, .bytes = {1}}},
         {.ordinal = 2, .offset = 1, .total = 5, .bytes = {1}},
         disagrees},
        {"a record that starts late", {}, {.ordinal = 2, .offset = 1, .total = 4}, disagrees},
    };
    for (const auto& c : cases) {
        begin_with_event_header();
        for (const auto& fragment : c.before) {
            through(fragment);
        }
        EXPECT_EQ(refusal(c.fragment), c.message) << c.name;
        EXPECT_EQ(refusal({.ordinal = 2, .offset = 0, .total = 4}), begin_first) << c.name;
    }
}

TEST_F(RawPageFragments, AFirstFragmentBeginsThePageAfreshAndOnlyTheFirstRecordMarksEvents) {
    begin_with_event_header();
    // Ordinal 1 at offset 0 in the middle of a page starts a new one.
    EXPECT_EQ(through({.ordinal = 1, .offset = 0, .total = 10, .bytes = {1}}), 0u);
    EXPECT_EQ(refusal({.ordinal = 2, .offset = 0, .total = 1}), out_of_order);

    // Seven bytes of the marker are no event transfer: the raw page reader
    // refuses them as one of its own.
    const std::string marker = "KLN_EVT1";
    const std::vector<std::uint8_t> seven(marker.begin(), marker.begin() + 7);
    EXPECT_NE(refusal({.ordinal = 1, .offset = 0, .total = 7, .bytes = seven}), invalid_fragment);

    // A marker in the second record of an event transfer is not a new header.
    begin_with_event_header();
    const auto header = event_header_record();
    EXPECT_EQ(refusal({.ordinal = 2, .offset = 0, .total = header.size(), .bytes = header}),
              "Invalid recorded event transfer.");
}

}  // namespace
}  // namespace kelvanor::worker
