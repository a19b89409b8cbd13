/*
 * Checks the projection of a track's latitude and longitude points to flat preview points: when
 * there is none, how longitudes shrink with latitude, and which points are kept.
 */
#include "kelvanor-desk/orsolt_cloud/track_outline_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TrackOutlinePreview, TooFewFinitePointsOrASingleSpotGiveNoPreview) {
    struct Case {
        const char* name;
        std::vector<OutlinePoint> outline;
    };
    // Points with a NaN or infinite coordinate do not count, so the second case has one usable
    // point left; two equal points span nothing.
    const Case cases[] = {
        {"empty", {}},
        {"one finite point among others", {{50, 6}, {nan, 6}, {50, inf}, {-inf, nan}}},
        {"two equal points", {{50.4, 5.97}, {50.4, 5.97}}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(project_track_outline_preview(c.outline)) << c.name;
    const std::vector<OutlinePoint> apart = {{50.4, 5.97}, {50.4001, 5.97}};
    EXPECT_TRUE(project_track_outline_preview(apart)) << "0.0001 degrees apart";
}

TEST(TrackOutlinePreview, LongitudesAreScaledByTheCosineOfTheMeanLatitudeWithAFloor) {
    struct Case {
        const char* name;
        std::vector<OutlinePoint> outline;
        double scale;
    };
    // The mean of 59 and 61 is 60 degrees, whose cosine is 0.5, so longitude 10 becomes x = 5. At
    // 89.9 degrees the cosine is about 0.0017, and the floor of 0.01 is used instead.
    const Case cases[] = {
        {"equator", {{-0.5, 10}, {0.5, 11}}, 1},
        {"sixty degrees", {{59, 10}, {61, 11}}, std::cos(60 * M_PI / 180)},
        {"near the pole, at the floor", {{89.9, 10}, {89.9, 11}}, 0.01},
    };
    for (const Case& c : cases) {
        const auto preview = project_track_outline_preview(c.outline);
        ASSERT_TRUE(preview) << c.name;
        ASSERT_EQ(preview->size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ((*preview)[i].x, static_cast<float>(c.outline[i].lon * c.scale)) << c.name;
            EXPECT_EQ((*preview)[i].y, static_cast<float>(c.outline[i].lat)) << c.name;
        }
    }
    // Points that are not finite are left out and the others keep their order.
    const std::vector<OutlinePoint> gappy = {{0, 3}, {nan, 1}, {0, 1}, {0, 2}};
    // The NaN latitude must stay out of the mean too, or it would turn every x into NaN. The mean
    // here is 0, so x equals the longitude.
    const auto preview = project_track_outline_preview(gappy);
    ASSERT_TRUE(preview);
    EXPECT_EQ(*preview, (std::vector<PreviewPoint>{{3, 0}, {1, 0}, {2, 0}}));
}

}  // namespace
}  // namespace kelvanor::desk
