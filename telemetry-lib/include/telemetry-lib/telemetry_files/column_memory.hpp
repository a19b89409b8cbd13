#pragma once

// Memory for the large columns of telemetry files. A column of megabytes is
// mapped on its own, its whole 2 MiB blocks aligned and offered to the kernel
// as huge pages, so that first touching it takes a fault per 2 MiB instead of
// one per 4 KiB page; smaller columns come from the heap as usual. The
// mapping ends on a huge-page boundary too, but nothing beyond the column is
// ever touched, so a column costs no more memory than its pages.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvanor::telemetry {

void* allocate_column_bytes(std::size_t bytes);
// `bytes` as given when the memory was allocated.
void free_column_bytes(void* memory, std::size_t bytes);

template <typename T>
struct ColumnAllocator {
    using value_type = T;
    // Every allocator frees what any other allocated.
    using is_always_equal = std::true_type;

    ColumnAllocator() = default;
    template <typename U>
    ColumnAllocator(const ColumnAllocator<U>& other) : unwritten(other.unwritten) {}

    // For a column sized before its values are known, which are then written in place: an
    // element made without a value is left as its memory holds it instead of being zeroed, so
    // the pages no value reaches are never touched and cost nothing. Such a column is handed
    // on with a plain allocator once filled (FloatColumn(std::move(column), {}) takes its memory
    // over), so that nothing made from it later holds unwritten elements.
    static ColumnAllocator leaving_unwritten() {
        ColumnAllocator allocator;
        allocator.unwritten = true;
        return allocator;
    }

    T* allocate(std::size_t count) {
        return static_cast<T*>(allocate_column_bytes(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) { free_column_bytes(memory, count * sizeof(T)); }

    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            if (unwritten) {
                ::new (static_cast<void*>(at)) U;
                return;
            }
        }
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    friend bool operator==(const ColumnAllocator&, const ColumnAllocator<U>&) {
        return true;
    }

    bool unwritten = false;
};

using FloatColumn = std::vector<double, ColumnAllocator<double>>;
using IntColumn = std::vector<std::int64_t, ColumnAllocator<std::int64_t>>;

// Backs the whole pages of room that a column has reserved and holds nothing
// in yet, [data, data + bytes), with memory now, so that the writes that fill
// the column later find them there: a zero is written on every page, a
// write fault being the one that brings a huge page.
void back_column_room(void* data, std::size_t bytes);

// Room of a column to back, as given to back_column_room.
struct RoomToBack {
    void* data = nullptr;
    std::size_t bytes = 0;
};

// Backs several rooms as back_column_room does, their pages spread over the
// cores: a fresh page takes microseconds to back, and the cores wait for
// theirs side by side. A few pages are backed on the calling thread alone.
void back_column_rooms_in_parallel(std::span<const RoomToBack> rooms);

// Memory for large columns of a size that a reader expects, mapped while it
// waits on something else, so that the columns find their mappings made
// instead of making one each as they are allocated. A column of that size
// allocated meanwhile, on any thread, takes one of the rooms; the rooms that
// no column took are given back when this ends. Small sizes are not kept.
class PreparedColumnRooms {
  public:
    PreparedColumnRooms() = default;
    PreparedColumnRooms(PreparedColumnRooms&&) = delete;
    PreparedColumnRooms& operator=(PreparedColumnRooms&&) = delete;
    ~PreparedColumnRooms();

    // Maps one room for a column of `bytes`, without backing it: the column
    // that takes it faults its own pages, but finds its mapping made. False
    // when it is too small to be kept or cannot be mapped. A mapping waits for
    // every page fault of the process that is in progress, so mappings made
    // side by side with many faults wait long for each other.
    bool map(std::size_t bytes);

  private:
    std::uint64_t owner_ = 0;
};

// Lets the heap serve the plain vectors of `bytes` that a reader is about to
// allocate by the hundred, instead of a mapping made and removed for each.
// The C library maps every allocation above a threshold on its own until the
// first such mapping is freed, and then raises the threshold to its size; a
// fresh process reading a file would otherwise make a mapping per column,
// each of which waits for every page fault of the process in progress.
void expect_heap_vectors(std::size_t bytes);

}  // namespace kelvanor::telemetry
