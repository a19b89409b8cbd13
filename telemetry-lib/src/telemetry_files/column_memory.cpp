#include "telemetry-lib/telemetry_files/column_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
// Below this a column shares the heap: a mapping of its own would not hold a
// whole huge page.
constexpr std::size_t mapped_column_bytes = huge_page;
// Rooms are backed in pieces of this many bytes, each on one thread: enough
// pages that a thread is worth starting for them, and so few threads that
// their ends (each gives its stack back, which interrupts every core running
// a thread of the process) cost less than the pages they back.
constexpr std::size_t backed_piece_bytes = std::size_t{1} << 20;

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whole pages of a column.
std::size_t paged_length(std::size_t bytes) {
    const std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

// A column's mapping spans whole huge pages: the kernel places such a
// mapping on a huge-page boundary itself, and what lies beyond the column
// is never touched, so it costs no memory.
std::size_t mapped_length(std::size_t bytes) {
    return (bytes + huge_page - 1) / huge_page * huge_page;
}

// A mapping of `length` bytes starting on a huge-page boundary; nothing when
// the system has no memory left.
char* map_aligned(std::size_t length) {
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(mapped) % huge_page == 0) {
        return static_cast<char*>(mapped);
    }
    // Kernels that do not align it: mapped with a huge page of slack, then
    // trimmed on both sides.
    ::munmap(mapped, length);
    mapped = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* start = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = reinterpret_cast<char*>((address + huge_page - 1) / huge_page * huge_page);
    if (aligned != start) {
        ::munmap(start, static_cast<std::size_t>(aligned - start));
    }
    char* end = start + length + huge_page;
    if (end != aligned + length) {
        ::munmap(aligned + length, static_cast<std::size_t>(end - (aligned + length)));
    }
    return aligned;
}

// Maps room for a column of `bytes` (at least mapped_column_bytes); nothing
// when the system has no memory left.
void* map_column(std::size_t bytes) {
    char* aligned = map_aligned(mapped_length(bytes));
    if (aligned == nullptr) {
        return nullptr;
    }
    // Only the huge pages the column fills: a partly used one would cost up
    // to 2 MiB that the column does not hold. Where the kernel gives none,
    // 4 KiB pages serve.
    (void)::madvise(aligned, paged_length(bytes) / huge_page * huge_page, MADV_HUGEPAGE);
    return aligned;
}

// Rooms mapped and backed ahead, by the owner that prepared them.
struct PreparedRoom {
    void* data = nullptr;
    std::size_t length = 0;
    std::uint64_t owner = 0;
};

struct PreparedRooms {
    std::mutex mutex;
    std::vector<PreparedRoom> rooms;
    // The rooms' count, read without the mutex by every large allocation.
    std::atomic<std::size_t> available{0};
    std::atomic<std::uint64_t> last_owner{0};
};

PreparedRooms& prepared_rooms() {
    static PreparedRooms* const rooms = new PreparedRooms;  // used until the process ends
    return *rooms;
}

void* take_prepared_room(std::size_t length) {
    PreparedRooms& prepared = prepared_rooms();
    if (prepared.available.load(std::memory_order_relaxed) == 0) {
        return nullptr;
    }
    std::lock_guard lock(prepared.mutex);
    for (std::size_t r = 0; r < prepared.rooms.size(); ++r) {
        if (prepared.rooms[r].length == length) {
            void* data = prepared.rooms[r].data;
            prepared.rooms[r] = prepared.rooms.back();
            prepared.rooms.pop_back();
            prepared.available.store(prepared.rooms.size(), std::memory_order_relaxed);
            return data;
        }
    }
    return nullptr;
}

}  // namespace

void* allocate_column_bytes(std::size_t bytes) {
    if (bytes < mapped_column_bytes) {
        return ::operator new(bytes);
    }
    if (void* prepared = take_prepared_room(mapped_length(bytes))) {
        return prepared;
    }
    void* mapped = map_column(bytes);
    if (mapped == nullptr) {
        throw std::bad_alloc();
    }
    return mapped;
}

void free_column_bytes(void* memory, std::size_t bytes) {
    if (memory == nullptr) {
        return;
    }
    if (bytes < mapped_column_bytes) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, mapped_length(bytes));
}

void expect_heap_vectors(std::size_t bytes) {
    static std::atomic<std::size_t> expected{0};
    if (bytes <= expected.load(std::memory_order_relaxed)) {
        return;
    }
    expected.store(bytes, std::memory_order_relaxed);
    // A slightly larger block, freed at once: vectors of `bytes` then fall
    // below the raised threshold. Without that behaviour nothing changes.
    // Held through a volatile pointer, so that the pair is not optimised away.
    void* volatile block = ::operator new(bytes + page_size());
    ::operator delete(block);
}

void back_column_room(void* data, std::size_t bytes) {
    const std::size_t page = page_size();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + bytes) / page * page;
    for (std::uintptr_t at = first; at < end; at += page) {
        *reinterpret_cast<volatile unsigned char*>(at) = 0;
    }
}

void back_column_rooms_in_parallel(std::span<const RoomToBack> rooms) {
    // Pieces start on page boundaries, so that together they back the whole
    // pages of each room and no page twice.
    const std::size_t page = page_size();
    std::vector<RoomToBack> pieces;
    for (const RoomToBack& room : rooms) {
        const auto begin = reinterpret_cast<std::uintptr_t>(room.data);
        const std::uintptr_t end = begin + room.bytes;
        for (std::uintptr_t at = begin; at < end;) {
            const std::uintptr_t next =
                std::min<std::uintptr_t>(end, (at + backed_piece_bytes) / page * page);
            pieces.push_back({reinterpret_cast<void*>(at), static_cast<std::size_t>(next - at)});
            at = next;
        }
    }
    run_parallel(pieces.size(),
                 [&](std::size_t p) { back_column_room(pieces[p].data, pieces[p].bytes); });
}

PreparedColumnRooms::~PreparedColumnRooms() {
    if (owner_ == 0) {
        return;
    }
    std::vector<PreparedRoom> left;
    {
        PreparedRooms& prepared = prepared_rooms();
        std::lock_guard lock(prepared.mutex);
        auto mine = std::partition(prepared.rooms.begin(), prepared.rooms.end(),
                                   [&](const PreparedRoom& room) { return room.owner != owner_; });
        left.assign(mine, prepared.rooms.end());
        prepared.rooms.erase(mine, prepared.rooms.end());
        prepared.available.store(prepared.rooms.size(), std::memory_order_relaxed);
    }
    for (const PreparedRoom& room : left) {
        ::munmap(room.data, room.length);
    }
}

bool PreparedColumnRooms::map(std::size_t bytes) {
    if (bytes < mapped_column_bytes) {
        return false;
    }
    void* data = map_column(bytes);
    if (data == nullptr) {
        return false;
    }
    const std::size_t length = mapped_length(bytes);
    PreparedRooms& prepared = prepared_rooms();
    std::lock_guard lock(prepared.mutex);
    if (owner_ == 0) {
        owner_ = ++prepared.last_owner;
    }
    prepared.rooms.push_back({data, length, owner_});
    prepared.available.store(prepared.rooms.size(), std::memory_order_relaxed);
    return true;
}

}  // namespace kelvanor::telemetry
