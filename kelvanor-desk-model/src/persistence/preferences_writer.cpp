/*
 * Writes preference values on a background thread, one JSON file per key. write and
 * flush_with_deadline put messages into an inbox guarded by mutex_; run swaps the whole inbox out
 * and works through it with the lock released, so senders do not wait for the disk. Repeated
 * writes of a key within a burst shrink to the last one, but not across a flush. The destructor
 * refuses further messages, lets the thread empty the inbox and joins it.
 */
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"

#include <unordered_set>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

// Looked up per record: the process's writer may still log while static objects end.
std::shared_ptr<spdlog::logger> storage_log() {
    return telemetry::module_logger(persistent_storage_log_target);
}

// Keeps, of each key, only its last write; the order is that of those last writes.
std::deque<std::size_t> last_of_each_key(const auto& pending) {
    // Keys a, b, a: the scan from the end keeps 2, then 1, and skips 0, giving [1, 2]. The views
    // in seen point into pending, which must not change meanwhile.
    std::deque<std::size_t> kept;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = pending.size(); i-- > 0;) {
        if (seen.insert(pending[i].key).second)
            kept.push_front(i);
    }
    return kept;
}

}  // namespace

PreferencesWriter::PreferencesWriter(std::function<std::filesystem::path()> folder)
    : folder_(std::move(folder)) {
    try {
        // Started in the body, when the members that run uses are already constructed.
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        kui::fatal("start preferences writer");
    }
}

PreferencesWriter::~PreferencesWriter() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

PreferencesWriter& PreferencesWriter::shared() {
    // The folder is asked for at each write-out instead of being stored, so persistence_dir also
    // gets to recreate a folder removed in between.
    static PreferencesWriter writer([] { return persistence_dir(); });
    return writer;
}

bool PreferencesWriter::send(Message message) {
    {
        std::lock_guard lock(mutex_);
        if (!closing_) {
            inbox_.push_back(std::move(message));
            wake_.notify_one();
            return true;
        }
    }
    storage_log()->error("The preferences writer stopped");
    return false;
}

bool PreferencesWriter::write(std::string key, ValueProducer producer) {
    return send(Write{std::move(key), std::move(producer)});
}

// True means that the writes queued earlier were attempted; one that failed is only logged. After
// a timeout the message stays queued and is still handled, since it owns the promise.
bool PreferencesWriter::flush_with_deadline(std::chrono::milliseconds deadline) {
    std::promise<void> acknowledgement;
    auto arrived = acknowledgement.get_future();
    if (!send(Flush{std::move(acknowledgement)}))
        return false;
    if (arrived.wait_for(deadline) != std::future_status::ready)
        return false;
    try {
        arrived.get();
        return true;
    } catch (const std::future_error&) {
        return false;  // the writer dropped the flush without acknowledging it
    }
}

void PreferencesWriter::run() {
    platform::set_current_thread_name("kelvanor-preferences");
    std::deque<Write> pending;
    std::unique_lock lock(mutex_);
    for (;;) {
        // closing_ alone does not end the loop: messages queued before the close are written
        // first.
        wake_.wait(lock, [&] { return closing_ || !inbox_.empty(); });
        if (inbox_.empty())
            return;  // closing, and nothing is left to write
        // One burst: everything waiting now.
        std::deque<Message> burst;
        burst.swap(inbox_);
        lock.unlock();
        for (auto& message : burst) {
            if (auto* write = std::get_if<Write>(&message)) {
                pending.push_back(std::move(*write));
            } else {
                // The writes ahead of the flush have to go out before it is acknowledged.
                write_out(pending);
                std::get<Flush>(message).acknowledgement.set_value();
            }
        }
        write_out(pending);
        lock.lock();
    }
}

void PreferencesWriter::write_out(std::deque<Write>& pending) {
    if (pending.empty())
        return;
    const auto folder = folder_();
    for (const std::size_t index : last_of_each_key(pending)) {
        auto& entry = pending[index];
        const auto path = folder / (entry.key + ".json");
        // Only the kept entries get here, so the producer of a superseded write is not run.
        auto bytes = entry.producer();
        // A producer's error takes the same path as a failed write: it is logged and the remaining
        // keys go on.
        auto written = bytes ? write_file_atomically(path, *bytes)
                             : std::expected<void, std::string>(std::unexpect, bytes.error());
        if (!written)
            storage_log()->error("Error writing persistent data to file {}: {}", path.string(),
                                 written.error());
    }
    pending.clear();
}

}  // namespace kelvanor::desk
