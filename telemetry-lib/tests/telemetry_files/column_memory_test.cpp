#include <gtest/gtest.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/column_memory.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;

// Columns of every size hold what is written to them, across growth; the
// large ones start on a huge-page boundary.
TEST(ColumnMemory, ColumnsOfEverySizeHoldTheirValues) {
    for (std::size_t length : {0u, 1u, 1000u, 262143u, 262144u, 360000u, 1u << 20}) {
        FloatColumn column(length);
        if (length * sizeof(double) >= huge_page) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(column.data()) % huge_page, 0u) << length;
        }
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(column[i], 0.0) << length;
            column[i] = static_cast<double>(i);
        }
        column.push_back(-1.0);  // grows into a new allocation
        for (std::size_t i = 0; i < length; i += 997) {
            ASSERT_EQ(column[i], static_cast<double>(i)) << length;
        }
        EXPECT_EQ(column.back(), -1.0);
    }
}

// A column sized without writing holds what is written to it once handed on with a plain
// allocator, and what it makes afterwards without a value is zero, as in any column.
TEST(ColumnMemory, AColumnSizedUnwrittenIsHandedOnAsAnyColumn) {
    FloatColumn unwritten{ColumnAllocator<double>::leaving_unwritten()};
    unwritten.resize(300000);
    unwritten[5] = 2.0;
    unwritten[20] = 7.0;
    FloatColumn handed(std::move(unwritten), ColumnAllocator<double>{});
    EXPECT_FALSE(handed.get_allocator().unwritten);
    handed.resize(10);
    handed.resize(300000);  // in place, within the memory taken over
    EXPECT_EQ(handed[5], 2.0);
    EXPECT_EQ(handed[20], 0.0);
}

// Room backed ahead is filled later without losing what the column holds.
TEST(ColumnMemory, BackedRoomKeepsTheValuesWrittenBefore) {
    IntColumn column;
    column.reserve(500000);
    column.assign(1000, 7);
    back_column_room(column.data() + column.size(),
                     (column.capacity() - column.size()) * sizeof(std::int64_t));
    EXPECT_EQ(column[999], 7);
    column.resize(500000, 3);
    EXPECT_EQ(column[999], 7);
    EXPECT_EQ(column[499999], 3);
}

// Rooms of several columns backed side by side, starting and ending within
// pages, keep what the columns hold and take every later value.
TEST(ColumnMemory, RoomsBackedSideBySideKeepTheValuesWrittenBefore) {
    IntColumn mapped;
    mapped.reserve(700001);
    mapped.assign(1001, 7);
    std::vector<std::uint32_t> heap;
    heap.reserve(300007);
    heap.assign(3, 5);
    const RoomToBack rooms[] = {
        {mapped.data() + mapped.size(), (mapped.capacity() - mapped.size()) * sizeof(std::int64_t)},
        {heap.data() + heap.size(), (heap.capacity() - heap.size()) * sizeof(std::uint32_t)},
        {heap.data(), 0}};
    back_column_rooms_in_parallel(rooms);
    EXPECT_EQ(mapped[1000], 7);
    EXPECT_EQ(heap[2], 5u);
    mapped.resize(700001, 3);
    heap.resize(300007, 4);
    EXPECT_EQ(mapped[1000], 7);
    EXPECT_EQ(mapped[700000], 3);
    EXPECT_EQ(heap[2], 5u);
    EXPECT_EQ(heap[300006], 4u);
}

// A column taken over from column memory reads and changes as one made from
// a vector: its values, ranges, appends and pushes.
TEST(ColumnMemory, TakenOverColumnsBehaveAsVectorColumns) {
    const std::size_t length = 300000;
    FloatColumn mapped(length);
    std::vector<double> plain(length);
    std::vector<std::uint64_t> words((length + 63) / 64, 0);
    for (std::size_t i = 0; i < length; ++i) {
        mapped[i] = plain[i] = 0.5 * static_cast<double>(i);
        words[i / 64] |= std::uint64_t{i % 3 != 0} << (i % 64);
    }
    ChannelValues a =
        ChannelValues::float_column(std::move(mapped), PresentSamples::from_bitmap(words, length));
    ChannelValues b = ChannelValues::floats(plain, PresentSamples::from_bitmap(words, length));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(std::ranges::equal(a.dense_floats(), b.dense_floats()));
    EXPECT_EQ(a.value_as_float(4), b.value_as_float(4));
    EXPECT_TRUE(a.copy_range(1000, 5000) == b.copy_range(1000, 5000));

    ChannelValues shared = a;
    a.push_float(1.5);
    b.push_float(1.5);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(shared.size(), length);  // the copy kept the column as it was
    EXPECT_TRUE(a.append(shared) && b.append(shared));
    EXPECT_TRUE(a == b);

    IntColumn ints(length, 9);
    ChannelValues c = ChannelValues::int_column(std::move(ints), PresentSamples::all(length));
    EXPECT_EQ(c.int_at(length - 1), 9);
    EXPECT_EQ(c.capacity(), length);
    c.reserve(length + 10);
    c.push_int(4);
    EXPECT_EQ(c.int_at(length), 4);
    EXPECT_EQ(c.int_at(0), 9);
}

// Whether every page of [data, data + bytes) is in memory.
bool resident(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const std::size_t pages =
        (reinterpret_cast<std::uintptr_t>(data) + bytes - first + page - 1) / page;
    std::vector<unsigned char> in_memory(pages);
    if (::mincore(reinterpret_cast<void*>(first), pages * page, in_memory.data()) != 0) {
        return false;
    }
    return std::ranges::all_of(in_memory, [](unsigned char page_in) { return (page_in & 1) != 0; });
}

// Rooms mapped without backing are taken the same way: their pages come as
// the columns write them, and the rooms given back at the end are only those
// no column took, so that the columns keep what they hold.
TEST(ColumnMemory, ColumnsTakeRoomsMappedAheadAndKeepThemWhenTheRestAreGivenBack) {
    constexpr std::size_t length = 360003;
    std::vector<FloatColumn> columns(3);
    {
        PreparedColumnRooms rooms;
        EXPECT_FALSE(rooms.map(4096));
        ASSERT_TRUE(rooms.map(length * sizeof(double)));
        ASSERT_TRUE(rooms.map(length * sizeof(double)));
        ASSERT_TRUE(rooms.map(length * sizeof(double)));
        for (std::size_t c = 0; c < 2; ++c) {
            columns[c].reserve(length);
            EXPECT_FALSE(resident(columns[c].data(), length * sizeof(double)));
        }
    }
    columns[2].reserve(length);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c].assign(length, 1.5 + static_cast<double>(c));
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(columns[c][0], 1.5 + static_cast<double>(c));
        EXPECT_EQ(columns[c][length - 1], 1.5 + static_cast<double>(c));
    }
}

#ifdef __GLIBC__
// Once a reader has said which size of plain vector it will allocate many of,
// those vectors come from the heap: the C library counts every block it maps
// on its own, and that count stays as it was.
TEST(ColumnMemory, VectorsOfAnExpectedSizeComeFromTheHeap) {
    constexpr std::size_t bytes = std::size_t{20} << 20;
    expect_heap_vectors(bytes);
    const auto mapped_before = ::mallinfo2().hblks;
    std::vector<double> values(bytes / sizeof(double), 1.0);
    EXPECT_EQ(::mallinfo2().hblks, mapped_before);
    EXPECT_EQ(values.back(), 1.0);
}
#endif

}  // namespace
}  // namespace kelvanor::telemetry
