#include "telemetry-lib/telemetry_files/column_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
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

std::size_t mapped_length(std::size_t bytes) {
    const std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* allocate_column_bytes(std::size_t bytes) {
    if (bytes < mapped_column_bytes) {
        return ::operator new(bytes);
    }
    // Mapped with a huge page of slack, then trimmed on both sides, so that
    // the column starts on a huge-page boundary.
    const std::size_t length = mapped_length(bytes);
    void* mapped = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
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
    // Only whole huge pages: a partly used one would cost up to 2 MiB that
    // the column does not hold. Where the kernel gives none, 4 KiB pages serve.
    (void)::madvise(aligned, length / huge_page * huge_page, MADV_HUGEPAGE);
    return aligned;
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

}  // namespace kelvanor::telemetry
