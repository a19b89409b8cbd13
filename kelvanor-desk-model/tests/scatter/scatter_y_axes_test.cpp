/*
 * Checks adding and removing the Y axes of a scatter widget, which keeps between one and four of
 * them. A widget in the older form, with a single Y channel and its own range, is turned into a
 * list of axes by the first addition. Both operations return false when they refuse.
 */
#include "kelvanor-desk-model/scatter/scatter_y_axes.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using application::records::plot::PersistedTelemetryPlotChannel;

using telemetry::scripting::BaseChannel;
using telemetry::scripting::MandatoryChannel;

// Takes either channel enum used below, as both convert to the record's channel.
template <class C>
PersistedTelemetryPlotChannel channel(C named) {
    PersistedTelemetryPlotChannel c;
    c.channel = named;
    return c;
}

// The older form: one Y channel and widget-level ranges.
wr::SavedScatterWidget older_scatter() {
    wr::SavedScatterWidget widget;
    widget.x_channel = channel(BaseChannel::Speed);
    widget.y_channel = channel(MandatoryChannel::Rpm);
    // A fixed range of -2 to 2 lets the test tell values carried over from an axis's defaults.
    widget.y_min = -2;
    widget.y_max = 2;
    widget.y_min_auto = false;
    widget.y_max_auto = false;
    return widget;
}

TEST(ScatterYAxes, AddingKeepsTheFirstAxisAndStopsAtFour) {
    wr::SavedScatterWidget widget = older_scatter();
    // One call gives two axes: the first made from the older fields, the second new.
    ASSERT_TRUE(add_scatter_y_axis(widget));
    ASSERT_EQ(widget.y_axes.size(), 2U);
    EXPECT_FALSE(widget.y_channel) << "the older single channel moved onto the first axis";
    // Compared with a fresh older widget, because this one's own y_channel has just been emptied.
    EXPECT_EQ(widget.y_axes[0].channel.channel, older_scatter().y_channel->channel);
    EXPECT_EQ(widget.y_axes[0].axis.min, -2.0);
    EXPECT_FALSE(widget.y_axes[0].axis.min_auto);
    EXPECT_FALSE(widget.y_axes[1].channel.channel) << "a new axis has no channel";
    EXPECT_EQ(widget.y_axes[1].axis, wr::default_scatter_axis());
    ASSERT_TRUE(add_scatter_y_axis(widget));
    ASSERT_TRUE(add_scatter_y_axis(widget));
    EXPECT_FALSE(add_scatter_y_axis(widget)) << "a fifth axis";
    EXPECT_EQ(widget.y_axes.size(), 4U);
}

TEST(ScatterYAxes, RemovingMovesTheLaterAxesUpAndKeepsTheLastOne) {
    wr::SavedScatterWidget widget = older_scatter();
    ASSERT_TRUE(add_scatter_y_axis(widget));
    // Gives the second axis a channel of its own, so that after index 0 is removed the survivor
    // can be recognised.
    widget.y_axes[1].channel = channel(MandatoryChannel::Throttle);
    EXPECT_FALSE(remove_scatter_y_axis(widget, 2)) << "no such axis";
    ASSERT_TRUE(remove_scatter_y_axis(widget, 0));
    ASSERT_EQ(widget.y_axes.size(), 1U);
    EXPECT_EQ(widget.y_axes[0].channel.channel, channel(MandatoryChannel::Throttle).channel);
    EXPECT_FALSE(remove_scatter_y_axis(widget, 0)) << "the last axis stays";
}

}  // namespace
}  // namespace kelvanor::desk
