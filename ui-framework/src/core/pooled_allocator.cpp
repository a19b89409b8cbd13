// Size classes of 16 bytes up to 2 KiB, each a list of freed blocks threaded through the blocks
// themselves. A thread keeps at most `kept_bytes` in its lists; what it frees beyond that, and
// what it frees once it is ending, goes back to the general allocator.

#include "ui-framework/pooled_allocator.hpp"

#include <cstdint>
#include <new>

namespace kui::detail {

namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t largest = 2048;
constexpr std::size_t class_count = largest / granule;
constexpr std::size_t kept_bytes = std::size_t{8} << 20;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so that it stays usable while the thread's other objects are
// destroyed; `Reaper` empties it first.
struct FreeLists {
    FreeBlock* head[class_count];
    std::size_t kept;
    bool closed;
};

thread_local FreeLists lists{};

struct Reaper {
    bool armed = false;
    ~Reaper() {
        for (FreeBlock*& head : lists.head) {
            while (head) {
                FreeBlock* next = head->next;
                ::operator delete(static_cast<void*>(head));
                head = next;
            }
        }
        lists.kept = 0;
        lists.closed = true;
    }
};

thread_local Reaper reaper;

std::size_t class_of(std::size_t bytes) {
    return (bytes + granule - 1) / granule - 1;
}

bool pooled_size(std::size_t bytes) {
    return bytes > 0 && bytes <= largest;
}

}  // namespace

void* pooled_allocate(std::size_t bytes) {
    if (!pooled_size(bytes))
        return ::operator new(bytes);
    const std::size_t c = class_of(bytes);
    FreeBlock* block = lists.head[c];
    if (!block)
        return ::operator new((c + 1) * granule);
    lists.head[c] = block->next;
    lists.kept -= (c + 1) * granule;
    return block;
}

void pooled_release(void* p, std::size_t bytes) noexcept {
    if (!p)
        return;
    if (!pooled_size(bytes)) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = class_of(bytes);
    const std::size_t block_bytes = (c + 1) * granule;
    if (lists.closed || lists.kept + block_bytes > kept_bytes) {
        ::operator delete(p);
        return;
    }
    // Touching the reaper makes it exist, so that it empties the lists when the thread ends;
    // what the thread frees after that goes straight back.
    if (lists.kept == 0)
        reaper.armed = true;
    lists.head[c] = new (p) FreeBlock{lists.head[c]};
    lists.kept += block_bytes;
}

}  // namespace kui::detail
