/*
 * Keeps JSON values in memory by key and mirrors each to its own file in one folder. The
 * constructor loads the folder before it starts the writer thread; from then on the mutex guards
 * the values, the pending texts, the stop flag and two counters. A write changes memory at once
 * and queues its text, which the writer saves in batches with the lock released. The counters let
 * a flush wait for the writes made before it.
 */
#include "kelvanor-desk/main/preferences_store.hpp"

#include <fstream>
#include <sstream>

#include "kelvanor-desk/util/write_file_atomically.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view file_extension = ".json";

// A key doubles as a file name, so dots, slashes and capitals are refused: "dock-2" passes, "Dock"
// and "../dock" do not.
bool is_plain_key(std::string_view key) {
    if (key.empty() || key.size() > 128) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::persistence");
    return *logger;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PreferencesStore::PreferencesStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    load_existing();
    writer_ = std::thread([this] { run_writer(); });
}

// The writer returns only once nothing is pending, so joining it also waits until queued writes
// have been tried.
PreferencesStore::~PreferencesStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void PreferencesStore::load_existing() {
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range and so an empty
    // store.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const auto& path = entry.path();
        const std::string key = path.stem().string();
        if (path.extension() != file_extension || !is_plain_key(key) || entry.is_symlink()) {
            continue;
        }
        auto text = read_whole_file(path);
        auto value = text ? telemetry::json::read_json(*text)
                          : std::unexpected(telemetry::json::JsonError{"unreadable", 0, 0});
        if (value) {
            values_.emplace(key, std::move(*value));
            continue;
        }
        auto damaged = path;
        // "dock.json" becomes "dock.json.damaged", whose extension keeps it out of the next load.
        damaged += ".damaged";
        std::filesystem::rename(path, damaged, error);
        log().error(
            "The stored value of \"{}\" is damaged ({}); it was set aside and the "
            "default is used",
            key, value.error().text());
    }
}

std::optional<application::Json> PreferencesStore::read(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void PreferencesStore::write(std::string_view key, application::Json value) {
    if (!is_plain_key(key)) {
        log().error("Refusing to store a value under the key \"{}\"", key);
        return;
    }
    // Serialised before the lock is taken, and before the value is moved from below.
    std::string text = telemetry::json::write_json(value);
    {
        std::lock_guard lock(mutex_);
        values_.insert_or_assign(std::string(key), std::move(value));
        // A later write replaces a text still queued, so only the newest one is saved.
        pending_.insert_or_assign(std::string(key), std::move(text));
        ++requested_;
    }
    wake_.notify_all();
}

bool PreferencesStore::flush_with_deadline(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Writes made after this point do not prolong the wait: with requested_ at 5, completed_
    // reaching 5 is enough.
    const std::uint64_t target = requested_;
    return written_.wait_for(lock, timeout, [&] { return completed_ >= target; });
}

void PreferencesStore::run_writer() {
    platform::set_current_thread_name("kelvanor-preferences");
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty() && stopping_) {
            return;
        }
        auto batch = std::exchange(pending_, {});
        // Read under the same lock as the batch, so it covers exactly the writes taken so far;
        // later ones wait for the next round.
        const std::uint64_t generation = requested_;
        lock.unlock();
        for (const auto& [key, text] : batch) {
            const auto path = folder_ / (key + std::string(file_extension));
            if (auto written = write_file_atomically(path, text); !written) {
                log().error("Could not store \"{}\": {}", key, written.error());
            }
        }
        lock.lock();
        // Advances after a failed save too, so a true flush result means tried, not stored.
        completed_ = generation;
        written_.notify_all();
    }
}

std::optional<std::filesystem::path> default_persistence_folder() {
    auto data = platform::application_data_folder();
    return data ? std::optional(*data / "persistence") : std::nullopt;
}

}  // namespace kelvanor::desk
