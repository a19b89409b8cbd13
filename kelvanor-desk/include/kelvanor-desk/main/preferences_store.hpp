#pragma once
// The program's persisted preferences: one JSON file per key in the persistence folder, written
// by a thread of its own ("kelvanor-preferences") that keeps only the latest value of each key and
// writes every file atomically. Reading returns what was stored when the store was opened or
// written since. A file that does not read as JSON is set aside as `<name>.damaged`, logged, and
// its key starts empty.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

class PreferencesStore {
  public:
    explicit PreferencesStore(std::filesystem::path folder);
    ~PreferencesStore();  // writes what is pending, then stops the writer
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    std::optional<application::Json> read(std::string_view key) const;
    // Keys are plain names ([a-z0-9_-]); another key is a programming error and is dropped.
    void write(std::string_view key, application::Json value);

    // Asks the writer to write everything pending and waits up to `timeout` for it; false when
    // it did not finish in time.
    bool flush_with_deadline(std::chrono::milliseconds timeout);

  private:
    void load_existing();
    void run_writer();

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::map<std::string, application::Json, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> pending_;  // key -> text to write
    std::uint64_t requested_ = 0;                              // write generations asked for
    std::uint64_t completed_ = 0;                              // and written
    bool stopping_ = false;
    std::thread writer_;
};

// `<application data folder>/persistence`, or nothing without a home folder.
std::optional<std::filesystem::path> default_persistence_folder();

}  // namespace kelvanor::desk
