#pragma once
// Watches the script library folder and its sub-folders for files created, changed, renamed
// or removed (an editor that saves by renaming a temporary file counts), on a thread of its own
// ("kelvanor-library-watch"). Each burst of changes calls `changed` at least once; the caller
// coalesces (it is called on the watcher's thread and must only post). Folders created later
// are watched as they appear.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelvanor::desk {

// Why a watcher did not start: the system refused a watcher at all, or the root folder itself
// cannot be watched (missing, unreadable). The two are logged apart.
struct LibraryWatcherError {
    bool watcher_created = false;
    std::string text;
};

class LibraryWatcher {
  public:
    static std::expected<std::unique_ptr<LibraryWatcher>, LibraryWatcherError> start(
        const std::filesystem::path& root, std::function<void()> changed);
    // Stops and joins the thread.
    ~LibraryWatcher();
    LibraryWatcher(const LibraryWatcher&) = delete;
    LibraryWatcher& operator=(const LibraryWatcher&) = delete;

  private:
    struct State;
    explicit LibraryWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kelvanor::desk
