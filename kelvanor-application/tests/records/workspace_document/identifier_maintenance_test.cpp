/*
 * Lays known identifiers into small telemetry records, runs the collecting, checking, replacing
 * and remapping functions over them, and compares the identifiers afterwards. plot_of turns a list
 * of six identifiers into a plot and ids_of turns a plot back into such a list, so a whole result
 * can be compared at once. Replacing fills a table from new identifier to old, and remapping reads
 * a table in the same direction, from the identifier found to the one that takes its place.
 */
#include "kelvanor-application/records/workspace_document/identifier_maintenance.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::application::records::workspace_document {
namespace {

// The first byte is non-zero, so even id(0) would differ from the nil identifier.
Uuid id(std::uint8_t n) {
    Uuid made;
    made.bytes[0] = 0x10;
    made.bytes[15] = n;
    return made;
}

// A plot of two axes, with two channels on the first and one on the second; the identifiers are
// given in visiting order.
PersistedTelemetryPlot plot_of(const std::vector<Uuid>& ids) {
    // Needs at least six identifiers: at() throws on a shorter list, and those past the sixth are
    // ignored.
    PersistedTelemetryPlot plot;
    plot.id = ids.at(0);
    plot.axes.resize(2);
    plot.axes[0].id = ids.at(1);
    plot.axes[0].channels.resize(2);
    plot.axes[0].channels[0].id = ids.at(2);
    plot.axes[0].channels[1].id = ids.at(3);
    plot.axes[1].id = ids.at(4);
    plot.axes[1].channels.resize(1);
    plot.axes[1].channels[0].id = ids.at(5);
    return plot;
}

// This order must match plot_of, since the tests compare the two lists place by place.
std::vector<Uuid> ids_of(const PersistedTelemetryPlot& plot) {
    std::vector<Uuid> ids{plot.id};
    for (const auto& axis : plot.axes) {
        ids.push_back(axis.id);
        for (const auto& channel : axis.channels)
            ids.push_back(channel.id);
    }
    return ids;
}

const std::vector<Uuid> distinct = {id(1), id(2), id(3), id(4), id(5), id(6)};

TEST(IdentifierMaintenance, CollectingTakesEveryIdentifierNilIncludedAndChangesNothing) {
    // id(2) stands both on the first axis and on a channel of the second, so the set holds it
    // once, beside the id(9) it began with.
    const auto plot = plot_of({id(1), id(2), Uuid::nil(), id(4), id(2), id(6)});
    IdentifierSet taken = {id(9)};
    collect_identifiers(plot, taken);
    EXPECT_EQ(taken, (IdentifierSet{id(1), id(2), Uuid::nil(), id(4), id(6), id(9)}));
    EXPECT_EQ(ids_of(plot), (std::vector<Uuid>{id(1), id(2), Uuid::nil(), id(4), id(2), id(6)}));
}

TEST(IdentifierMaintenance, CheckingKeepsTheFlagOnlyWhenEveryIdentifierIsNonNilAndNew) {
    struct Case {
        const char* name;
        std::vector<Uuid> ids;
        IdentifierSet taken_before;
        bool all_new;
        IdentifierSet taken_after;
    };
    // A failure does not end the walk: with nil in third place, the identifiers after it are still
    // expected in the set, though nil itself is not.
    const std::vector<Case> cases = {
        {"distinct and new", distinct, {}, true, {id(1), id(2), id(3), id(4), id(5), id(6)}},
        {"a nil channel",
         {id(1), id(2), Uuid::nil(), id(4), id(5), id(6)},
         {},
         false,
         {id(1), id(2), id(4), id(5), id(6)}},
        {"two axes sharing one",
         {id(1), id(2), id(3), id(4), id(2), id(6)},
         {},
         false,
         {id(1), id(2), id(3), id(4), id(6)}},
        {"one taken before", distinct, {id(6)}, false, {id(1), id(2), id(3), id(4), id(5), id(6)}},
    };
    for (const Case& c : cases) {
        IdentifierSet taken = c.taken_before;
        bool all_new = true;
        check_identifiers(plot_of(c.ids), taken, all_new);
        EXPECT_EQ(all_new, c.all_new) << c.name;
        EXPECT_EQ(taken, c.taken_after) << c.name;
    }
}

TEST(IdentifierMaintenance, ReplacingNotesTheOldIdentifiersAndRemappingGivesThemBack) {
    auto plot = plot_of(distinct);
    IdentifierTable old_by_new;
    replace_identifiers_noting_old(plot, old_by_new);

    const auto replaced = ids_of(plot);
    // The new identifiers are the table's keys, so a size of six also proves that no two are
    // alike.
    ASSERT_EQ(old_by_new.size(), distinct.size());
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        EXPECT_FALSE(IdentifierSet(distinct.begin(), distinct.end()).contains(replaced[i]));
        EXPECT_EQ(old_by_new.at(replaced[i]), distinct[i]) << i;
    }

    remap_identifiers(plot, old_by_new);
    EXPECT_EQ(ids_of(plot), distinct);
}

TEST(IdentifierMaintenance, RemappingReplacesOnlyKeysAndLooksNoValueUpAgain) {
    // id(1) maps to id(2), which is itself a key: the widget takes id(2) all the same.
    const IdentifierTable table = {{id(1), id(2)}, {id(2), id(3)}, {id(7), id(8)}};

    PersistedHistogramWidget histogram;
    histogram.id = id(5);
    histogram.channel.id = id(7);
    remap_identifiers(histogram, table);
    EXPECT_EQ(histogram.id, id(5));
    EXPECT_EQ(histogram.channel.id, id(8));

    PersistedTableWidget lap_table;
    lap_table.id = id(1);
    lap_table.metrics.resize(2);
    lap_table.metrics[0].channel.id = id(6);
    lap_table.metrics[1].channel.id = id(2);
    remap_identifiers(lap_table, table);
    EXPECT_EQ(lap_table.id, id(2));
    EXPECT_EQ(lap_table.metrics[0].channel.id, id(6));
    EXPECT_EQ(lap_table.metrics[1].channel.id, id(3));

    auto plot = plot_of(distinct);
    remap_identifiers(plot, table);
    // Remapping can make duplicates: id(2) becomes id(3), while the id(3) already there is no key
    // and stays.
    EXPECT_EQ(ids_of(plot), (std::vector<Uuid>{id(2), id(3), id(3), id(4), id(5), id(6)}));
}

}  // namespace
}  // namespace kelvanor::application::records::workspace_document
