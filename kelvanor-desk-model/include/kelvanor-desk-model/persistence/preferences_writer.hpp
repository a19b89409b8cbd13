#pragma once
// The preferences writer: one background thread ("kelvanor-preferences") that writes persisted
// values to their files. Messages are handled in arrival order; all messages that are waiting
// when the writer wakes form one burst, and of a burst only the last value of each key reaches
// the disk (earlier producers of that key are never called), so a window being dragged costs
// few file writes. There is no timer: a burst ends as soon as no message is waiting.
//
// Every file is replaced atomically (write_file_atomically); a failed write is logged and the
// old file stays. A flush returns once everything queued before it has been written or has
// failed and been logged.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace kelvanor::desk {

// Yields the bytes to store, or a serialization error. Called at most once, on the writer.
using ValueProducer = std::move_only_function<std::expected<std::string, std::string>()>;

class PreferencesWriter {
  public:
    // `folder` gives the persistence folder before each burst is written (and creates it), so a
    // folder deleted while the program runs comes back with the next burst.
    explicit PreferencesWriter(std::function<std::filesystem::path()> folder);
    // Writes what is still queued, then ends the thread.
    ~PreferencesWriter();
    PreferencesWriter(const PreferencesWriter&) = delete;
    PreferencesWriter& operator=(const PreferencesWriter&) = delete;

    // Queues a write of `<key>.json`. False when the writer has stopped (the message is dropped
    // and "The preferences writer stopped" logged).
    bool write(std::string key, ValueProducer producer);
    // Waits at most `deadline` for everything queued so far to be written.
    bool flush_with_deadline(std::chrono::milliseconds deadline);

    // The process's writer, started on first use and kept to the end of the process.
    static PreferencesWriter& shared();

  private:
    struct Write {
        std::string key;
        ValueProducer producer;
    };
    struct Flush {
        std::promise<void> acknowledgement;
    };
    using Message = std::variant<Write, Flush>;

    bool send(Message message);
    void run();
    void write_out(std::deque<Write>& pending);

    std::function<std::filesystem::path()> folder_;
    std::mutex mutex_{};
    std::condition_variable wake_{};
    std::deque<Message> inbox_{};
    bool closing_ = false;
    std::thread thread_{};
};

}  // namespace kelvanor::desk
