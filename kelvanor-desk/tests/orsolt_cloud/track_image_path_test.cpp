/*
 * Checks which picture path a track gets from its catalogue id, its id and its name, and that an
 * unknown track or none at all gets no picture.
 */
#include "kelvanor-desk/orsolt_cloud/track_image_path.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::cloud_catalog::TrackRef;

TEST(TrackImagePath, AKnownCatalogueIdOrIdChoosesThePictureElseTheNameDoes) {
    struct Case {
        std::optional<std::string> catalog_id;
        std::string id;
        std::string name;
        std::optional<std::string_view> picture;
    };
    constexpr std::string_view monza = "images/tracks/monza-banking.webp";
    constexpr std::string_view imola = "images/tracks/imola-hillside.webp";
    constexpr std::string_view portimao = "images/tracks/portimao-elevation.webp";
    constexpr std::string_view red_bull_ring = "images/tracks/red-bull-ring-bull-statue.png";
    // Ids match whatever their case and the spaces around them. An unknown catalogue id such as
    // "autodromo-nazionale" leaves the name to decide. The hyphenated "Red-Bull-Ring" counts as an
    // id but not as a name, and "Imola or Monza" gives Monza although Imola is written first.
    const Case cases[] = {
        {" monza ", "t1", "Somewhere", monza},
        {"MONZA", "t1", "Somewhere", monza},
        {"autodromo-nazionale", "t1", "Autodromo Nazionale Monza", monza},
        {std::nullopt, "red-bull-ring", "Somewhere", red_bull_ring},
        {std::nullopt, "t1", "Red-Bull-Ring", std::nullopt},
        {std::nullopt, "t1", "Autódromo Internacional do Algarve", portimao},
        {std::nullopt, "t1", "Portimão", portimao},
        {std::nullopt, "t1", "Autodromo Enzo e Dino Ferrari", imola},
        {std::nullopt, "t1", "\u00d6sterreichring", std::nullopt},
        {std::nullopt, "t1", "Imola or Monza", monza},
        {"", "monza", "Imola", imola},
        {std::nullopt, "t1", "  Spielberg\u3000", red_bull_ring},
        // Lowered in full, the dotted capital I keeps its dot: no "imola" in the name.
        {std::nullopt, "t1", "\u0130mola", std::nullopt},
        {std::nullopt, "t1", "\u0130MOLA Imola", imola},
    };
    for (const Case& c : cases) {
        const TrackRef track{.id = c.id, .catalog_id = c.catalog_id, .name = c.name};
        EXPECT_EQ(track_image_path(track), c.picture)
            << c.catalog_id.value_or("-") << " " << c.name;
    }
    EXPECT_EQ(track_image_path(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
