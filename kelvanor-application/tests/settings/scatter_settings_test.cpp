/*
 * Covers three things a scatter's settings must do: refuse bad values with the text of the first
 * failing check, compare and copy only the fields named in a list, and keep widget and channel ids
 * distinct. The id test works on the persisted widget and runs in sequence, each step using the
 * ids left by the one before.
 */
#include "kelvanor-application/settings/scatter_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kelvanor::application {
namespace {

struct SettingsCase {
    const char* name;
    std::function<void(ScatterSettings&)> change;
    const char* message;  // nullptr: passes
};

TEST(ScatterSettings, ValidationStopsAtTheFirstFailingCheck) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each case changes a default ScatterSettings, and the first one shows that the defaults pass,
    // so a refusal comes from the change alone.
    const SettingsCase cases[] = {
        {"defaults", [](ScatterSettings&) {}, nullptr},
        {"long label",
         [](ScatterSettings& s) {
             // Two faults at once: the label is one byte too long and a bound is NaN. Only the
             // label's text is expected, so labels are checked before bounds.
             s.name = std::string(257, 'a');
             s.x_min = std::nan("");
         },
         "Widget labels must be at most 256 bytes without control characters."},
        {"equal manual bounds",
         [](ScatterSettings& s) {
             s.x_min_auto = s.x_max_auto = false;
             // Copying one bound to the other makes them equal whatever the defaults are. That is
             // refused only while both are manual.
             s.x_max = s.x_min;
         },
         "Manual bounds must be finite and increasing."},
        {"equal bounds, one automatic",
         [](ScatterSettings& s) {
             s.x_min_auto = false;
             s.x_max = s.x_min;
         },
         nullptr},
        {"infinite bound, automatic", [inf](ScatterSettings& s) { s.y_min = -inf; },
         "Manual bounds must be finite and increasing."},
        {"largest styling",
         [](ScatterSettings& s) {
             // The upper limits themselves are allowed: a point radius of 3.25 passes and 3.26
             // does not.
             s.point_opacity = 1.0f;
             s.point_radius = 3.25f;
             s.current_radius = 6.5f;
         },
         nullptr},
        {"radius over", [](ScatterSettings& s) { s.point_radius = 3.26f; },
         "Point styling is outside the native control range."},
        {"NaN opacity", [](ScatterSettings& s) { s.point_opacity = std::nanf(""); },
         "Point styling is outside the native control range."},
        {"bad X axis", [](ScatterSettings& s) { s.x_axis.color_index = 256; },
         "Color index exceeds palette capacity."},
        {"logarithmic X", [](ScatterSettings& s) { s.x_axis.logarithmic = true; },
         "The X axis of a scatter is not logarithmic."},
        {"logarithmic X with a bad limit",
         [](ScatterSettings& s) {
             // The axis's own limits are checked before the rule against a logarithmic X axis.
             // With a manual minimum of -1 the limit's text comes back, not the one from the case
             // above.
             s.x_axis.logarithmic = true;
             s.x_axis.min_auto = false;
             s.x_axis.min = -1;
         },
         "Manual logarithmic limits must be positive."},
        {"five Y axes", [](ScatterSettings& s) { s.y_axes.resize(5); },
         "A scatter has at most four Y axes."},
        {"four Y axes", [](ScatterSettings& s) { s.y_axes.resize(4); }, nullptr},
        {"bad Y axis",
         [](ScatterSettings& s) {
             s.y_axes.resize(2);
             // The fault sits in the second axis, so a check of the first one alone would miss it.
             s.y_axes[1].label = "a\tb";
         },
         "Axis labels must be at most 256 bytes without control characters."},
    };
    for (const SettingsCase& c : cases) {
        ScatterSettings settings;
        c.change(settings);
        auto checked = settings.validate();
        if (c.message == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error().message;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error().message, c.message) << c.name;
            EXPECT_EQ(checked.error().code, ErrorCode::invalid_arguments);
        }
    }
}

TEST(ScatterSettings, NamedFieldsAreCopiedAndCompared) {
    ScatterSettings a;
    ScatterSettings b;
    b.y_axes.resize(1);
    a.y_axes.resize(3);
    b.name = "after";
    // "colour" is not a known field. Copying skips it without harm to y_axes, but comparing it
    // gives false, so a list with an unknown name can never compare equal.
    const std::vector<std::string> axes = {"y_axes", "colour"};
    EXPECT_FALSE(a.fields_equal(b, axes));
    a.copy_fields(b, axes);
    EXPECT_EQ(a.y_axes.size(), 1u);
    // b's name is "after", but name was not listed, so a keeps its empty one.
    EXPECT_EQ(a.name, "");
    EXPECT_TRUE(a.fields_equal(b, std::vector<std::string>{"y_axes"}));
    EXPECT_FALSE(a.fields_equal(b, std::vector<std::string>{"colour"}));
    // With no fields named there is nothing to differ, so the result is true although the names
    // differ.
    EXPECT_TRUE(a.fields_equal(b, std::vector<std::string>{}));
    // NaN is not equal to itself, so a field holding it counts as changed even when both sides got
    // the same value.
    a.x_min = b.x_min = std::nan("");
    EXPECT_FALSE(a.fields_equal(b, std::vector<std::string>{"x_min"}));
    b.show_grid = false;
    EXPECT_FALSE(a.fields_equal(b, std::vector<std::string>{"show_grid"}));
    a.copy_fields(b, std::vector<std::string>{"show_grid", "name"});
    EXPECT_EQ(a.show_grid, false);
    EXPECT_EQ(a.name, "after");
}

TEST(PersistedScatterWidget, IdentitiesStayUniqueAndRenewalsRestore) {
    Uuid shared;
    shared.bytes[0] = 5;
    PersistedScatterWidget widget;
    widget.y_axes.resize(2);
    widget.y_axes[0].channel.id = shared;
    widget.y_axes[1].channel.id = shared;
    std::unordered_set<Uuid, UuidHash> used;
    // Nil ids are filled in, but the id shared by both Y channels stays, because it is not in the
    // set passed in. A repeat inside the widget is not replaced by itself.
    widget.ensure_unique_ids(used);
    EXPECT_FALSE(widget.id.is_nil());
    EXPECT_FALSE(widget.x_channel.id.is_nil());
    EXPECT_EQ(widget.y_axes[0].channel.id, shared);
    EXPECT_EQ(widget.y_axes[1].channel.id, shared);

    // Once the shared id counts as used, both channels must give it up, and each gets a different
    // new one.
    used.insert(shared);
    widget.ensure_unique_ids(used);
    EXPECT_NE(widget.y_axes[0].channel.id, shared);
    EXPECT_NE(widget.y_axes[1].channel.id, shared);
    EXPECT_NE(widget.y_axes[0].channel.id, widget.y_axes[1].channel.id);

    const PersistedScatterWidget before = widget;
    std::map<Uuid, Uuid> renewals;
    widget.renew_ids(renewals);
    // One entry each for the widget, its X channel and its two Y channels.
    EXPECT_EQ(renewals.size(), 4u);
    EXPECT_NE(widget.id, before.id);
    // The map filled by renew_ids is all that restore_ids needs to bring the earlier ids back.
    widget.restore_ids(renewals);
    EXPECT_EQ(widget.id, before.id);
    EXPECT_EQ(widget.x_channel.id, before.x_channel.id);
    EXPECT_EQ(widget.y_axes[1].channel.id, before.y_axes[1].channel.id);
}

}  // namespace
}  // namespace kelvanor::application
