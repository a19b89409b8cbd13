#pragma once
// The undo and redo history of one text input. Edits recorded close together in time share a
// version and undo as one group; the input sets `ignore` while it applies an undo, a redo or a
// value set from outside, so those edits are not recorded again.

#include "ui-framework/app.hpp"
#include "ui-framework/clock.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orsolt::ui {

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool empty() const { return end <= start; }
    std::size_t length() const { return end > start ? end - start : 0; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One recorded edit: `old_text` stood at `old_range` before it, `new_text` stands at `new_range`
// after it (both ranges start at the same offset).
struct EditChange {
    std::string old_text;
    std::string new_text;
    ByteRange old_range;
    ByteRange new_range;
    std::uint64_t version = 0;
    friend bool operator==(const EditChange&, const EditChange&) = default;
};

inline constexpr std::size_t default_max_undos = 1000;

class EditHistory {
  public:
    // Empty stacks, no grouping interval (every change is its own group), 1000 undos kept.
    explicit EditHistory(kui::Instant created_at = {});

    std::vector<EditChange> undos;  // oldest first
    std::vector<EditChange> redos;  // oldest first
    kui::Instant last_changed_at;
    std::optional<kui::Duration> group_interval;
    std::uint64_t version = 0;
    std::size_t max_undos = default_max_undos;
    bool ignore = false;
    bool group_with_previous = false;
    // A change recorded again takes the place of its earlier records: the entries of both
    // stacks with the same texts and ranges (whatever their version) are removed first.
    bool unique = false;

    // Records a change made at `now`; the redo stack is left as it is.
    void push(EditChange change, kui::Instant now);
    // The newest group, newest change first, moved onto the redo stack; nothing when empty.
    std::optional<std::vector<EditChange>> undo();
    // The newest undone group, oldest change first, moved back onto the undo stack.
    std::optional<std::vector<EditChange>> redo();
    void clear();
    // Replaces the history with a fresh one (no grouping interval) and releases the old one on a
    // background task, since a long history can take a while to free.
    void reset(kui::App& app);
};

}  // namespace orsolt::ui
