// The library watcher on Linux: inotify watches on the root and every sub-folder, read by one
// thread that also waits on an eventfd that tells it to stop.
#include "kelvanor-desk-model/math_channels/library_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

// Opening and reading are not in the mask, so a scan that merely reads the scripts does not wake
// the watcher.
constexpr std::uint32_t watched_events = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
// A read fails if the next event does not fit, so this must stay above one event header plus the
// longest file name.
constexpr std::size_t event_buffer_bytes = 16 * 1024;

// The scan never enters the folders the library keeps for itself (the kit's examples, the trash,
// the save state), so nothing in them changes it; the scan's own lock file, reopened at every
// scan, would otherwise wake the watcher after each one and scan forever.
bool is_kept_for_the_library(const fs::path& folder) {
    // Compares the last path component alone, so a reserved name is skipped at every depth.
    return application::is_reserved_library_directory(folder.filename().string());
}

// Reads errno, so it must run before another call can overwrite the failed call's value.
std::string system_error_text() {
    return std::strerror(errno);
}

}  // namespace

// Owns both descriptors, the folder map and the thread. The map is filled before the thread starts
// and belongs to that thread afterwards, which is why it has no lock.
struct LibraryWatcher::State {
    int inotify_fd = -1;
    int stop_fd = -1;
    std::map<int, fs::path> folders;  // watch descriptor -> folder
    std::function<void()> changed;
    std::thread thread;

    // Stops and joins the thread before closing the descriptors it polls. Once this returns, the
    // callback runs no more. The callback runs on the joined thread, so it must not destroy the
    // watcher itself.
    ~State() {
        if (thread.joinable()) {
            // An eventfd takes writes of eight bytes, hence the 64-bit value. Nothing reads it
            // back, so the stop signal stays set until the thread sees it.
            const std::uint64_t one = 1;
            (void)!::write(stop_fd, &one, sizeof one);  // the thread wakes and ends
            thread.join();
        }
        if (inotify_fd >= 0)
            ::close(inotify_fd);
        if (stop_fd >= 0)
            ::close(stop_fd);
    }

    // Watches a folder and everything below it. The result speaks for this folder alone: a
    // sub-folder that cannot be watched does not fail its parent.
    bool watch_folder(const fs::path& folder) {
        const int descriptor = ::inotify_add_watch(inotify_fd, folder.c_str(), watched_events);
        if (descriptor < 0)
            return false;
        // The kernel returns the same descriptor for a folder it already watches, so walking a
        // renamed folder again replaces its old path here.
        folders[descriptor] = folder;
        std::error_code error;
        // The listing comes after the watch: a sub-folder made earlier is found here, and one made
        // later arrives as an event. In the other order, one created between the two steps would
        // be missed. Symbolic links are not followed, which keeps a link to a parent from looping.
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::error_code kind_error;
            if (entry.is_directory(kind_error) && !entry.is_symlink(kind_error) &&
                !is_kept_for_the_library(entry.path()))
                watch_folder(entry.path());
        }
        return true;
    }

    void handle(const inotify_event& event) {
        const auto folder = folders.find(event.wd);
        // The kernel sends this once a watch is gone, for instance after its folder was deleted.
        // The entry is dropped so that the map holds no dead descriptor.
        if ((event.mask & IN_IGNORED) != 0 && folder != folders.end()) {
            folders.erase(folder);
            return;
        }
        if (folder != folders.end() && event.len > 0 &&
            is_kept_for_the_library(folder->second / event.name))
            return;
        // A watch does not cover sub-folders, so a folder created or moved in needs its own. Files
        // already inside it are covered by the change reported below.
        if ((event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
            folder != folders.end() && event.len > 0)
            watch_folder(folder->second / event.name);
        // Also reached when the event queue overflowed: that event has descriptor -1 and matches
        // no folder, yet still reports a change.
        changed();
    }

    void run() {
        platform::set_current_thread_name("kelvanor-library-watch");
        // The buffer is read as inotify_event structures, so it needs their alignment.
        alignas(inotify_event) std::array<char, event_buffer_bytes> buffer{};
        std::array<pollfd, 2> waits{pollfd{inotify_fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
        while (true) {
            if (::poll(waits.data(), waits.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the events, so a stop request wins even when more changes are queued.
            if ((waits[1].revents & POLLIN) != 0)
                return;
            // The descriptor is non-blocking, so a wake-up without data returns at once and goes
            // back to poll, where a stop can still be noticed.
            const ssize_t length = ::read(inotify_fd, buffer.data(), buffer.size());
            if (length <= 0)
                continue;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                handle(*event);
                // Events vary in size because the padded name follows the header: a 16-byte header
                // with a 16-byte name puts the next event 32 bytes on.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
};

LibraryWatcher::LibraryWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because deleting the state needs its complete type.
LibraryWatcher::~LibraryWatcher() = default;

std::expected<std::unique_ptr<LibraryWatcher>, LibraryWatcherError> LibraryWatcher::start(
    const fs::path& root, std::function<void()> changed) {
    auto state = std::make_unique<State>();
    state->changed = std::move(changed);
    state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state->stop_fd = ::eventfd(0, EFD_CLOEXEC);
    // On either early return the state's destructor closes whichever descriptors were opened; no
    // thread exists yet to join.
    if (state->inotify_fd < 0 || state->stop_fd < 0)
        return std::unexpected(
            LibraryWatcherError{.watcher_created = false, .text = system_error_text()});
    if (!state->watch_folder(root))
        return std::unexpected(
            LibraryWatcherError{.watcher_created = true, .text = system_error_text()});
    // The thread keeps a raw pointer to the state. It stays valid because moving the unique_ptr
    // below does not move the object, and the destructor joins the thread before the state goes
    // away.
    State* running = state.get();
    state->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<LibraryWatcher>(new LibraryWatcher(std::move(state)));
}

}  // namespace kelvanor::desk
