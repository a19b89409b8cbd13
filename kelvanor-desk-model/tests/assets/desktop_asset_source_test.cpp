// The program's asset source: the inline documents first, then the kit's assets, then the
// program's images, each by its exact path.

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "ui-framework/img.hpp"

namespace kelvanor::desk {
namespace {

// Copies the bytes into a string, with the length given so that zero bytes inside a picture do not
// end it.
std::string text_of(const AssetBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(DesktopAssets, PathsAreExactExceptForBackslashesInTheImages) {
    const auto empty = load_desktop_asset("");
    // Two layers are tested: the outer one says whether the load failed, the inner one whether
    // there is an asset.
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value()) << "the empty path is absent, not a failure";
    const auto mark = load_desktop_asset("images/kelvanor-mark.svg");
    ASSERT_TRUE(mark && *mark);
    EXPECT_NE(text_of(**mark).find(R"(viewBox="0 0 180 160")"), std::string::npos);
    const auto icon = load_desktop_asset("images/orsolt-icon-white.png");
    ASSERT_TRUE(icon && *icon);
    // A PNG file begins with the byte 0x89, so its letters start at index 1.
    EXPECT_EQ(text_of(**icon).substr(1, 3), "PNG");

    const auto monza = load_desktop_asset("images/tracks/monza-banking.webp");
    ASSERT_TRUE(monza && *monza);
    // A WebP file starts with "RIFF" and a four-byte size, which puts its own tag at offset 8.
    EXPECT_EQ(text_of(**monza).substr(8, 4), "WEBP");
    const auto backslashed = load_desktop_asset("images\\tracks\\monza-banking.webp");
    ASSERT_TRUE(backslashed && *backslashed);
    EXPECT_EQ((*backslashed)->data(), (*monza)->data()) << "the same bytes, not a copy";

    // Backslashes do not work for the mark, unlike the circuit picture above. Letter case and the
    // extension must match as well.
    for (const std::string path : {"images\\kelvanor-mark.svg", "Images/tracks/monza-banking.webp",
                                   "images/tracks/monza-banking"}) {
        const auto missing = load_desktop_asset(path);
        ASSERT_FALSE(missing) << path;
        // The message repeats the path as it was asked for, backslashes included.
        EXPECT_EQ(missing.error(), "could not find asset at path \"" + path + "\"");
    }
    // The path is taken from the kit's listing rather than written out, so the test needs at least
    // one icon there but no particular name.
    const std::string kit_path(orsolt::ui::list_kit_assets("icons/").front().view());
    const auto kit_icon = load_desktop_asset(kit_path);
    EXPECT_TRUE(kit_icon && *kit_icon) << "the kit's own assets pass through";
}

// What the UI framework asks of the source: the same borrowed bytes, absence for the empty
// path and a failure, as a failure, for a path no stage knows.
TEST(DesktopAssets, TheFrameworkGetsBorrowedBytesAndFailuresAsFailures) {
    const DesktopAssetSource source;
    // Calls go through the base interface, as the framework makes them, so the override is what
    // gets tested.
    const kui::AssetSource& framework_view = source;
    for (const char* path :
         {"images/kelvanor-mark.svg", "images/tracks/monza-banking.webp", "icons/inbox.svg"}) {
        const auto served = framework_view.load(path);
        ASSERT_TRUE(served && *served) << path;
        // Equal addresses show that the framework receives the very bytes the direct call returns;
        // equal content would also pass for a copy.
        EXPECT_EQ((*served)->data(), (*load_desktop_asset(path))->data()) << path;
    }
    const auto empty = framework_view.load("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
    // The failure must arrive as an error with its message, and not as the empty optional that the
    // empty path gives.
    const auto unknown = framework_view.load("images\\kelvanor-mark.svg");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message,
              R"(could not find asset at path "images\kelvanor-mark.svg")");
}

TEST(DesktopAssets, EveryCircuitPictureDecodes) {
    // The paths come from the listing, so a picture added to the folder is checked without a
    // change here. An empty listing would check nothing; the listing test below pins the names.
    for (const std::string& path : list_desktop_assets("images/tracks/")) {
        const auto bytes = load_desktop_asset(path);
        ASSERT_TRUE(bytes && *bytes) << path;
        const auto picture = kui::decode_image(**bytes);
        ASSERT_TRUE(picture) << path << ": " << picture.error().message;
        // All circuit pictures share one size, so a new one has to be made in 1672 by 941.
        EXPECT_EQ((*picture)->width, 1672) << path;
        EXPECT_EQ((*picture)->height, 941) << path;
    }
}

TEST(DesktopAssets, ListingsAppendTheImagesToTheKitsPathsButNeverTheDocuments) {
    // Comparing whole vectors pins the order as well as the names; a new picture has to be added
    // here and to the counts below.
    EXPECT_EQ(list_desktop_assets("images/tracks/"),
              (std::vector<std::string>{
                  "images/tracks/imola-hillside.webp", "images/tracks/misano-aerial.webp",
                  "images/tracks/monza-banking.webp", "images/tracks/mugello-aerial.webp",
                  "images/tracks/portimao-elevation.webp",
                  "images/tracks/red-bull-ring-bull-statue.png"}));
    const auto images = list_desktop_assets("images/");
    // The six circuit pictures and two more images.
    EXPECT_EQ(images.size(), 8U);
    // The mark can be loaded by this path, as the first test shows, yet is left out of the
    // listing.
    EXPECT_EQ(std::count(images.begin(), images.end(), "images/kelvanor-mark.svg"), 0);
    const auto everything = list_desktop_assets("");
    // The kit's count is asked for at run time, so a change in the kit's assets does not break
    // this sum.
    EXPECT_EQ(everything.size(), orsolt::ui::list_kit_assets("").size() + 8);
    // The last entry being a circuit picture shows that the images come after the kit's paths.
    EXPECT_EQ(everything.back(), "images/tracks/red-bull-ring-bull-statue.png");
}

}  // namespace
}  // namespace kelvanor::desk
