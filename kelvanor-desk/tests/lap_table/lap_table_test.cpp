/*
 * Checks the rules behind the lap table: the tone of lap and sector times, the best times of a
 * file, row labels, column width and the offset chip. Most tests are tables of inputs with the
 * expected result, run in a loop that names the failing case. The inputs are plain LapTableRow
 * values, and file_bests reads them through pointers, so the rows must outlive the call.
 */
#include "kelvanor-desk/lap_table/lap_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;

// Builds a row with just the fields the tone and best-time rules are tested on; the others keep
// their defaults. Without sectors the row has an empty sector list, and an empty optional inside
// the list stands for a sector with no time.
LapTableRow row(std::optional<LapKind> kind, double time,
                std::vector<std::optional<double>> sectors = {}) {
    LapTableRow r;
    r.kind = kind;
    r.time = time;
    r.sector_times = std::move(sectors);
    return r;
}

TEST(LapTable, LapTimeTonesTestTheGlobalBestFirstWithAStrictHalfMillisecond) {
    struct Case {
        const char* name;
        LapTableRow row;
        double global_best;
        double file_best;
        LapTimeTone tone;
    };
    // The kind is decided before the time: an out-lap of 30.0 that equals both bests is still
    // muted, and an optimal lap gets its own tone. For a regular lap, 60.0004 against 60.0 is 0.4
    // ms off and counts as the global best, while 60.0005 does not. The file best of 59.0 in those
    // two rows keeps the file tone from applying. Where both bests are 60.0, the global one wins.
    const std::vector<Case> cases = {
        {"0.4 ms off the global best", row(LapKind::RegularLap, 60.0004), 60.0, 59.0,
         LapTimeTone::GlobalBest},
        {"exactly 0.5 ms off is not", row(LapKind::RegularLap, 60.0005), 60.0, 59.0,
         LapTimeTone::Normal},
        {"global and file best", row(LapKind::RegularLap, 60.0), 60.0, 60.0,
         LapTimeTone::GlobalBest},
        {"file best only", row(LapKind::RegularLap, 61.0), 60.0, 61.0, LapTimeTone::FileBest},
        {"no bests at all", row(LapKind::RegularLap, 61.0), no_best_time, no_best_time,
         LapTimeTone::Normal},
        {"out-lap faster than all", row(LapKind::OutLap, 30.0), 30.0, 30.0, LapTimeTone::Muted},
        {"unavailable", row(std::nullopt, no_best_time), 60.0, 60.0, LapTimeTone::Muted},
        {"optimal", row(LapKind::OptimalLap, 58.0), 60.0, 60.0, LapTimeTone::Optimal},
        {"not finite", row(LapKind::RegularLap, std::nan("")), 60.0, 60.0, LapTimeTone::Muted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lap_time_tone(c.row, c.global_best, c.file_best), c.tone) << c.name;
}

TEST(LapTable, SectorTonesMuteIncompleteSectors) {
    EXPECT_EQ(sector_tone(std::nullopt, 10, 10), LapTimeTone::Muted);
    // A sector equal to no_best_time stays muted although it equals both bests, so a missing time
    // is never shown as a best.
    EXPECT_EQ(sector_tone(no_best_time, no_best_time, no_best_time), LapTimeTone::Muted);
    EXPECT_EQ(sector_tone(10.0002, 10, 11), LapTimeTone::GlobalBest);
    EXPECT_EQ(sector_tone(11, 10, 11), LapTimeTone::FileBest);
    EXPECT_EQ(sector_tone(12, 10, 11), LapTimeTone::Normal);
}

TEST(LapTable, OnlyRegularLapsSetTheFileBestsAndTheFirstOfEqualTimesStays) {
    const auto out_lap = row(LapKind::OutLap, 20, {5.0, 5.0});
    const auto slow = row(LapKind::RegularLap, 62, {20.0, std::nullopt});
    const auto fast = row(LapKind::RegularLap, 60, {21.0, 19.0});
    const auto optimal = row(LapKind::OptimalLap, 55, {18.0, 18.0});
    // The out-lap's 20 and the optimal lap's 55 are lower but do not count, which leaves 60.
    // Sector bests are taken separately and may come from different laps: 20.0 from the slow lap,
    // 19.0 from the fast one. The slow lap's missing second sector is passed over.
    const FileBests bests = file_bests({&out_lap, &slow, &fast, &optimal}, 2);
    EXPECT_EQ(bests.lap, 60);
    EXPECT_EQ(bests.sectors, (std::vector<double>{20.0, 19.0}));
    // With no regular lap, every best is no_best_time, and the sector list still has the length
    // asked for by the second argument.
    const FileBests none = file_bests({&out_lap}, 3);
    EXPECT_EQ(none.lap, no_best_time);
    EXPECT_EQ(none.sectors, std::vector<double>(3, no_best_time));
}

// The bests follow the IEEE total order of doubles, for the lap time and each sector alike: a
// negative NaN is below every time, a positive NaN above every time (even above "no best"), and
// -0 below +0. Values are compared by their bits, so a NaN's sign and a zero's sign count.
TEST(LapTable, FileBestsTakeTheLeastTimeInTheTotalOrderOfDoubles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double negative_nan = std::copysign(nan, -1.0);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> times;  // of regular laps, in table order
        double best;
    };
    const Case cases[] = {
        {"the least number", {60, 59.5, 61}, 59.5},
        {"a positive NaN after a time", {60, nan}, 60},
        {"a positive NaN before a time", {nan, 60}, 60},
        {"a positive NaN alone is no best", {nan}, no_best_time},
        {"a negative NaN after a time", {60, negative_nan}, negative_nan},
        {"a negative NaN before a time", {negative_nan, 60}, negative_nan},
        {"a negative NaN below minus infinity", {-inf, negative_nan}, negative_nan},
        {"minus zero below zero", {0.0, -0.0}, -0.0},
        {"zero is not below minus zero", {-0.0, 0.0}, -0.0},
    };
    // Comparing with == would fail here: a NaN is unequal to itself, and -0.0 equals 0.0, so a
    // wrong zero would pass.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LapTableRow> rows;
        // The time goes in as the lap time and as the second sector, so both must give the same
        // best. The first sector stays empty and must end at no_best_time.
        for (const double time : c.times)
            rows.push_back(row(LapKind::RegularLap, time, {std::nullopt, time}));
        // Pointers are taken only once rows is full, because push_back may reallocate and would
        // leave earlier pointers dangling.
        std::vector<const LapTableRow*> listed;
        for (const LapTableRow& r : rows)
            listed.push_back(&r);
        const FileBests bests = file_bests(listed, 2);
        EXPECT_EQ(bits(bests.lap), bits(c.best)) << bests.lap;
        ASSERT_EQ(bests.sectors.size(), 2u);
        EXPECT_EQ(bits(bests.sectors[0]), bits(no_best_time)) << "a sector without times";
        EXPECT_EQ(bits(bests.sectors[1]), bits(c.best)) << bests.sectors[1];
    }
}

TEST(LapTable, LabelsAndTheSectorsColumnWidth) {
    auto regular = row(LapKind::RegularLap, 60);
    regular.number = 7;
    EXPECT_EQ(lap_row_label(regular), "7");
    EXPECT_EQ(lap_row_label(row(LapKind::InLap, 60)), "\u2013");
    EXPECT_EQ(lap_row_label(row(LapKind::OutLap, 60)), "\u2013");
    EXPECT_EQ(lap_row_label(row(LapKind::OptimalLap, 60)), "");
    EXPECT_EQ(lap_row_label(row(std::nullopt, 60)), "");
    struct Width {
        std::size_t sectors;
        float px;
    };
    // These widths fit 10 px a sector plus 4, with a minimum of 58: five sectors would give 54 and
    // are raised to 58, six give 64 and ten give 104.
    for (const Width w : {Width{0, 58}, Width{5, 58}, Width{6, 64}, Width{10, 104}})
        EXPECT_EQ(sectors_column_width_px(w.sectors), w.px) << w.sectors;
}

TEST(LapTable, TheOffsetChipShowsTheShiftOnTheCursorsAxisWithItsSignAndUnit) {
    struct Case {
        OffsetChipAxis axis;
        double time;
        double distance;
        bool imperial;
        std::optional<OffsetChipText> text;
    };
    // Only the shift on the chosen axis counts: a time axis ignores the 30 of distance, and a
    // distance axis with no distance shift shows nothing despite a time of 3. Times have three
    // decimals and distances one, so 10 m becomes 32.8 ft. A shift of half a nanosecond counts as
    // none, and the track_distance axis has no chip even when both shifts are set.
    const std::vector<Case> cases = {
        {OffsetChipAxis::time, 1.25, 0, false, OffsetChipText{"+1.250", "s"}},
        {OffsetChipAxis::time, -0.5, 30, false, OffsetChipText{"-0.500", "s"}},
        {OffsetChipAxis::distance, 0, -12.5, false, OffsetChipText{"-12.5", "m"}},
        {OffsetChipAxis::distance, 0, 10, true, OffsetChipText{"+32.8", "ft"}},
        {OffsetChipAxis::time, 0.0000000005, 0, false, std::nullopt},
        {OffsetChipAxis::track_distance, 3, 30, false, std::nullopt},
        {OffsetChipAxis::distance, 3, 0, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offset_chip_text(c.axis, c.time, c.distance, c.imperial), c.text)
            << static_cast<int>(c.axis) << " " << c.time << " " << c.distance;
}

}  // namespace
}  // namespace kelvanor::desk
