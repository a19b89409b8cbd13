/*
 * Keeps the undo and redo stacks of a session and replays script edits from them. A recorded entry
 * goes on undo_ and empties redo_; undoing or redoing moves the top entry across. One mutex guards
 * both stacks, the byte count charged_ and pending_, the reservation that an assistant change
 * holds between reserve_assistant_change and its finish or release. Methods ending in _locked
 * expect the caller to hold that mutex. While a reservation stands, new undoable entries are
 * refused.
 */
#include "kelvanor-application/features/recovery_history.hpp"

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* change_pending = "An assistant change is awaiting its commit.";
constexpr const char* over_budget = "This change exceeds the session recovery budget.";
constexpr const char* undo_moved = "History changed while undo was prepared.";
constexpr const char* redo_moved = "History changed while redo was prepared.";
constexpr const char* no_library = "The script library is unavailable.";
constexpr const char* needs_adapter = "This history entry requires its feature commit adapter.";

ApplicationError pending_error() {
    return ApplicationError::retry_later(ErrorCode::busy, change_pending, ipc_retry_after_ms);
}

// Two nulls are equal, but null and an empty text are not.
bool same_text(const std::shared_ptr<const std::string>& a,
               const std::shared_ptr<const std::string>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

std::uint64_t text_size(const std::shared_ptr<const std::string>& text) {
    return text ? text->size() : 0;
}

}  // namespace

// The checks come before the first change, so a refused entry leaves both stacks and charged_ as
// they were. An entry that is not undoable is accepted without being stored, and it does not clear
// redo_ either.
std::expected<void, ApplicationError> RecoveryHistory::record_locked(RecoveryEntry entry) {
    if (!entry.undoable) {
        return {};
    }
    if (pending_) {
        return std::unexpected(pending_error());
    }
    if (entry.size > recovery_byte_budget) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded, over_budget));
    }
    for (const RecoveryEntry& dropped : redo_) {
        charged_ -= dropped.size;
    }
    redo_.clear();
    // charged_ covers both stacks, which is why the redo sizes were taken off first. If the budget
    // were 100, with 40 and 20 on undo_ and 30 on redo_, charged_ would fall from 90 to 60, a new
    // entry of 50 would make it 110, and dropping the oldest, 40, would leave 70.
    charged_ += entry.size;
    undo_.push_back(std::move(entry));
    // The entry just added always fits: its own size is within the budget.
    while (undo_.size() > recovery_entry_limit || charged_ > recovery_byte_budget) {
        charged_ -= undo_.front().size;
        undo_.pop_front();
    }
    return {};
}

// The id must still be that of the top entry, which catches a history that moved since the caller
// looked it up. charged_ does not change, as the entry's bytes are now held on the other stack.
std::expected<void, ApplicationError> RecoveryHistory::commit_undo_locked(const Uuid& id) {
    if (undo_.empty() || undo_.back().id != id) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, undo_moved));
    }
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return {};
}

std::expected<void, ApplicationError> RecoveryHistory::commit_redo_locked(const Uuid& id) {
    if (redo_.empty() || redo_.back().id != id) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, redo_moved));
    }
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return {};
}

std::optional<RecoveryEntry> RecoveryHistory::latest(bool redo) const {
    std::lock_guard lock(mutex_);
    if (redo) {
        return redo_.empty() ? std::nullopt : std::optional(redo_.back());
    }
    return undo_.empty() ? std::nullopt : std::optional(undo_.back());
}

std::expected<Uuid, ApplicationError> RecoveryHistory::reserve_assistant_change() {
    std::lock_guard lock(mutex_);
    if (pending_) {
        return std::unexpected(pending_error());
    }
    pending_ = Uuid::random_v4();
    return *pending_;
}

// A reservation that no longer matches, or a second release of the same one, has no effect.
void RecoveryHistory::release_assistant_change(const Uuid& reservation) {
    std::lock_guard lock(mutex_);
    if (pending_ == reservation) {
        pending_.reset();
    }
}

std::expected<void, ApplicationError> RecoveryHistory::finish_assistant_change(
    const Uuid& reservation, HistoryAction action) {
    std::lock_guard lock(mutex_);
    // Cleared before anything is recorded, since record_locked refuses while pending_ is set. A
    // different pending reservation stays in place, and a new undoable entry is then refused as
    // busy.
    if (pending_ == reservation) {
        pending_.reset();
    }
    if (auto* entry = std::get_if<RecoveryEntry>(&action)) {
        return record_locked(std::move(*entry));
    }
    if (const auto* replay = std::get_if<HistoryReplay>(&action)) {
        return replay->redo ? commit_redo_locked(replay->entry) : commit_undo_locked(replay->entry);
    }
    return {};
}

// The mutex is held from the permission check through the write to the recording, so no other
// change to this history can come between them. A pending reservation blocks recorded writes
// alone, and it is tested before the writer runs.
std::expected<ScriptWriteResult, ApplicationError> RecoveryHistory::write_script(
    const std::filesystem::path& root, const std::string& path,
    const std::optional<std::string>& revision, std::shared_ptr<const std::string> source,
    bool record, const std::string& label, std::string_view origin, const WriteCheck& may_write) {
    std::lock_guard lock(mutex_);
    if (may_write) {
        if (auto allowed = may_write(); !allowed) {
            return std::unexpected(allowed.error());
        }
    }
    if (record && pending_) {
        return std::unexpected(pending_error());
    }
    if (!writer_) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, no_library));
    }
    auto written = writer_(root, path, revision, source);
    if (!written) {
        return std::unexpected(written.error());
    }
    if (!record || same_text(written->before, written->after)) {
        return std::move(*written);
    }
    // The two payloads mirror each other: redo expects the text before the write and puts back the
    // text after it, undo the reverse. Both use the path that the writer reported.
    auto redo = std::make_shared<const RecoveryPayload>(
        ScriptRecovery{root, written->path, written->before, written->after});
    auto undo = std::make_shared<const RecoveryPayload>(
        ScriptRecovery{root, written->path, written->after, written->before});
    if (auto recorded = record_locked(
            RecoveryEntry{.label = label,
                          .redo = std::move(redo),
                          .undo = std::move(undo),
                          .id = Uuid::random_v4(),
                          .size = text_size(written->before) + text_size(written->after),
                          .undoable = true,
                          .origin = std::string(origin)});
        !recorded) {
        return std::unexpected(recorded.error());
    }
    return std::move(*written);
}

// The caller's own reservation is given up once may_replay has agreed, and it is not restored if a
// later step fails. An empty stack is a success without a label; a replayed entry returns its
// label.
std::expected<std::optional<std::string>, ApplicationError> RecoveryHistory::recover_script(
    bool redo, const std::optional<Uuid>& reservation, const WriteCheck& may_replay) {
    std::lock_guard lock(mutex_);
    if (may_replay) {
        if (auto allowed = may_replay(); !allowed) {
            return std::unexpected(allowed.error());
        }
    }
    if (reservation && pending_ == *reservation) {
        pending_.reset();
    }
    if (pending_) {
        return std::unexpected(pending_error());
    }
    const RecoveryEntry* entry = redo ? (redo_.empty() ? nullptr : &redo_.back())
                                      : (undo_.empty() ? nullptr : &undo_.back());
    if (!entry) {
        return std::optional<std::string>();
    }
    const RecoveryPayload& payload = redo ? *entry->redo : *entry->undo;
    const auto* script = std::get_if<ScriptRecovery>(&payload);
    if (!script) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, needs_adapter));
    }
    // The writer takes a revision, not a text, so the expected source is turned into its SHA-256
    // in hex. Without an expected source no revision is passed.
    std::optional<std::string> expected;
    if (script->expected_source) {
        expected = telemetry::to_hex(telemetry::sha256(*script->expected_source));
    }
    if (!writer_) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, no_library));
    }
    if (auto written = writer_(script->library_root, script->path, expected, script->source);
        !written) {
        return std::unexpected(written.error());
    }
    // Copied first, because the commit moves the entry off its stack and leaves the entry pointer
    // dangling. The commit itself waits until the writer has succeeded, so a failed write leaves
    // the entry where it was.
    const std::string label = entry->label;
    const Uuid id = entry->id;
    auto moved = redo ? commit_redo_locked(id) : commit_undo_locked(id);
    if (!moved) {
        return std::unexpected(moved.error());
    }
    return std::optional<std::string>(label);
}

Json RecoveryHistory::inspect() const {
    std::lock_guard lock(mutex_);
    Json entries = Json::array();
    // Lists undo entries from oldest to newest; redo entries show up just in can_redo and in the
    // byte count.
    for (const RecoveryEntry& entry : undo_) {
        Json item = Json::object();
        item["id"] = entry.id.to_string();
        item["label"] = entry.label;
        item["origin"] = entry.origin;
        entries.push_back(std::move(item));
    }
    Json view = Json::object();
    view["entries"] = std::move(entries);
    view["can_undo"] = !undo_.empty();
    view["can_redo"] = !redo_.empty();
    view["recovery_bytes"] = charged_;
    return view;
}

}  // namespace kelvanor::application
