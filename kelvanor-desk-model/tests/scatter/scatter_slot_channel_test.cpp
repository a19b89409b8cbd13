/*
 * Checks that a channel can be put into or taken out of a scatter widget's slot by number, with a
 * result that tells whether the widget changed. Slot 0 is the X channel and slot n is Y row n - 1.
 * The number of rows stays fixed throughout, and a cleared row keeps its id.
 */
#include "kelvanor-desk-model/scatter/scatter_slot_channel.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::PersistedScatterAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;

// An empty argument still gives a record, one that holds no channel. That differs from passing no
// record at all, and the cases below use both forms.
PersistedTelemetryPlotChannel record_of(std::optional<Channel> channel) {
    PersistedTelemetryPlotChannel record;
    record.channel = std::move(channel);
    return record;
}

// Slot 0 holds lateral G, slot 1 speed, and slot 2 is a row without a channel; slot 3 is the first
// number past the rows.
SavedScatterWidget two_axis_scatter() {
    SavedScatterWidget widget;
    widget.x_channel = record_of(Channel(ComputedChannel::LateralG));
    widget.y_axes.push_back(PersistedScatterAxis{.channel = record_of(BaseChannel::Speed)});
    widget.y_axes.push_back(PersistedScatterAxis{.channel = record_of(std::nullopt)});
    return widget;
}

TEST(ScatterSlotChannel, TheSameChannelAgainChangesNothingAndAnotherReplacesTheSlot) {
    struct Case {
        const char* name;
        std::size_t slot;
        std::optional<PersistedTelemetryPlotChannel> record;
        bool changed;
    };
    // Only a channel equal to the one in place counts as no change. A record without a channel
    // reports a change even on an empty row, where the channel reads the same before and after.
    const Case cases[] = {
        {"same X channel", 0, record_of(Channel(ComputedChannel::LateralG)), false},
        {"other X channel", 0, record_of(Channel(ComputedChannel::LongitudinalG)), true},
        {"X cleared", 0, std::nullopt, true},
        {"same first Y", 1, record_of(Channel(BaseChannel::Speed)), false},
        {"other first Y", 1, record_of(Channel(BaseChannel::Heading)), true},
        {"a channel where none was", 2, record_of(Channel(BaseChannel::Speed)), true},
        {"no channel where none was", 2, record_of(std::nullopt), true},
        {"past the rows", 3, record_of(Channel(BaseChannel::Speed)), false},
    };
    for (const Case& c : cases) {
        SavedScatterWidget widget = two_axis_scatter();
        const SavedScatterWidget before = widget;
        EXPECT_EQ(set_scatter_slot_channel(widget, c.slot, c.record), c.changed) << c.name;
        // Reads the channel by the same numbering as the function under test; a slot past the rows
        // reads as no channel, so slot 3 can be compared too.
        const auto slot_channel = [&](const SavedScatterWidget& w) {
            if (c.slot == 0)
                return w.x_channel ? w.x_channel->channel : std::nullopt;
            return c.slot <= w.y_axes.size() ? w.y_axes[c.slot - 1].channel.channel : std::nullopt;
        };
        if (c.changed)
            EXPECT_EQ(slot_channel(widget), c.record ? c.record->channel : std::nullopt) << c.name;
        else
            EXPECT_EQ(slot_channel(widget), slot_channel(before)) << c.name;
        EXPECT_EQ(widget.y_axes.size(), 2U) << c.name << ": rows are never added or removed";
    }
}

TEST(ScatterSlotChannel, ClearingAnAxisKeepsTheRowAndItsIdentity) {
    SavedScatterWidget widget = two_axis_scatter();
    // Taken before the call, since the row is edited in place.
    const auto id = widget.y_axes[0].channel.id;
    ASSERT_TRUE(set_scatter_slot_channel(widget, 1, std::nullopt));
    EXPECT_FALSE(widget.y_axes[0].channel.channel);
    EXPECT_EQ(widget.y_axes[0].channel.id, id);
}

}  // namespace
}  // namespace kelvanor::desk
