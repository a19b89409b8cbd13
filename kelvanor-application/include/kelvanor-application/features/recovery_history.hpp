#pragma once

// The one history of the assistant's changes (workspace and script library)
// for undo and redo while the program runs: at most 200 entries and 64 MiB of
// recovery data, one assistant change in flight at a time. Each entry holds
// what brings the change back and what reverts it; workspace payloads are
// applied by the feature that made the change, script payloads by the
// library's revision-checked write.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

inline constexpr std::size_t recovery_entry_limit = 200;
inline constexpr std::uint64_t recovery_byte_budget = 67'108'864;

// One direction of a workspace change: the recorded call, its change record and
// what the feature's commit participant answered when the change was committed.
struct WorkspaceRecovery {
    std::string feature;
    std::string operation;
    Json arguments;
    Json change;
    Payload capture{};
};

// One direction of a script change: the text the file must hold before (none:
// the file must not exist) and the text to write (none: delete it).
struct ScriptRecovery {
    std::filesystem::path library_root;
    std::string path;
    std::shared_ptr<const std::string> expected_source;
    std::shared_ptr<const std::string> source;
};

using RecoveryPayload = std::variant<WorkspaceRecovery, ScriptRecovery>;

// Who made a recorded change, as the history lists it: the assistant, or the person at the
// program (the scripts window's own create, save and delete).
inline constexpr std::string_view recovery_origin_assistant = "assistant";
inline constexpr std::string_view recovery_origin_human = "human";

struct RecoveryEntry {
    std::string label;
    std::shared_ptr<const RecoveryPayload> redo;
    std::shared_ptr<const RecoveryPayload> undo;
    Uuid id;
    std::uint64_t size = 0;
    bool undoable = true;
    std::string origin{recovery_origin_assistant};
};

// What a committed assistant change does to the history once its commit slot is freed.
struct HistoryReplay {
    Uuid entry;
    bool redo = false;
};
using HistoryAction = std::variant<std::monostate, RecoveryEntry, HistoryReplay>;

// What the library's write reports: the normalised path and the texts before
// and after (none: no file).
struct ScriptWriteResult {
    std::string path;
    std::shared_ptr<const std::string> before;
    std::shared_ptr<const std::string> after;
};

// The library's revision-checked write: root, path, expected revision (lower-case
// SHA-256 hex; none: the file must not exist) and text (none: delete).
using ScriptWriter = std::function<std::expected<ScriptWriteResult, ApplicationError>(
    const std::filesystem::path& root, const std::string& path,
    const std::optional<std::string>& expected_revision,
    const std::shared_ptr<const std::string>& source)>;

// What a write must still pass once it holds the history's lock: a caller that checked before
// it waited for the lock may have been cancelled or switched off meanwhile.
using WriteCheck = std::function<std::expected<void, ApplicationError>()>;

class RecoveryHistory {
  public:
    explicit RecoveryHistory(ScriptWriter writer = {}) : writer_(std::move(writer)) {}

    // A copy of the entry an undo (or redo) would take; none when empty.
    std::optional<RecoveryEntry> latest(bool redo) const;

    // One assistant change in flight: the reservation's id, or `busy`.
    std::expected<Uuid, ApplicationError> reserve_assistant_change();
    // Clears the reservation when it is this one.
    void release_assistant_change(const Uuid& reservation);
    // Under one lock: clears the reservation when it is this one, then records
    // the entry (RecoveryEntry) or moves the replayed one (HistoryReplay). A
    // recorded change empties the redo side and pushes out the oldest entries
    // beyond 200 or 64 MiB; it is refused while another change is reserved, or
    // when it alone exceeds the budget. A replay must name the latest entry of
    // its side.
    std::expected<void, ApplicationError> finish_assistant_change(const Uuid& reservation,
                                                                  HistoryAction action);

    // Writes a library script and, when recording and the text changed,
    // records it as a change of `origin`; what the write did. `may_write`, when
    // given, runs first under the lock, and its refusal is the answer.
    std::expected<ScriptWriteResult, ApplicationError> write_script(
        const std::filesystem::path& root, const std::string& path,
        const std::optional<std::string>& revision, std::shared_ptr<const std::string> source,
        bool record, const std::string& label, std::string_view origin = recovery_origin_assistant,
        const WriteCheck& may_write = {});
    // Undoes (or redoes) the latest script change; its label, or none when
    // there was nothing to do. An assistant's replay names its reservation and
    // what it must still pass: under one lock the check runs, the reservation
    // is cleared and the entry replayed, so no other change can become the
    // latest one in between.
    std::expected<std::optional<std::string>, ApplicationError> recover_script(
        bool redo, const std::optional<Uuid>& reservation = std::nullopt,
        const WriteCheck& may_replay = {});

    // The assistant's view: {entries: [{id, label, origin}] oldest first,
    // can_undo, can_redo, recovery_bytes}.
    Json inspect() const;

  private:
    std::expected<void, ApplicationError> record_locked(RecoveryEntry entry);
    std::expected<void, ApplicationError> commit_undo_locked(const Uuid& id);
    std::expected<void, ApplicationError> commit_redo_locked(const Uuid& id);

    mutable std::mutex mutex_;
    ScriptWriter writer_;
    std::deque<RecoveryEntry> undo_;
    std::vector<RecoveryEntry> redo_;
    std::uint64_t charged_ = 0;
    std::optional<Uuid> pending_;
};

}  // namespace kelvanor::application
