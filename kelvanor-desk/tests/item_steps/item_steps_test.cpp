#include "kelvanor-desk-model/math_channels/math_channel_registry_entry.hpp"
#include "kelvanor-desk-model/scatter/scatter_pairing.hpp"
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

std::shared_ptr<const LapSeries> series(SeriesLoad load) {
    return std::make_shared<const LapSeries>(LapSeries{.load = load, .values = {1, 2}});
}

TEST(ScatterPairing, ALapIsPairedOnlyWhenBothSeriesAreReady) {
    const LapKey lap{.outing = 1, .lap = 4};
    struct Case {
        const char* name;
        std::optional<SeriesLoad> x, y;
        bool paired;
    };
    const Case cases[] = {
        {"both ready", SeriesLoad::ready, SeriesLoad::ready, true},
        {"ready without values counts as ready", SeriesLoad::ready_empty, SeriesLoad::ready, true},
        {"Y still loading", SeriesLoad::ready, SeriesLoad::loading, false},
        {"X pending", SeriesLoad::pending, SeriesLoad::ready, false},
        {"missing from Y", SeriesLoad::ready, std::nullopt, false},
    };
    for (const Case& c : cases) {
        PerLapSeries xs, ys;
        if (c.x)
            xs[lap] = series(*c.x);
        if (c.y)
            ys[lap] = series(*c.y);
        auto set = pair_scatter_lap(lap, xs, ys, 2);
        ASSERT_EQ(set.has_value(), c.paired) << c.name;
        if (set) {
            EXPECT_EQ(set->x, xs[lap]);
            EXPECT_EQ(set->y, ys[lap]);
            EXPECT_EQ(set->lap, lap);
            EXPECT_EQ(set->color, orsolt::ui::design::design_lap_colors()[2]);
        }
    }
    PerLapSeries xs{{lap, series(SeriesLoad::ready)}}, ys{{lap, series(SeriesLoad::ready)}};
    EXPECT_EQ(pair_scatter_lap(lap, xs, ys, std::nullopt)->color,
              orsolt::ui::design::design_color("muted"));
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
