#pragma once
// The workspace writer: one background thread ("kelvanor-workspaces") that owns the files of the
// workspace store. The UI thread only hands it messages holding shared, unchangeable documents,
// so a save never touches the disk on the UI thread.
//
// Messages are applied in the order they were sent. Everything waiting when the writer wakes is
// one batch, and of a batch only the last write of each workspace (a later delete of it counts)
// and the last index write reach the disk. Every file is replaced by a temporary file that is
// flushed and renamed over it, so a process killed at any moment leaves each file with its old
// or its new content, never a part of it. A failure is logged ("Could not save workspaces: {}")
// and the batch goes on; nothing is retried.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/workspace_document_parts.hpp"
#include "kelvanor-desk-model/persistence/workspace_index.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view workspace_store_log_target = "kelvanor_desk::workspaces::store";
inline constexpr std::string_view workspace_file_extension = "kws";
inline constexpr std::string_view workspace_index_file = "index.json";

using SharedWorkspaceDocument = std::shared_ptr<const WorkspaceDocument>;

struct SaveWorkspace {
    std::string id;
    SharedWorkspaceDocument document;
};
struct SaveWorkspaceIndex {
    WorkspaceIndex index;
};
struct DeleteWorkspace {
    std::string id;
};
struct FlushWorkspaces {
    std::shared_ptr<std::promise<void>> reply;
};
using WorkspaceWrite =
    std::variant<SaveWorkspace, SaveWorkspaceIndex, DeleteWorkspace, FlushWorkspaces>;

// `<folder>/<id>.kws`.
std::filesystem::path workspace_file(const std::filesystem::path& folder, std::string_view id);

// Applies one batch in order, leaving out the writes that a later message of the batch replaces.
void apply_workspace_writes(const std::filesystem::path& folder,
                            std::vector<WorkspaceWrite>& batch);

class WorkspaceWriter {
  public:
    // Starts the thread; the program stops with "start workspace writer" when it cannot.
    explicit WorkspaceWriter(std::filesystem::path folder);
    // Lets the thread apply what is queued and end; waits for that at most a few seconds (a
    // quit never hangs on a slow disk), after which the thread finishes on its own. Not waiting
    // at all would leave the thread writing while the program's static objects end, which
    // crashes it on the way out.
    ~WorkspaceWriter();
    WorkspaceWriter(const WorkspaceWriter&) = delete;
    WorkspaceWriter& operator=(const WorkspaceWriter&) = delete;

    // False when the writer has stopped ("The workspace writer stopped" is logged).
    bool send(WorkspaceWrite message);
    // True when everything sent before was applied within the deadline.
    bool flush(std::chrono::milliseconds deadline);

    const std::filesystem::path& folder() const { return folder_; }

  private:
    struct Channel {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<WorkspaceWrite> inbox;
        bool closing = false;
        std::promise<void> ended;
    };
    static void run(std::shared_ptr<Channel> channel, std::filesystem::path folder);

    std::filesystem::path folder_;
    std::shared_ptr<Channel> channel_ = std::make_shared<Channel>();
    std::future<void> ended_;
};

}  // namespace kelvanor::desk
