/*
 * Checks the labels and values listed for track sectors, and how an import is paired with the
 * sources to refresh.
 */
#include "kelvanor-desk/files_panel/sector_labels.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(SectorLabels, UnnamedSectorsAreNumberedAndMissingValuesAreInfinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const telemetry::Sector sectors[] = {{std::nullopt, {}}, {"Hairpin", {}}, {std::nullopt, {}}};
    // Sector 1 has an empty value and sector 2 has no slot at all; both must come out as infinity.
    const std::optional<double> values[] = {12.5, std::nullopt};
    EXPECT_EQ(sector_labels(sectors, 0, values),
              (std::vector<SectorLabel>{{"S1", 12.5}, {"Hairpin", inf}, {"S3", inf}}));
    // Labels and values follow the track index when the list starts later.
    const std::optional<double> later[] = {1.0, 2.0, 3.0};
    // The one-sector span starts at track index 2, so it takes the third value and not the first.
    EXPECT_EQ(sector_labels({sectors + 2, 1}, 2, later), (std::vector<SectorLabel>{{"S3", 3.0}}));
}

TEST(SectorLabels, ImportRefreshTargetsPairEachSourceWithTheImport) {
    // The entry already present must survive, since new targets are appended to the list.
    std::vector<ImportRefreshTarget> targets{{ImportRefreshTarget::Kind::Source, 9, 9}};
    const kui::EntityId sources[] = {3, 5};
    // Sources 3 and 5 with import 7 add the pairs 3, 7 and 5, 7 in source order.
    import_refresh_targets(sources, 7, targets);
    EXPECT_EQ(targets,
              (std::vector<ImportRefreshTarget>{{ImportRefreshTarget::Kind::Source, 9, 9},
                                                {ImportRefreshTarget::Kind::Source, 3, 7},
                                                {ImportRefreshTarget::Kind::Source, 5, 7}}));
}

}  // namespace
}  // namespace kelvanor::desk
