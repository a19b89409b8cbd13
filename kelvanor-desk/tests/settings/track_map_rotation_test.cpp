/*
 * Checks two settings helpers: the track map's rotation, and the width needed for a unit's label.
 * The rotation tests use plain values, first the angle normalization and then the setter that
 * reports whether the rotation changed. The width test opens an empty window and measures labels
 * inside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk/settings/track_map_rotation.hpp"
#include "kelvanor-desk/settings/unit_label_width.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The range is open at -180 and closed at 180, so a half turn has one form: -180 and 540 both give
// 180. 725 loses two turns and gives 5; infinity and NaN give 0.
TEST(TrackMapRotation, AnglesAreBroughtIntoTheHalfOpenTurn) {
    const struct {
        double in;
        double out;
    } cases[] = {{0, 0},
                 {360, 0},
                 {180, 180},
                 {540, 180},
                 {-180, 180},
                 {-90, -90},
                 {270, -90},
                 {725, 5},
                 {-365, -5},
                 {std::numeric_limits<double>::infinity(), 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(normalize_track_map_rotation(c.in), c.out) << c.in;
}

TEST(TrackMapRotation, OnlyANewRotationSwitchesAutomaticOrientationOff) {
    TrackMapRotation map;
    EXPECT_FALSE(set_track_map_rotation(map, 360)) << "360 is the rotation it has";
    EXPECT_TRUE(map.automatic);
    // -180 is stored as 180, which is why 540 below is no change.
    EXPECT_TRUE(set_track_map_rotation(map, -180));
    EXPECT_FLOAT_EQ(map.degrees, 180.0F);
    EXPECT_FALSE(map.automatic);
    EXPECT_FALSE(set_track_map_rotation(map, 540)) << "the same rotation again changes nothing";
    map.degrees = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(set_track_map_rotation(map, 0)) << "an unordered comparison counts as a change";
}

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::AnyElement(); }
};

TEST(UnitLabelWidth, TheFoldKeepsTheWidestLabel) {
    kui::TestApp test;
    auto& app = test.app();
    const auto handle =
        test.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
    using telemetry::ConcreteUnit;
    // start is the width so far; the result is never below it.
    const auto measure = [&](double start, ConcreteUnit unit) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return widest_unit_label(start, unit, window, a);
        });
    };
    const double fraction =
        measure(0, ConcreteUnit(telemetry::PercentageUnit::UnitFraction));  // "Unit fraction"
    const double none = measure(0, ConcreteUnit::none());                   // "None"
    EXPECT_GT(fraction, none);
    EXPECT_GT(none, 0);
    EXPECT_DOUBLE_EQ(measure(fraction, ConcreteUnit::none()), fraction);
    // A start wider than the label comes back unchanged.
    EXPECT_DOUBLE_EQ(measure(1e6, ConcreteUnit::custom()), 1e6);
}

}  // namespace
}  // namespace kelvanor::desk
