#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvanor::mcp {

// A cancellation signal in a tree: firing a signal fires every signal below
// it; firing it again does nothing. Callbacks run once, on the firing thread,
// outside the signal's lock; one registered after the signal fired runs at once.
// Dropping a registration waits for a callback that is running, so what the
// callback touches may be freed right after (never drop it inside the callback).
class CancelSignal : public std::enable_shared_from_this<CancelSignal> {
  public:
    static std::shared_ptr<CancelSignal> make();
    // A new signal below this one; it is fired at once when this one already is.
    std::shared_ptr<CancelSignal> child();

    void fire();
    bool fired() const;

    // Unregisters its callback when dropped.
    class Registration {
      public:
        Registration() = default;
        Registration(std::weak_ptr<CancelSignal> signal, std::uint64_t key)
            : signal_(std::move(signal)), key_(key) {}
        Registration(Registration&& other) noexcept { *this = std::move(other); }
        Registration& operator=(Registration&& other) noexcept;
        ~Registration() { reset(); }
        void reset();

      private:
        std::weak_ptr<CancelSignal> signal_;
        std::uint64_t key_ = 0;
    };
    [[nodiscard]] Registration on_fire(std::function<void()> callback);

  private:
    CancelSignal() = default;
    mutable std::mutex mutex_;
    mutable std::condition_variable fired_cv_;
    bool fired_ = false;
    bool callbacks_done_ = false;
    std::uint64_t next_key_ = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks_;
    std::vector<std::weak_ptr<CancelSignal>> children_;
};

}  // namespace kelvanor::mcp
