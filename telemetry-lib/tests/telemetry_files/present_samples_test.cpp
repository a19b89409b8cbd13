/*
 * Checks the set that records which samples hold a value, and the channel columns that combine
 * such presence with float or integer values. The set is built in several ways and compared, query
 * by query, with a std::set holding the same indices, so that its answers cannot depend on how it
 * is stored. The column tests then cover appending, copying ranges, and keeping a copy apart from
 * its original when either one grows.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/present_samples.hpp"

namespace kelvanor::telemetry {
namespace {

// Checks every query of a set against an ordered set of the same indices.
void expect_same(const PresentSamples& set, const std::set<std::uint64_t>& reference,
                 std::uint64_t length, const char* what) {
    // The trace names the way the set was built. A failed ASSERT only leaves this helper, so the
    // caller goes on with its other sets.
    SCOPED_TRACE(what);
    ASSERT_EQ(set.length(), length);
    ASSERT_EQ(set.count(), reference.size());
    EXPECT_EQ(set.indices(), std::vector<std::uint64_t>(reference.begin(), reference.end()));
    EXPECT_EQ(set.first(), reference.empty() ? std::nullopt : std::optional(*reference.begin()));
    EXPECT_EQ(set.last(), reference.empty() ? std::nullopt : std::optional(*reference.rbegin()));
    std::uint64_t k = 0;
    // select counts from zero in ascending order: in {1, 5}, select(1) is 5.
    for (std::uint64_t index : reference) {
        ASSERT_EQ(set.select(k), index);
        ++k;
    }
    // Runs two past the length, so queries beyond the end are checked as well: nothing is
    // contained there, and rank stays at the full count.
    for (std::uint64_t i = 0; i < length + 2; ++i) {
        ASSERT_EQ(set.contains(i), reference.contains(i)) << i;
        auto after = reference.lower_bound(i);
        ASSERT_EQ(set.first_at_or_after(i),
                  after == reference.end() ? std::nullopt : std::optional(*after))
            << i;
        // upper_bound finds the first index above i, so the one before it is the largest not above
        // i. If it is already begin(), no such index exists and std::prev must not be called.
        auto up_to = reference.upper_bound(i);
        ASSERT_EQ(set.last_at_or_before(i),
                  up_to == reference.begin() ? std::nullopt : std::optional(*std::prev(up_to)))
            << i;
        // rank counts the indices strictly below i, so an index does not count itself: in {1, 5},
        // rank(5) is 1.
        ASSERT_EQ(set.rank(i), static_cast<std::uint64_t>(
                                   std::distance(reference.begin(), reference.lower_bound(i))))
            << i;
    }
}

TEST(PresentSamples, EveryFormAnswersLikeAnOrderedSet) {
    // A fixed seed makes the same sets on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    // Densities that pick each form: all, bitmap, sparse list, none.
    for (double density : {1.0, 0.9, 0.5, 0.05, 0.005, 0.0}) {
        // 63, 64 and 65 lie around the edge of a 64-bit word, and 0 gives an empty set without
        // words.
        for (std::uint64_t length : {0u, 1u, 63u, 64u, 65u, 600u, 3000u}) {
            std::set<std::uint64_t> reference;
            // Rounds up to whole words: 64 samples need one word, 65 need two.
            std::vector<std::uint64_t> words((length + 63) / 64, 0);
            std::bernoulli_distribution present(density);
            for (std::uint64_t i = 0; i < length; ++i) {
                if (present(random)) {
                    reference.insert(i);
                    words[i / 64] |= std::uint64_t{1} << (i % 64);
                }
            }
            expect_same(PresentSamples::from_bitmap(words, length), reference, length, "bitmap");
            PresentSamples grown;
            for (std::uint64_t i = 0; i < length; ++i) {
                // Absent samples are pushed too, because the length counts them.
                grown.push_back(reference.contains(i));
            }
            expect_same(grown, reference, length, "grown");

            // For length 65 the slice runs from 21 to 49, so it starts and ends inside a word. Its
            // indices are counted from the start of the slice, which is why start is subtracted
            // below.
            const std::uint64_t start = length / 3;
            const std::uint64_t end = length - length / 4;
            std::set<std::uint64_t> sliced;
            for (std::uint64_t index : reference) {
                if (index >= start && index < end) {
                    sliced.insert(index - start);
                }
            }
            expect_same(PresentSamples::from_bitmap(words, length).slice(start, end), sliced,
                        end - start, "slice");

            PresentSamples joined = PresentSamples::from_bitmap(words, length);
            // The second half begins at index length, which for 63 or 65 is not on a word edge, so
            // its bits have to be shifted into place.
            joined.append(PresentSamples::from_bitmap(words, length));
            std::set<std::uint64_t> doubled = reference;
            for (std::uint64_t index : reference) {
                doubled.insert(index + length);
            }
            expect_same(joined, doubled, 2 * length, "appended");
        }
    }
}

TEST(PresentSamples, FormsCompareByContent) {
    PresentSamples grown;
    for (int i = 0; i < 10; ++i) {
        grown.push_back(true);
    }
    EXPECT_EQ(grown, PresentSamples::all(10));
    // Bits 1 and 5 are set. One word is given for a length of 200, and the samples after it count
    // as absent.
    EXPECT_EQ(PresentSamples::from_sorted_indices({1, 5}, 200),
              PresentSamples::from_bitmap({0b100010}, 200));
    EXPECT_NE(PresentSamples::all(3), PresentSamples::none(3));
}

TEST(ChannelValues, AppendConvertsIntegersOntoFloatsOnly) {
    ChannelValues floats = ChannelValues::from_optional_floats({1.5, std::nullopt});
    const ChannelValues ints = ChannelValues::from_optional_ints({3, std::nullopt});
    // Taken before the append, to show that growing one column leaves its copy alone.
    const ChannelValues shared = floats;
    EXPECT_TRUE(floats.append(ints));
    EXPECT_EQ(floats, ChannelValues::from_optional_floats({1.5, std::nullopt, 3.0, std::nullopt}));
    EXPECT_EQ(shared.size(), 2u);  // the copy is unchanged

    ChannelValues target = ints;
    // Floats are refused by an integer column, which must then be left exactly as it was.
    EXPECT_FALSE(target.append(floats));
    EXPECT_EQ(target, ints);

    ChannelValues self = ChannelValues::ints({1, 2});
    // Source and target are one object, so the append must not read elements it has just added.
    EXPECT_TRUE(self.append(self));
    EXPECT_EQ(self, ChannelValues::ints({1, 2, 1, 2}));
}

TEST(ChannelValues, CopiesRangesAndReadsElements) {
    const ChannelValues column = ChannelValues::from_optional_floats({0.0, std::nullopt, 2.0, 3.0});
    // copy_range leaves out its end, while copy_inclusive takes its last element: 1 to 3 here
    // gives elements 1 and 2.
    EXPECT_EQ(column.copy_range(1, 3), ChannelValues::from_optional_floats({std::nullopt, 2.0}));
    // A last index before the first gives an empty column, not a failure.
    EXPECT_EQ(column.copy_inclusive(2, 1).size(), 0u);
    EXPECT_EQ(column.copy_inclusive(0, 3), column);
    EXPECT_EQ(column.value_at(1), SampleValue::absent(ChannelType::Float));
    EXPECT_EQ(column.value_at(2), SampleValue::of_float(2.0));
    EXPECT_EQ(ChannelValues::ints({7}).value_at(0), SampleValue::of_int(7));
    // Index 4 is one past the last element. The statement runs in a child process, so the column
    // can still be used afterwards.
    EXPECT_DEATH(column.value_at(4), "outside the column");
    EXPECT_DEATH(column.copy_range(3, 5), "outside the column");
}

// A copy of the whole column shares its storage until either side changes.
TEST(ChannelValues, AWholeCopyStaysApartFromItsOriginal) {
    ChannelValues original = ChannelValues::from_optional_floats({1.0, std::nullopt, 3.0});
    ChannelValues copy = original.copy_range(0, original.size());
    // The copy grows first and the original second, so a change leaking in either direction would
    // show.
    copy.push_float(4.0);
    original.push_float(std::nullopt);
    EXPECT_EQ(copy, ChannelValues::from_optional_floats({1.0, std::nullopt, 3.0, 4.0}));
    EXPECT_EQ(original,
              ChannelValues::from_optional_floats({1.0, std::nullopt, 3.0, std::nullopt}));
    ChannelValues ints = ChannelValues::ints({5, 6});
    ChannelValues kept = ints.copy_inclusive(0, 1);
    ASSERT_TRUE(ints.append(ChannelValues::ints({7})));
    EXPECT_EQ(kept, ChannelValues::ints({5, 6}));
}

}  // namespace
}  // namespace kelvanor::telemetry
