#pragma once
// The source of "now" for timers and animations. Tests use a clock that moves only when told to.

#include <chrono>

namespace kui {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
  public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

class TestClock final : public Clock {
  public:
    Instant now() const override { return now_; }
    void advance(Duration by) { now_ += by; }

  private:
    Instant now_{std::chrono::hours(1)};
};

}  // namespace kui
