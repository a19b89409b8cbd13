#pragma once
// The live link's table of keyed entries: each key (two integers the link chooses) has a value
// byte and remembers when it was last seen, as a value of a running counter, so the link can
// tell which entries a pass of the stream touched and in which order.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace kelvanor::desk {

using LiveKey = std::pair<std::int32_t, std::int32_t>;

struct LiveKeyEntry {
    std::uint64_t stamp = 0;
    bool seen = false;
    std::uint8_t value = 0;
    friend bool operator==(const LiveKeyEntry&, const LiveKeyEntry&) = default;
};

struct LiveKeyHash {
    std::size_t operator()(const LiveKey& key) const {
        const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.first)) << 32;
        return std::hash<std::uint64_t>{}(high | static_cast<std::uint32_t>(key.second));
    }
};

class LiveKeyTable {
  public:
    // A missing key is first added unseen with stamp and value 0.
    void set_value(LiveKey key, std::uint8_t value) { entries_[key].value = value; }
    // Stamps the key with the next value of the running counter.
    void mark_seen(LiveKey key) {
        LiveKeyEntry& entry = entries_[key];
        entry.stamp = ++counter_;
        entry.seen = true;
    }

    const LiveKeyEntry* find(LiveKey key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }
    std::uint64_t counter() const { return counter_; }
    std::size_t size() const { return entries_.size(); }

  private:
    std::unordered_map<LiveKey, LiveKeyEntry, LiveKeyHash> entries_;
    std::uint64_t counter_ = 0;
};

}  // namespace kelvanor::desk
