/*
 * Saves and deletes workspace files, and saves their index, on a detached background thread. send
 * queues a message in a Channel that the thread shares; run takes the whole inbox as one batch,
 * and apply_workspace_writes carries it out in order, leaving out saves that a later message in
 * the batch replaces. Destruction closes the channel, after which the thread works off what is
 * queued and signals its end. File errors are logged and do not reach the sender.
 */
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"

#include <thread>

#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

// Bounds how long destruction can hold up its caller when a write takes very long.
constexpr auto close_wait = std::chrono::seconds(5);

// Looked up per record: the writer may still log while static objects end.
std::shared_ptr<spdlog::logger> log() {
    return telemetry::module_logger(workspace_store_log_target);
}

// In the batch [save a, index, save a, delete b] the first save is replaced and the rest run. In
// [delete a, save a] both run, in that order. Deletes and flushes match neither branch, so they
// are never left out.
bool replaced_later(const std::vector<WorkspaceWrite>& batch, std::size_t position) {
    for (std::size_t later = position + 1; later < batch.size(); ++later) {
        const WorkspaceWrite& next = batch[later];
        if (const auto* save = std::get_if<SaveWorkspace>(&batch[position])) {
            if (const auto* other = std::get_if<SaveWorkspace>(&next);
                other && other->id == save->id)
                return true;
            if (const auto* gone = std::get_if<DeleteWorkspace>(&next);
                gone && gone->id == save->id)
                return true;
        } else if (std::holds_alternative<SaveWorkspaceIndex>(batch[position]) &&
                   std::holds_alternative<SaveWorkspaceIndex>(next)) {
            return true;
        }
    }
    return false;
}

void report(const std::string& error) {
    log()->error("Could not save workspaces: {}", error);
}

void write_out(const std::filesystem::path& path, const std::string& bytes) {
    if (auto written = write_file_atomically(path, bytes); !written)
        report(path.string() + ": " + written.error());
}

void apply(const std::filesystem::path& folder, WorkspaceWrite& message) {
    if (auto* save = std::get_if<SaveWorkspace>(&message)) {
        // The document is turned into text here, on the writer thread, so a save left out of the
        // batch costs no serialization.
        write_out(workspace_file(folder, save->id), save->document->text());
    } else if (auto* index = std::get_if<SaveWorkspaceIndex>(&message)) {
        write_out(folder / workspace_index_file, write_workspace_index(index->index));
    } else if (auto* gone = std::get_if<DeleteWorkspace>(&message)) {
        std::error_code error;
        // Removing a file that does not exist sets no error, so deleting a workspace that was
        // never written passes silently.
        std::filesystem::remove(workspace_file(folder, gone->id), error);
        if (error)
            report(error.message());
    } else {
        std::get<FlushWorkspaces>(message).reply->set_value();
    }
}

}  // namespace

std::filesystem::path workspace_file(const std::filesystem::path& folder, std::string_view id) {
    return folder / (std::string(id) + "." + std::string(workspace_file_extension));
}

void apply_workspace_writes(const std::filesystem::path& folder,
                            std::vector<WorkspaceWrite>& batch) {
    for (std::size_t position = 0; position < batch.size(); ++position) {
        if (!replaced_later(batch, position))
            apply(folder, batch[position]);
    }
}

WorkspaceWriter::WorkspaceWriter(std::filesystem::path folder) : folder_(std::move(folder)) {
    ended_ = channel_->ended.get_future();
    try {
        // The thread gets its own copies of the channel pointer and the folder and uses no member
        // of this object, so it may outlive it when the destructor stops waiting.
        std::thread(run, channel_, folder_).detach();
    } catch (const std::system_error&) {
        kui::fatal("start workspace writer");
    }
}

WorkspaceWriter::~WorkspaceWriter() {
    {
        // Setting closing under the mutex keeps the change from falling between the thread's test
        // of the condition and its sleep, where the notification would be lost.
        std::lock_guard lock(channel_->mutex);
        channel_->closing = true;
    }
    channel_->wake.notify_one();
    (void)ended_.wait_for(close_wait);
}

bool WorkspaceWriter::send(WorkspaceWrite message) {
    {
        std::lock_guard lock(channel_->mutex);
        // Once closing is set the thread may already have ended, so a message accepted now might
        // never be handled.
        if (!channel_->closing) {
            channel_->inbox.push_back(std::move(message));
            channel_->wake.notify_one();
            return true;
        }
    }
    log()->error("The workspace writer stopped");
    return false;
}

// False when the writer is closed or gives no answer within the deadline. The queued message owns
// the promise, so a late answer does no harm after this returns.
bool WorkspaceWriter::flush(std::chrono::milliseconds deadline) {
    auto reply = std::make_shared<std::promise<void>>();
    auto answered = reply->get_future();
    if (!send(FlushWorkspaces{std::move(reply)}))
        return false;
    return answered.wait_for(deadline) == std::future_status::ready;
}

void WorkspaceWriter::run(std::shared_ptr<Channel> channel, std::filesystem::path folder) {
    platform::set_current_thread_name("kelvanor-workspaces");
    // Saves are never urgent: they must not take time from drawing or analysis.
    platform::enter_background_thread_mode();
    std::unique_lock lock(channel->mutex);
    for (;;) {
        channel->wake.wait(lock, [&] { return channel->closing || !channel->inbox.empty(); });
        // The inbox is tested rather than closing, so messages queued before the close are still
        // carried out.
        if (channel->inbox.empty())
            break;  // closing, and nothing is left to write
        std::vector<WorkspaceWrite> batch(std::make_move_iterator(channel->inbox.begin()),
                                          std::make_move_iterator(channel->inbox.end()));
        channel->inbox.clear();
        // Files are written without the lock, so send does not wait for the disk; what arrives
        // meanwhile forms the next batch.
        lock.unlock();
        apply_workspace_writes(folder, batch);
        lock.lock();
    }
    // The destructor waits for this signal, so it has to come after the last batch.
    channel->ended.set_value();
}

}  // namespace kelvanor::desk
