#pragma once
// A subscription lasts as long as this handle: dropping it ends the subscription.

#include <functional>
#include <utility>

namespace kui {

class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& o) noexcept : end_(std::exchange(o.end_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            end_ = std::exchange(o.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Keeps the subscription for the life of the app.
    void detach() { end_ = nullptr; }
    void reset() {
        if (end_)
            std::exchange(end_, nullptr)();
    }

  private:
    std::function<void()> end_;
};

}  // namespace kui
