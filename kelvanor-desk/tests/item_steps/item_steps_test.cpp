#include "kelvanor-desk-model/laps/lap_clip_channel.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry_entry.hpp"
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::SampleValue;
using telemetry::TypedSample;

// A source whose channel gives the same samples at whatever positions it is asked for.
struct FixedSamples final : telemetry::LapChannelSource {
    std::vector<TypedSample> samples;
    mutable std::size_t asked_positions = 0;
    std::optional<telemetry::ChannelType> channel_kind(
        const telemetry::ChannelName&) const override {
        return telemetry::ChannelType::Float;
    }
    std::vector<TypedSample> sample_channel(
        std::size_t,
        std::span<const telemetry::OptionalCollectorPosition> positions) const override {
        asked_positions = positions.size();
        return samples;
    }
};

TEST(LapClipChannel, ColumnsTakeTheFirstPresentSampleTypeAndEmptyChannelsAreLeftOut) {
    using telemetry::ChannelType;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SampleValue no_float = SampleValue::absent(ChannelType::Float);
    const SampleValue no_int = SampleValue::absent(ChannelType::Int);
    struct Case {
        const char* name;
        std::vector<TypedSample> samples;
        std::optional<telemetry::CanonicalUnit> kind;
        std::optional<std::vector<SampleValue>> column;  // none: left out of the clip
    };
    const Case cases[] = {
        {"all missing", {std::nullopt, no_float}, telemetry::CanonicalUnit::Speed, std::nullopt},
        {"one present",
         {std::nullopt, SampleValue::of_float(3.5), std::nullopt},
         telemetry::CanonicalUnit::Speed,
         std::vector<SampleValue>{no_float, SampleValue::of_float(3.5), no_float}},
        {"integer first",
         {SampleValue::of_int(7), SampleValue::of_float(2.5), SampleValue::of_float(nan),
          SampleValue::of_float(1e30), SampleValue::of_float(-1e30), std::nullopt},
         telemetry::CanonicalUnit::Count,
         std::vector<SampleValue>{
             SampleValue::of_int(7), SampleValue::of_int(2), SampleValue::of_int(0),
             SampleValue::of_int(std::numeric_limits<std::int64_t>::max()),
             SampleValue::of_int(std::numeric_limits<std::int64_t>::min()), no_int}},
        {"a missing integer does not decide the type",
         {no_int, SampleValue::of_float(2.5)},
         telemetry::CanonicalUnit::Speed,
         std::vector<SampleValue>{no_float, SampleValue::of_float(2.5)}},
        {"unit kind unknown", {SampleValue::of_float(1)}, std::nullopt, std::nullopt},
    };
    const std::vector<telemetry::OptionalCollectorPosition> lap(3);
    for (const Case& c : cases) {
        FixedSamples source;
        source.samples = c.samples;
        telemetry::ChannelName names;
        names.name = "Speed";
        auto clipped = clip_channel_for_lap(source, 0, names, "km/h", c.kind, lap);
        EXPECT_EQ(source.asked_positions, 3u) << c.name;
        ASSERT_EQ(clipped.has_value(), c.column.has_value()) << c.name;
        if (!clipped)
            continue;
        EXPECT_EQ(clipped->names, names);
        EXPECT_EQ(clipped->unit_text, "km/h");
        EXPECT_EQ(clipped->unit_kind, *c.kind);
        ASSERT_EQ(clipped->column.size(), c.column->size()) << c.name;
        for (std::size_t i = 0; i < c.column->size(); ++i)
            EXPECT_EQ(clipped->column.value_at(i), (*c.column)[i]) << c.name << " " << i;
    }
}

TEST(MathChannelRegistryEntry, DefinitionsWithoutAnEntryAreSkipped) {
    struct Definition {
        std::string name;
        bool valid;
    };
    struct Entry {
        int arity = 0;
    };
    auto build = [](const Definition& d) -> std::optional<Entry> {
        if (!d.valid)
            return std::nullopt;
        return Entry{2};
    };
    auto item = math_channel_registry_entry(Definition{"Brake balance", true}, build);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->name, "Brake balance");
    item->entry->arity = 3;  // the cell is mutable for its owner
    EXPECT_EQ(item->entry->arity, 3);
    EXPECT_FALSE(math_channel_registry_entry(Definition{"Broken", false}, build).has_value());
}

struct Host {
    kui::AnyElement render(kui::Window& window, kui::Context<Host>& cx) {
        return kui::into_any(kui::div().child(reset_offset_tooltip(window, cx.app())));
    }
};

TEST(ResetOffsetTooltip, ShowsItsText) {
    kui::TestApp test_app;
    kui::WindowHandle handle =
        test_app.open_window<Host>({200, 60}, [](kui::Window&, auto&) { return Host{}; });
    test_app.draw(handle);
    const auto texts = test_app.window(handle).scene().all<kui::TextPrimitive>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->line.text(), "Reset offset");
}

}  // namespace
}  // namespace kelvanor::desk
