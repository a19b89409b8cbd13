/*
 * Loads the codec module at run time and forwards work to the table of entry points it returns.
 * The outcome of the first load, good or bad, is kept for the life of the process. Video workers
 * run on detached threads that are counted here, so a caller can wait for them with a time limit;
 * audio workers are waited for through the module itself.
 */
#include "kelvanor-media/codec_library.hpp"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kelvanor-media/media_log.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::media {
namespace {

constexpr const char* module_file_name = "libkelvanor-media-codecs.so";

// The count is read and changed under the lock, and a worker that ends signals the condition.
struct RunningVideoWorkers {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t count = 0;
};

RunningVideoWorkers& running_video_workers() {
    static auto* workers = new RunningVideoWorkers;  // never destroyed: workers outlive statics
    return *workers;
}

// Beside the program first (an installed program carries its module), then where the build
// put it.
std::vector<std::filesystem::path> module_candidates() {
    std::vector<std::filesystem::path> candidates;
    if (auto executable = platform::running_executable_path()) {
        candidates.push_back(executable->parent_path() / module_file_name);
    }
    candidates.emplace_back(KELVANOR_MEDIA_CODECS_MODULE);
    return candidates;
}

// Tries the candidates in order and returns the first usable table. Reasons for failure pile up in
// one message; if no candidate exists, just the opening sentence remains.
std::expected<const CodecEntryPoints*, std::string> load_module() {
    std::string failure = "The video libraries could not be loaded";
    for (const auto& candidate : module_candidates()) {
        // The overload with an error code does not throw, so a path that cannot be examined is
        // skipped like a missing one.
        std::error_code ignored;
        if (!std::filesystem::exists(candidate, ignored)) {
            continue;
        }
        // RTLD_NOW makes unresolved functions fail here, where the next candidate can be tried,
        // and not at a first call later. RTLD_LOCAL keeps the module's symbols from resolving
        // those of libraries loaded afterwards.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            failure += std::string(": ") + ::dlerror();
            continue;
        }
        using Entry = const CodecEntryPoints* (*)();
        auto* entry = reinterpret_cast<Entry>(::dlsym(module, "kelvanor_media_codec_entry_points"));
        const CodecEntryPoints* points = entry != nullptr ? entry() : nullptr;
        // The version is compared before any function in the table is called, because another
        // version may lay the table out differently.
        if (points == nullptr || points->version != codec_entry_points_version) {
            failure += ": " + candidate.string() + " is of another build";
            continue;  // the module stays loaded: it may have started nothing, but is not ours
        }
        return points;
    }
    media_logger("kelvanor_media::codecs")->error("{}", failure);
    return std::unexpected(failure);
}

// Set once the module is loaded; read by the calls that must not load it.
std::atomic<const CodecEntryPoints*> loaded{nullptr};

}  // namespace

// The static is initialised once even when threads race to it; latecomers wait for the result. A
// failure is kept too, so later calls return the same error without a new attempt.
std::expected<const CodecEntryPoints*, std::string> codec_entry_points() {
    static const auto module = [] {
        auto points = load_module();
        if (points) {
            loaded.store(*points, std::memory_order_release);
        }
        return points;
    }();
    return module;
}

std::expected<PictureSize, MediaError> measure_video(const std::filesystem::path& path,
                                                     CancelFlag cancel) {
    auto points = codec_entry_points();
    if (!points) {
        return std::unexpected(MediaError{points.error()});
    }
    return (*points)->measure_video(path, std::move(cancel));
}

namespace {

void run_counted_video_worker(VideoWorkerInputs inputs) {
    if (auto points = codec_entry_points()) {
        (*points)->run_video_worker(std::move(inputs));
    }
    // Reached also when the module could not be loaded, since the thread was already counted.
    RunningVideoWorkers& workers = running_video_workers();
    std::lock_guard guard(workers.lock);
    --workers.count;
    workers.ended.notify_all();
}

}  // namespace

std::expected<void, std::string> start_video_worker(VideoWorkerInputs inputs) {
    RunningVideoWorkers& workers = running_video_workers();
    try {
        // The lock spans the start and the increment, so a worker that ends at once cannot lower
        // the count before it was raised. If the thread cannot start, the exception skips the
        // increment.
        std::lock_guard guard(workers.lock);
        std::thread(run_counted_video_worker, std::move(inputs)).detach();
        ++workers.count;
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

// Returns at once when no worker runs, and false if some are still running when the time is up.
bool wait_for_video_workers(std::chrono::milliseconds patience) {
    RunningVideoWorkers& workers = running_video_workers();
    std::unique_lock guard(workers.lock);
    return workers.ended.wait_for(guard, patience, [&] { return workers.count == 0; });
}

bool wait_for_audio_workers(std::chrono::milliseconds patience) {
    // No module, no worker: the module is not loaded just to be asked.
    const CodecEntryPoints* points = loaded.load(std::memory_order_acquire);
    return points == nullptr || points->wait_for_audio_workers(patience);
}

}  // namespace kelvanor::media
