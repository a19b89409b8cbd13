/*
 * Checks that icon names turn into asset paths by their enumerator value, and that the kit embeds
 * an SVG for every one.
 */
#include "orsolt-ui/icon/icon_name.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orsolt::ui {
namespace {

TEST(IconName, PathsFollowTheEnumeratorOrder) {
    EXPECT_EQ(IconName::path(IconName::arrow_down).view(), "icons/arrow-down.svg");
    EXPECT_EQ(IconName::path(IconName::loader).view(), "icons/loader.svg");
    EXPECT_EQ(IconName::path(IconName::figma_zoom_out).view(), "icons/figma-zoom-out.svg");
    // Pins the numbering: an enumerator added or removed before this one shifts it and fails here.
    EXPECT_EQ(static_cast<int>(IconName::figma_zoom_out), 50);
    static_assert(sizeof(IconName::Value) == 1);
}

// Casting the loop index relies on values running from 0 to count - 1 without gaps; insert reports
// false for a repeated path.
TEST(IconName, EveryNamedIconIsADistinctEmbeddedSvg) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < IconName::count; ++i) {
        const auto path = IconName::path(static_cast<IconName::Value>(i));
        EXPECT_TRUE(path.view().starts_with("icons/") && path.view().ends_with(".svg"))
            << path.view();
        EXPECT_TRUE(load_kit_asset(path.view()).has_value()) << path.view();
        EXPECT_TRUE(seen.insert(path.str()).second) << path.view();
    }
}

// Equal text held in two separate buffers would fail this.
TEST(IconName, CallersShareOneText) {
    EXPECT_TRUE(
        IconName::path(IconName::check).shares_storage_with(IconName::path(IconName::check)));
}

}  // namespace
}  // namespace orsolt::ui
