/*
 * Checks the files built into the kit, from the table that holds them to the content of the fonts,
 * licences and icons. The lookup tests fix how a path is matched and that the bytes are handed out
 * without a copy; the content tests then load files through the same functions and read them as
 * text or as font tables. Several counts are exact, so adding or removing a file means updating
 * the total, the count for its prefix and, for a line icon, the count of those as well.
 */
#include "orsolt-ui/assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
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
    // In a sorted table equal paths would stand next to each other, so comparing neighbours is
    // enough to rule out duplicates.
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
    // Turning backslashes into slashes is the one liberty taken with a path. Letter case, a
    // leading slash, a doubled slash and a dot segment each make the lookup miss, and so does an
    // empty path.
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
    // The prefix is compared as plain text: "fonts" matches without its slash, and an empty prefix
    // matches the whole table. Unlike loading, listing does not convert backslashes, so "icons\"
    // finds nothing.
    for (Case c : {Case{"icons/", 176}, Case{"fonts", 4}, Case{"icons\\", 0}, Case{"", 182},
                   Case{"icons/figma-", 46}, Case{"zzz", 0}})
        EXPECT_EQ(list_kit_assets(c.prefix).size(), c.count) << c.prefix;
    auto c_icons = list_kit_assets("icons/c");
    ASSERT_FALSE(c_icons.empty());
    for (auto& path : c_icons)
        EXPECT_TRUE(path.view().starts_with("icons/c"));
    auto all = list_kit_assets("icons/chart-line");
    ASSERT_GE(all.size(), 2u);
    // The list comes in byte order, where '-' (0x2D) sorts before '.' (0x2E), so the longer name
    // comes first.
    EXPECT_EQ(all[0], kui::SharedString("icons/chart-line-plus.svg"));
    EXPECT_EQ(all[1], kui::SharedString("icons/chart-line.svg"));
}

// The copyright notice a TrueType file carries (its first Windows name record of id 0, in
// UTF-16 of which only ASCII is kept), or nothing.
std::string copyright_notice(std::span<const unsigned char> font) {
    // TrueType numbers are big-endian: the bytes 01 02 give 0x0102, or 258. Nothing here checks
    // the offsets against the size of the file, so the font has to be well formed. The result is a
    // size_t, which leaves room for the shift by 16 below.
    auto u16 = [&](std::size_t at) { return std::size_t{font[at]} << 8 | font[at + 1]; };
    for (std::size_t i = 0; i < u16(4); ++i) {
        // The table directory starts at byte 12 with 16 bytes for each table: the tag comes first,
        // and the table's offset is at byte 8 of the entry.
        const std::size_t entry = 12 + 16 * i;
        if (text_of(font.subspan(entry, 4)) != "name")
            continue;
        const std::size_t table = u16(entry + 8) << 16 | u16(entry + 10);
        // The name table stores its strings in an area of their own. Its start is given relative
        // to the table, and each record's string offset is relative to that start.
        const std::size_t strings = table + u16(table + 4);
        for (std::size_t r = 0; r < u16(table + 2); ++r) {
            const std::size_t record = table + 6 + 12 * r;
            // In a record the platform is at byte 0, the name id at 6, the string's length in
            // bytes at 8 and its offset at 10.
            if (u16(record) != 3 || u16(record + 6) != 0)
                continue;
            std::string notice;
            const std::size_t at = strings + u16(record + 10);
            // Each UTF-16 unit takes two bytes with the high one first, so stepping by two and
            // reading the second byte yields the ASCII character.
            for (std::size_t c = 0; c < u16(record + 8); c += 2)
                notice.push_back(static_cast<char>(font[at + c + 1]));
            return notice;
        }
    }
    return {};
}

// The licence goes with the fonts whole: their own copyright notice above the licence's title
// and terms, the same text under both names.
TEST(EmbeddedAssets, FontsComeWithTheirCopyrightNoticeAndTheWholeLicence) {
    auto ofl = load_kit_asset("fonts/OFL.txt");
    auto mono_ofl = load_kit_asset("fonts/NotoSansMono-OFL.txt");
    ASSERT_TRUE(ofl && mono_ofl);
    const std::string licence = text_of(*ofl);
    EXPECT_EQ(licence, text_of(*mono_ofl));
    for (const char* font : {"fonts/NotoSans.ttf", "fonts/NotoSansMono.ttf"}) {
        auto bytes = load_kit_asset(font);
        ASSERT_TRUE(bytes) << font;
        EXPECT_GT(bytes->size(), 100'000u) << font;
        const std::string notice = copyright_notice(*bytes);
        // This has to stop the test on an empty notice, since the comparison below would then look
        // for no more than a line break.
        ASSERT_TRUE(notice.starts_with("Copyright")) << font << ": " << notice;
        EXPECT_TRUE(licence.starts_with(notice + "\n")) << font;
    }
    const std::size_t title =
        licence.find("\nSIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n");
    ASSERT_NE(title, std::string::npos);
    // The search starts at the title, and each heading must fill a line of its own, so a mention
    // in running text does not count.
    for (const char* part :
         {"PREAMBLE", "DEFINITIONS", "PERMISSION & CONDITIONS", "TERMINATION", "DISCLAIMER"})
        EXPECT_NE(licence.find(std::string("\n") + part + "\n", title), std::string::npos) << part;
    // The closing words show that the text was not cut short.
    EXPECT_TRUE(licence.ends_with("OTHER DEALINGS IN THE FONT SOFTWARE.\n"));
    EXPECT_EQ(licence.find("\n ."), std::string::npos) << "no folded lines";
}

TEST(EmbeddedAssets, EveryIconIsAnSvgDrawingInTheTextColour) {
    for (auto& path : list_kit_assets("icons/")) {
        // The dash is drawn in black; the renderer tints it like the rest.
        if (path.view() == "icons/LICENSE" || path.view() == "icons/dash.svg")
            continue;
        EXPECT_TRUE(path.view().ends_with(".svg")) << path.view();
        std::string svg = text_of(*load_kit_asset(path));
        EXPECT_NE(svg.find("<svg"), std::string::npos) << path.view();
        EXPECT_NE(svg.find("currentColor"), std::string::npos) << path.view();
    }
}

// The opening tag of the icon's drawing.
std::string root_of(std::string_view path) {
    const std::string svg = text_of(*load_kit_asset(path));
    const std::size_t start = svg.find("<svg");
    // The end is searched for from the tag's start, so an XML declaration before it does no harm.
    // The + 1 keeps the closing bracket: a tag starting at 10 with its '>' at 50 gives 41
    // characters.
    return start == std::string::npos ? std::string()
                                      : svg.substr(start, svg.find('>', start) + 1 - start);
}

// A plain substring search: "stroke" also finds stroke-width or stroke-linecap, so one negative
// check covers the whole family.
bool has(const std::string& tag, std::string_view attribute) {
    return tag.find(attribute) != std::string::npos;
}

bool is_design_icon(std::string_view name) {
    return name.starts_with("figma-") || name == "minimize-inward" || name == "pop-out" ||
           name == "orsolt-volume-low" || name == "orsolt-volume-high";
}

bool is_window_part(std::string_view name) {
    return name.starts_with("window-") || name == "resize-corner";
}

// The stroke width a line icon draws with: a thin line, a little heavier for the two glyphs that
// show as a single stroke and bold for the plus.
std::string line_stroke_width(std::string_view name) {
    if (name == "calendar" || name == "minus")
        return "1";
    return name == "plus" ? "2" : "0.65";
}

TEST(EmbeddedAssets, IconsAreDrawnOnTheKitsCanvasesWithTheirStrokes) {
    std::size_t line_icons = 0;
    for (auto& path : list_kit_assets("icons/")) {
        std::string_view name = path.view();
        if (!name.ends_with(".svg"))
            continue;
        // Cuts "icons/" and ".svg", so "icons/check.svg" becomes "check". Only the local view
        // shrinks; the path stays whole for loading.
        name.remove_prefix(6);
        name.remove_suffix(4);
        if (name == "github" || name == "track")
            continue;  // canvases of their own
        const std::string root = root_of(path.view());
        SCOPED_TRACE(std::string(name) + ": " + root);
        // Has to come before the design icons, because its name starts with "figma-" too and it
        // would fail their size of 26.
        if (name == "figma-checkbox-mark") {
            EXPECT_TRUE(has(root, R"(width="12")") && has(root, R"(height="12")"));
            continue;
        }
        EXPECT_TRUE(has(root, R"(width="26")") && has(root, R"(height="26")"));
        if (is_design_icon(name)) {
            EXPECT_TRUE(has(root, R"(viewBox="0 0 26 26")"));
            EXPECT_FALSE(has(root, "stroke")) << "strokes are set on the parts";
        } else if (is_window_part(name)) {
            EXPECT_TRUE(has(root, R"(viewBox="-1 -1 26 26")"));
            EXPECT_FALSE(has(root, "stroke")) << "strokes are set on the parts";
        } else {
            ++line_icons;
            EXPECT_TRUE(has(root, R"(viewBox="-1 -1 26 26")"));
            const char* colour = name == "dash" ? R"(stroke="black")" : R"(stroke="currentColor")";
            EXPECT_TRUE(has(root, colour));
            // The closing quote is part of the search, so a width of 1 does not match 1.5.
            EXPECT_TRUE(has(root, R"(stroke-width=")" + line_stroke_width(name) + "\""));
            EXPECT_TRUE(has(root, R"(stroke-linecap="round")"));
            EXPECT_TRUE(has(root, R"(stroke-linejoin="round")"));
        }
    }
    // The exact count catches an icon that slips into another group through its name, and a loop
    // that skipped everything.
    EXPECT_EQ(line_icons, 118u);
}

TEST(EmbeddedAssets, AssetSourceServesTheSameFiles) {
    KitAssetSource source;
    auto bytes = source.load("icons/inbox.svg");
    // Two layers: the outer one says whether loading worked, the inner one whether there is such a
    // file. An unknown path succeeds with an empty inner value.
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
