// The record of the process's script threads, and their end with the process.
//
// A closed worker still answers the requests queued before its close, so a script can be running
// when the program returns from main. Left alone, it would go on while the process destroys its
// static objects (the compile and declaration caches, the loggers) and use or free what is
// already gone. So the end of the process cancels every run, closes every queue and joins the
// threads first.
//
// Why this comes before any static object is destroyed: the stop is the destructor of a
// thread_local object of the main thread, made while this file's statics are initialised, which
// the main thread does before main. Returning from main calls exit on the main thread, and the
// language completes the destructors of the thread_local objects of the thread that calls exit
// before the destructor of any object with static storage duration begins. A static object here
// would not do: it is destroyed only after every static object made later (each function-local
// static first used once main started), while the threads may still use those. (A process ended
// by exit on another thread than the main one would skip the stop; no program here ends so.)
//
// The record itself is never destroyed: a thread that outlasts the wait still marks its end in it.
#include "scripting/execution/script_threads.hpp"

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kScriptThreadsLogTarget = "telemetry_lib::channels::script::outing";

// How long the end of the process waits for the threads. A cancelled run stops at its next poll
// (every loop turn and every call), so only a thread stuck outside the script waits this long.
constexpr std::chrono::seconds kEndPatience{2};

struct ScriptThread {
    std::thread thread;
    std::function<void()> close;
    bool finished = false;
};

struct ScriptThreads {
    std::mutex lock;
    std::condition_variable ended;
    std::list<ScriptThread> threads;  // a list: each thread keeps a pointer to its own entry
    std::size_t running = 0;
    bool ending = false;
    CancelFlag end = std::make_shared<std::atomic<bool>>(false);
};

ScriptThreads& script_threads() {
    static ScriptThreads* record = new ScriptThreads;  // never destroyed: see the top of the file
    return *record;
}

// The body of every script thread: the work, then its end marked in the record.
void run_script_thread(ScriptThread* self, std::move_only_function<void()> work) {
    work();
    work = nullptr;  // what the work holds goes before the thread counts as ended
    std::function<void()> close;
    ScriptThreads& record = script_threads();
    {
        std::lock_guard guard(record.lock);
        self->finished = true;
        close.swap(self->close);
        --record.running;
    }
    record.ended.notify_all();
}

// Joins the threads whose work has returned; they have only their thread-local objects left to
// destroy, so the join is short.
void join_finished_threads(ScriptThreads& record) {
    std::list<ScriptThread> finished;
    {
        std::lock_guard guard(record.lock);
        for (auto it = record.threads.begin(); it != record.threads.end();) {
            auto next = std::next(it);
            if (it->finished)
                finished.splice(finished.end(), record.threads, it);
            it = next;
        }
    }
    for (ScriptThread& thread : finished)
        thread.thread.join();
}

void end_script_threads() {
    ScriptThreads& record = script_threads();
    std::vector<std::function<void()>> closes;
    {
        std::lock_guard guard(record.lock);
        record.ending = true;
        record.end->store(true, std::memory_order_relaxed);
        for (const ScriptThread& thread : record.threads)
            if (thread.close)
                closes.push_back(thread.close);
    }
    // Outside the record's lock: a closing queue wakes its thread, which then takes that lock.
    for (const auto& close : closes)
        close();
    const bool ended = wait_for_script_workers(kEndPatience);
    join_finished_threads(record);
    if (ended)
        return;
    std::size_t running = 0;
    {
        std::lock_guard guard(record.lock);
        running = record.running;
    }
    module_logger(kScriptThreadsLogTarget)
        ->error("{} telemetry script threads were still running as the process ended", running);
}

// Destroyed on the main thread as the process ends, before any static object.
struct ScriptThreadsEnd {
    ScriptThreadsEnd() = default;
    ScriptThreadsEnd(const ScriptThreadsEnd&) = delete;
    ScriptThreadsEnd& operator=(const ScriptThreadsEnd&) = delete;
    ~ScriptThreadsEnd() { end_script_threads(); }
};

ScriptThreadsEnd& main_thread_end() {
    thread_local ScriptThreadsEnd end;
    return end;
}

// Static initialisation runs on the main thread, so this makes the main thread's end object.
[[maybe_unused]] const bool main_thread_end_made = (script_threads(), main_thread_end(), true);

}  // namespace

const CancelFlag& process_end_cancel_flag() {
    return script_threads().end;
}

bool start_script_thread(ScriptThreadWork work) {
    ScriptThreads& record = script_threads();
    join_finished_threads(record);
    std::lock_guard guard(record.lock);
    if (record.ending)
        return false;
    ScriptThread& entry = record.threads.emplace_back();
    entry.close = std::move(work.close);
    try {
        // Under the lock, so the thread finds its entry complete when it marks its end.
        entry.thread = std::thread(run_script_thread, &entry, std::move(work.work));
    } catch (...) {
        record.threads.pop_back();
        throw;
    }
    ++record.running;
    return true;
}

bool wait_for_script_workers(std::chrono::milliseconds patience) {
    ScriptThreads& record = script_threads();
    std::unique_lock guard(record.lock);
    return record.ended.wait_for(guard, patience, [&] { return record.running == 0; });
}

}  // namespace kelvanor::telemetry::scripting
