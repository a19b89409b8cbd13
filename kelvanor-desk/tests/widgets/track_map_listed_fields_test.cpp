// Chosen fields of two track map settings records: copied by name, compared by name.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelvanor-desk/widgets/track_map_listed_fields.hpp"

namespace kelvanor::desk::widgets {
namespace {

// Feeds hand-made TrackMapSettings records to apply_listed_fields and listed_fields_equal, which
// pick their fields by name. changed_settings gives the record that differs from a default one in
// four fields, and the tests set it against untouched records. The cases that name palette and
// orientation rely on those two staying at their defaults here.
TrackMapSettings changed_settings() {
    TrackMapSettings s;
    s.name = "Brake map";
    s.value_min = 2.5;
    s.band_opacity = 0.4F;
    s.show_legend = true;
    return s;
}

TEST(TrackMapListedFields, OnlyTheListedFieldsAreCopied) {
    TrackMapSettings target;
    // The unknown name raises no error: the two known fields are still copied.
    const std::vector<std::string_view> names = {"name", "band_opacity", "no such field"};
    apply_listed_fields(target, changed_settings(), names);
    EXPECT_EQ(target.name, "Brake map");
    EXPECT_EQ(target.band_opacity, 0.4F);
    EXPECT_EQ(target.value_min, 0.0) << "not listed";
    EXPECT_FALSE(target.show_legend) << "not listed";
}

TEST(TrackMapListedFields, ComparisonOfTheListedFields) {
    const TrackMapSettings plain;
    const TrackMapSettings changed = changed_settings();
    TrackMapSettings not_a_number;
    // The case passes this one record as both sides, so a shortcut that compares addresses would
    // wrongly call it equal.
    not_a_number.value_max = std::numeric_limits<double>::quiet_NaN();
    TrackMapSettings no_band = changed;
    // Only band_opacity now differs from `changed`, so that case turns on 0.4 against no value at
    // all.
    no_band.band_opacity.reset();
    struct Case {
        const char* name;
        const TrackMapSettings& a;
        const TrackMapSettings& b;
        std::vector<std::string_view> names;
        bool equal;
    };
    // An unknown name is treated differently from copying: "colour" makes even two default records
    // unequal, whereas apply_listed_fields passes over such a name.
    const std::vector<Case> cases = {
        {"an empty list", plain, changed, {}, true},
        {"fields both leave alone", plain, changed, {"palette", "orientation"}, true},
        {"a changed field", plain, changed, {"palette", "value_min"}, false},
        {"a name that is no field", plain, plain, {"name", "colour"}, false},
        {"NaN equals nothing, not even itself", not_a_number, not_a_number, {"value_max"}, false},
        {"an optional present against absent", changed, no_band, {"band_opacity"}, false},
        {"every field of equal records",
         changed,
         changed,
         {"name", "palette", "value_min", "value_max", "color_mode", "logarithmic", "show_legend",
          "orientation", "band_opacity", "following_car", "channel_layout", "value_min_auto",
          "value_max_auto", "lap_line_width", "palette_inverted", "satellite_visible",
          "channel_line_width", "offset_to_reference"},
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed_fields_equal(c.a, c.b, c.names), c.equal) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk::widgets
