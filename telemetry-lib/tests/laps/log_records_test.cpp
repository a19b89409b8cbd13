// The log records that lap detection and the VBO reader write, caught with a
// sink that keeps every record in memory.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

struct Record {
    std::string target;
    spdlog::level::level_enum level;
    std::string text;
};

// base_sink holds its mutex while sink_it_ runs, which serialises the appends. The tests read
// records without that mutex, so they do it after the code under test has returned.
class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<Record> records;

  protected:
    // The message refers to buffers of the logging call, so name and payload are copied into
    // strings here. The payload is the bare text without a formatter's time and level, which lets
    // the tests compare whole strings.
    void sink_it_(const spdlog::details::log_msg& message) override {
        records.push_back(
            Record{std::string(message.logger_name.begin(), message.logger_name.end()),
                   message.level, std::string(message.payload.begin(), message.payload.end())});
    }
    // Pure virtual in base_sink; records are stored at once, so nothing waits to be flushed.
    void flush_() override {}
};

// Captures every record of the library's module targets for one test.
class LogRecords : public ::testing::Test {
  protected:
    // The levels matter as much as the sink: a logger drops records below its own level before
    // they reach a sink.
    void SetUp() override {
        sink_ = std::make_shared<CapturingSink>();
        set_module_log_sinks({sink_});
        laps_log().set_level(spdlog::level::trace);
        vbo_log().set_level(spdlog::level::trace);
        track_log().set_level(spdlog::level::trace);
    }
    // The loggers outlive the fixture, so the sink list is emptied and the level lowered to info
    // again for later tests.
    void TearDown() override {
        set_module_log_sinks({});
        laps_log().set_level(spdlog::level::info);
        vbo_log().set_level(spdlog::level::info);
        track_log().set_level(spdlog::level::info);
    }

    std::shared_ptr<CapturingSink> sink_;
};

// Seconds per lap; at kRate samples a second a lap spans 60 * 10 = 600 samples, the lap_length the
// crossing test expects.
constexpr double kLap = 60.0;
constexpr double kRate = 10.0;

// Outing and track come from equal specs, so the drive meets the track's lines. The laps are
// discarded; callers look at the log.
void detect(const std::function<void(OutingBuilder&)>& drive) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    drive(builder);
    (void)LapDetector::from_track(builder.build(), testing::make_circuit_track(CircuitSpec{}))
        .detect_all_laps();
}

// The tsample values 0.04 and 0.25 equal the time from their row to the next (56.78 to 56.82,
// 56.82 to 57.07). The last row's 0.1 sits exactly on the threshold named in the case table.
void read_vbo_with_periods() {
    auto file = read_vbo_file(
        "[column names]\nsats time lat long velocity heading height vert-vel tsample\n[data]\n"
        "8 123456.78 +03039.36320 -00061.48500 100.0 90.0 45.0 0.5 0.04\n"
        "8 123456.82 +03039.36320 -00061.48500 100.0 90.0 45.0 0.5 0.25\n"
        "8 123457.07 +03039.36320 -00061.48500 100.0 90.0 45.0 0.5 0.1\n",
        "/data/run.vbo");
    ASSERT_TRUE(file) << file.error().text();
}

struct RecordCase {
    std::string name;
    std::function<void()> run;
    Record expected;
    int count;  // how many records of exactly this target, level and text
};

TEST_F(LogRecords, WrittenWithTheirTargetLevelAndText) {
    const auto clean = [] { detect([](OutingBuilder& b) { b.drive(200, kLap); }); };
    // The stretches add up to 77 + 5 + 6 + 5 + 107 = 200 s, as in the clean drive. The detour,
    // whose last argument rises to 100, holds and falls back, lasts from 77 s to 93 s, within a
    // single lap, hence one in-lap record.
    const auto missed_sector = [] {
        detect([](OutingBuilder& b) {
            b.drive(77, kLap).drive(5, kLap, 0, 100).drive(6, kLap, 100, 100);
            b.drive(5, kLap, 100, 0).drive(107, kLap);
        });
    };
    // The 3 s stretch of the jump and the 22 s from its end to the line are
    // both too short to be laps.
    const auto short_lap = [] {
        detect([](OutingBuilder& b) { b.drive(100, kLap).jump(3, kLap).drive(150, kLap); });
    };
    const spdlog::level::level_enum trace = spdlog::level::trace;
    const spdlog::level::level_enum info = spdlog::level::info;
    const std::string laps(laps_log_target);
    // Shared by the case that expects no such record and the one that expects one: the second
    // shows that the text is right, which gives the count of 0 its meaning.
    const std::string in_lap =
        "finish crossing did not complete every sector in order; classifying lap as in-lap";
    // The clean drive's counts follow from its length: 200 s at 10 samples a second are 2000
    // steps, and at 60 s a lap the line is crossed four times, closing the out-lap and then three
    // regular laps.
    const std::vector<RecordCase> cases = {
        {"start of cranking", clean, {laps, trace, "cranking laps"}, 1},
        {"first index", clean, {laps, trace, "i: 0"}, 1},
        {"one step per sample", clean, {laps, trace, "next_index"}, 2000},
        {"one per accepted crossing", clean, {laps, trace, "finish crossing detected"}, 4},
        {"out-lap and three regular laps", clean, {laps, trace, "lap built"}, 4},
        {"complete laps are not in-laps", clean, {laps, info, in_lap}, 0},
        {"missed sector line", missed_sector, {laps, info, in_lap}, 1},
        {"laps dropped around a jump", short_lap, {laps, trace, "lap too short"}, 2},
        {"only periods above 0.1 s",
         read_vbo_with_periods,
         {std::string(vbo_log_target), info, "sample period: 0.25"},
         1},
    };
    for (const RecordCase& c : cases) {
        // The cases share one sink, so the previous case's records would be counted without this.
        sink_->records.clear();
        c.run();
        int found = 0;
        for (const Record& r : sink_->records) {
            found += r.target == c.expected.target && r.level == c.expected.level &&
                     r.text == c.expected.text;
        }
        EXPECT_EQ(found, c.count) << c.name;
    }
}

TEST_F(LogRecords, CrossingRecordShowsIndexLengthAndMode) {
    detect([](OutingBuilder& b) { b.drive(200, kLap); });
    std::vector<std::string> crossings;
    for (const Record& r : sink_->records) {
        if (r.text.starts_with("crossing_index: ")) {
            EXPECT_EQ(r.level, spdlog::level::trace);
            crossings.push_back(r.text);
        }
    }
    ASSERT_EQ(crossings.size(), 4u);
    // Detection begins in out-lap mode and the first crossing ends it; the next one closes a full
    // lap of 600 samples.
    EXPECT_TRUE(crossings[0].ends_with(", is_out_lap: true")) << crossings[0];
    EXPECT_TRUE(crossings[1].ends_with(", is_out_lap: false")) << crossings[1];
    EXPECT_NE(crossings[1].find(", lap_length: 600.00, "), std::string::npos) << crossings[1];
}

// A track file that cannot be read leaves a debug record naming the failure's kind and field;
// an unreadable telemetry file leaves none, as opening it holds no state and its caller logs
// the error it is given.
TEST_F(LogRecords, UnreadableTrackFilesNameTheirFailureAndTelemetryFilesLeaveItToTheCaller) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string form;  // the track record's failure; empty: a telemetry file's error text
    };
    // The two track files share their first eight bytes; one goes on with two bytes, the other
    // with a single one and so ends early.
    const std::vector<Case> cases = {
        {"late.ktrk",
         {'K', 'T', 'R', 'C', 'K', 0x00, 0xF8, 0x7F, 0xFF, 0xFF},
         "NewerVersion(65535)"},
        {"short.ktrk",
         {'K', 'T', 'R', 'C', 'K', 0x00, 0xF8, 0x7F, 0x01},
         R"(Damaged("it ends early"))"},
        {"noise.kln", {'n', 'o', 'i', 's', 'e'}, ""},
    };
    for (const Case& c : cases) {
        sink_->records.clear();
        // The process id keeps test processes that run at the same time from removing one
        // another's files.
        const std::string path =
            (std::filesystem::temp_directory_path() /
             ("kelvanor-log-records-" + std::to_string(::getpid()) + "-" + c.name))
                .string();
        // The stream is a temporary destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before it is read back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        if (c.form.empty()) {
            auto file = open_telemetry_file(path);
            std::filesystem::remove(path);
            ASSERT_FALSE(file) << c.name;
            EXPECT_EQ(file.error().text(), "KLN error: IO Error: failed to fill whole buffer");
            // The streamed text is evaluated just when the check fails, so front() is not called
            // on an empty vector.
            EXPECT_TRUE(sink_->records.empty()) << sink_->records.front().text;
            continue;
        }
        EXPECT_FALSE(load_track_file(path)) << c.name;
        std::filesystem::remove(path);
        ASSERT_EQ(sink_->records.size(), 1u) << c.name;
        const Record& record = sink_->records[0];
        EXPECT_EQ(record.target, std::string(track_log_target));
        EXPECT_EQ(record.level, spdlog::level::debug);
        EXPECT_TRUE(record.text.ends_with(": " + c.form)) << record.text;
    }
}

TEST_F(LogRecords, NothingBelowTheLoggerLevelIsWritten) {
    // Overrides SetUp for the laps logger alone; the other two stay at trace, so a trace record
    // from them would fail the loop as well.
    laps_log().set_level(spdlog::level::info);
    detect([](OutingBuilder& b) { b.drive(200, kLap); });
    for (const Record& r : sink_->records) {
        EXPECT_GE(r.level, spdlog::level::info) << r.text;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
