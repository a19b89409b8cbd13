/*
 * Exercises the reading, writing and checking of a widget's channels by one flat slot number,
 * against kinds looked up in the shared kind list. Hand-built JSON widgets go through the read and
 * the write, while the settings check starts from a scatter that its kind's own construct has
 * built, with each case spoiling a fresh copy. Saved channels come from one helper, and a read is
 * reduced to a plain name so that one table can cover several kinds.
 */
#include "kelvanor-desk/widgets/widget_channel_slots.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk {
namespace {

// A saved channel bound to a recorded mandatory channel.
Json channel(const char* name) {
    // Everything but the bound name is fixed, so two channels made here differ only in what they
    // bind.
    return {{"channel", {{"Mandatory", name}}},
            {"display_unit_override", nullptr},
            {"fill_opacity", 0.0},
            {"smoothness", 0.0},
            {"line_style", "Solid"},
            {"show_value", true}};
}

// Three axes with two, no and one channels. Flat numbering gives LongitudinalG slot 0, Brake slot
// 1 and Throttle slot 2, as the empty middle axis takes up no number.
Json stint() {
    return {{"axes",
             {{{"channels",
                {{{"channel", channel("LongitudinalG")}}, {{"channel", channel("Brake")}}}}},
              {{"channels", Json::array()}},
              {{"channels", {{{"channel", channel("Throttle")}}}}}}}};
}

// Keeps three outcomes apart: nullopt when the slot does not exist, an empty string when it exists
// but nothing is bound, and otherwise the bound name.
std::optional<std::string> mandatory_at(const WidgetKindDescriptor& kind, const Json& widget,
                                        std::uint64_t slot) {
    auto read = read_slot_channel(kind.slots, widget, slot);
    if (!read)
        return std::nullopt;
    // The read result is not const here, so indexing a JSON null gives null again instead of
    // failing. A bound channel must be of the Mandatory form for the lookup that follows.
    const Json& bound = (*read)["channel"];
    return bound.is_null() ? std::string() : bound["Mandatory"].get<std::string>();
}

// Slots are numbered as each kind lays its channels out.
TEST(WidgetChannelSlots, EachKindNumbersItsChannelsInItsOwnOrder) {
    const auto& kinds = widget_kinds();
    const auto kind = [&](std::string_view name) { return *find_widget_kind(kinds, name); };
    const Json scatter = {
        {"x_channel", channel("LateralG")},
        {"y_axes", {{{"channel", channel("LongitudinalG")}}, {{"channel", channel("Brake")}}}}};
    const Json table = {{"metrics", {{{"channel", channel("Gear")}}}}};
    struct Case {
        const char* name;
        std::string_view kind;
        Json widget;
        std::uint64_t slot;
        std::optional<std::string> found;
    };
    // In a scatter x is slot 0 and Y axis i is slot i + 1, so two Y axes end at slot 2 and slot 3
    // is the first one missing.
    const std::vector<Case> cases = {
        {"value's one channel",
         "value",
         {{"channel", channel("LongitudinalG")}},
         0,
         "LongitudinalG"},
        {"value has no second", "value", {{"channel", channel("LongitudinalG")}}, 1, std::nullopt},
        {"an empty map channel", "track_map", {{"channel", nullptr}}, 0, ""},
        {"scatter x", "scatter", scatter, 0, "LateralG"},
        {"scatter's first Y axis", "scatter", scatter, 1, "LongitudinalG"},
        {"scatter's last Y axis", "scatter", scatter, 2, "Brake"},
        {"past the Y axes", "scatter", scatter, 3, std::nullopt},
        {"a table column", "table", table, 0, "Gear"},
        {"past the columns", "table", table, 1, std::nullopt},
        {"stint's first axis", "stint", stint(), 1, "Brake"},
        {"stint skips an empty axis", "stint", stint(), 2, "Throttle"},
        {"past the stint's channels", "stint", stint(), 3, std::nullopt},
        {"events have none", "events", Json::object(), 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mandatory_at(kind(c.kind), c.widget, c.slot), c.found) << c.name;
}

TEST(WidgetChannelSlots, WritingASlotLeavesTheOtherChannels) {
    const auto& kinds = widget_kinds();
    const WidgetKindDescriptor& kind = *find_widget_kind(kinds, "stint");
    auto written = write_slot_channel(kind.slots, stint(), 2, channel("Gear"));
    ASSERT_TRUE(written);
    Json expected = stint();
    // Slot 2 lands in the third axis at index 0, after the two channels of the first axis.
    // Comparing the whole widget also catches a write that touches anything else.
    expected["axes"][2]["channels"][0]["channel"] = channel("Gear");
    EXPECT_EQ(*written, expected);
    // One past the last slot is refused; a write does not append a channel.
    EXPECT_FALSE(write_slot_channel(kind.slots, stint(), 3, channel("Gear")));
}

// A scatter whose slot changes is checked as its construction checks it, bounds first.
TEST(WidgetChannelSlots, AScattersSettingsAreCheckedAsConstructionChecksThem) {
    const WidgetKindDescriptor& kind = *find_widget_kind(widget_kinds(), "scatter");
    WidgetChannels two(2);
    for (auto& each : two)
        each.channel = telemetry::scripting::BaseChannel::Speed;
    const auto built = kind.construct(Json::object(), two, nullptr);
    ASSERT_TRUE(built) << built.error().message;
    const Json sound = (*built)["widget"];
    // Equal ends are the narrowest way to fail "increasing". Both auto flags are turned off
    // because the refusal concerns manual bounds.
    const auto spoil_bounds = [](Json& w) {
        w["x_axis"]["min"] = 5.0;
        w["x_axis"]["max"] = 5.0;
        w["x_axis"]["min_auto"] = false;
        w["x_axis"]["max_auto"] = false;
    };
    // Two channels give x and a single Y axis, so four more copies of it make five, one over the
    // limit.
    const auto five_y_axes = [](Json& w) {
        for (int i = 0; i < 4; ++i)
            w["y_axes"].push_back(w["y_axes"][0]);
    };
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        std::optional<std::string> refused;
    };
    // The last case breaks both rules at once, so the message it expects pins down which check
    // runs first.
    const std::vector<Case> cases = {
        {"sound", [](Json&) {}, std::nullopt},
        {"bounds that do not increase", spoil_bounds,
         "Manual bounds must be finite and increasing."},
        {"five Y axes", five_y_axes, "A scatter has at most four Y axes."},
        {"both", [&](Json& w) { spoil_bounds(w), five_y_axes(w); },
         "Manual bounds must be finite and increasing."},
    };
    for (const Case& c : cases) {
        Json widget = sound;
        c.spoil(widget);
        const auto checked = check_slot_widget_settings(kind.slots, widget);
        EXPECT_EQ(checked.has_value(), !c.refused) << c.name;
        // Guards both accesses: there is an error only after a refusal, and a text to compare only
        // when one was expected. A mismatch is already reported above, and the loop goes on to the
        // next case.
        if (!checked && c.refused) {
            EXPECT_EQ(checked.error().message, *c.refused) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
