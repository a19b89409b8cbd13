#include "orsolt-ui/assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orsolt::ui {
namespace {

std::string text_of(std::span<const unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(EmbeddedAssets, TableIsSortedByPathInByteOrder) {
    auto files = detail::embedded_file_table();
    EXPECT_EQ(files.size(), 182u);
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                               [](auto& a, auto& b) { return a.path < b.path; }));
    EXPECT_TRUE(std::adjacent_find(files.begin(), files.end(), [](auto& a, auto& b) {
                    return a.path == b.path;
                }) == files.end());
}

TEST(EmbeddedAssets, LoadsOnlyTheExactPathWithBackslashesAsSlashes) {
    auto check = load_kit_asset("icons/check.svg");
    ASSERT_TRUE(check);
    struct Case {
        const char* path;
        bool found;
    };
    for (Case c : {Case{"icons\\check.svg", true}, Case{"Icons/check.svg", false},
                   Case{"/icons/check.svg", false}, Case{"icons//check.svg", false},
                   Case{"icons/./check.svg", false}, Case{"icons/no-such-icon.svg", false},
                   Case{"", false}}) {
        auto bytes = load_kit_asset(c.path);
        EXPECT_EQ(bytes.has_value(), c.found) << c.path;
        if (bytes && c.found) {
            EXPECT_EQ(bytes->data(), check->data()) << "served without a copy: " << c.path;
        }
    }
}

TEST(EmbeddedAssets, ListsByBytePrefixWithoutFolderLogic) {
    struct Case {
        const char* prefix;
        std::size_t count;
    };
    for (Case c : {Case{"icons/", 176}, Case{"fonts", 4}, Case{"icons\\", 0}, Case{"", 182},
                   Case{"icons/figma-", 46}, Case{"zzz", 0}})
        EXPECT_EQ(list_kit_assets(c.prefix).size(), c.count) << c.prefix;
    auto c_icons = list_kit_assets("icons/c");
    ASSERT_FALSE(c_icons.empty());
    for (auto& path : c_icons)
        EXPECT_TRUE(path.view().starts_with("icons/c"));
    auto all = list_kit_assets("icons/chart-line");
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], kui::SharedString("icons/chart-line-plus.svg"));
    EXPECT_EQ(all[1], kui::SharedString("icons/chart-line.svg"));
}

TEST(EmbeddedAssets, FontsComeWithOneLicenceText) {
    auto ofl = load_kit_asset("fonts/OFL.txt");
    auto mono_ofl = load_kit_asset("fonts/NotoSansMono-OFL.txt");
    ASSERT_TRUE(ofl && mono_ofl);
    EXPECT_EQ(text_of(*ofl), text_of(*mono_ofl));
    EXPECT_NE(text_of(*ofl).find("Open Font License"), std::string::npos);
    EXPECT_EQ(text_of(*ofl).find("\n ."), std::string::npos);
    for (const char* font : {"fonts/NotoSans.ttf", "fonts/NotoSansMono.ttf"}) {
        auto bytes = load_kit_asset(font);
        ASSERT_TRUE(bytes) << font;
        EXPECT_GT(bytes->size(), 100'000u) << font;
    }
}

TEST(EmbeddedAssets, EveryIconIsAnSvgDrawingInTheTextColour) {
    for (auto& path : list_kit_assets("icons/")) {
        if (path.view() == "icons/LICENSE")
            continue;
        EXPECT_TRUE(path.view().ends_with(".svg")) << path.view();
        std::string svg = text_of(*load_kit_asset(path));
        EXPECT_NE(svg.find("<svg"), std::string::npos) << path.view();
        EXPECT_NE(svg.find("currentColor"), std::string::npos) << path.view();
    }
}

TEST(EmbeddedAssets, AssetSourceServesTheSameFiles) {
    KitAssetSource source;
    auto bytes = source.load("icons/inbox.svg");
    ASSERT_TRUE(bytes && *bytes);
    EXPECT_EQ((*bytes)->data(), load_kit_asset("icons/inbox.svg")->data())
        << "borrowed, not copied";
    const auto missing = source.load("images/logo.png");
    ASSERT_TRUE(missing.has_value()) << "an unknown path is no failure of the kit";
    EXPECT_FALSE(missing->has_value());
    EXPECT_EQ(source.list("fonts/").size(), 4u);
}

}  // namespace
}  // namespace orsolt::ui
