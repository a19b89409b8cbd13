#pragma once
// Task<T>: a coroutine that runs on the UI thread's foreground executor. Dropping the Task cancels
// it: its frame is destroyed, and any timer or background result it was waiting for is ignored
// when it arrives. `detach()` lets it run to its end without an owner.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kui {

// Shared between a coroutine frame and everything that may later resume it.
struct TaskLife {
    bool alive = true;
    bool started = false;
};

struct TaskPromiseBase {
    std::shared_ptr<TaskLife> life = std::make_shared<TaskLife>();
    std::coroutine_handle<> continuation;
    bool detached = false;
    bool done = false;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            TaskPromiseBase& p = h.promise();
            p.done = true;
            if (p.continuation)
                return p.continuation;
            if (p.detached) {
                p.life->alive = false;
                h.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    void return_void() {}
};

template <class T = void>
class [[nodiscard]] Task {
  public:
    struct promise_type : TaskPromise<T> {
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool is_ready() const { return handle_ && handle_.promise().done; }

    // Runs the coroutine up to its first suspension, if it has not started yet.
    void start() {
        if (handle_ && !handle_.promise().life->started) {
            handle_.promise().life->started = true;
            handle_.resume();
        }
    }
    std::shared_ptr<TaskLife> life() const { return handle_ ? handle_.promise().life : nullptr; }
    Handle handle() const { return handle_; }

    // The result of a finished task (T != void).
    template <class U = T>
    requires(!std::is_void_v<U>) U& result() { return *handle_.promise().value; }

    // Lets the task run to completion on its own; its frame frees itself at the end.
    void detach() {
        if (!handle_)
            return;
        if (handle_.promise().done) {
            cancel();
            return;
        }
        handle_.promise().detached = true;
        handle_ = {};
    }

    // Awaiting a task from another task: starts it if needed and resumes the awaiter at its end.
    bool await_ready() const { return !handle_ || handle_.promise().done; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) {
        handle_.promise().continuation = awaiting;
        if (!handle_.promise().life->started) {
            handle_.promise().life->started = true;
            return handle_;
        }
        return std::noop_coroutine();
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>)
            return std::move(*handle_.promise().value);
    }

  private:
    void cancel() {
        if (!handle_)
            return;
        handle_.promise().life->alive = false;
        handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// The life token of the coroutine that is awaiting, for awaiters that resume it later.
template <class P>
std::shared_ptr<TaskLife> life_of(std::coroutine_handle<P> h) {
    return static_cast<TaskPromiseBase&>(h.promise()).life;
}

}  // namespace kui
