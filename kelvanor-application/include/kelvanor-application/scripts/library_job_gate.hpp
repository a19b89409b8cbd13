#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvanor::application {

// The script library's single permit: its jobs hold it for their whole run, so they run one at a
// time in the order they took it. Closed while the library shuts down; a closed gate gives no
// permit, to a job that arrives later or to one still waiting.
class LibraryJobGate {
  public:
    // Releases the permit when dropped.
    class Permit {
      public:
        explicit Permit(std::shared_ptr<LibraryJobGate> gate) : gate_(std::move(gate)) {}
        Permit(Permit&&) = default;
        Permit& operator=(Permit&&) = default;
        ~Permit();

      private:
        std::shared_ptr<LibraryJobGate> gate_;
    };

    // Waits while another job holds the permit; none once the gate is closed.
    static std::optional<Permit> acquire(const std::shared_ptr<LibraryJobGate>& gate);
    void close();

  private:
    void release();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool closed_ = false;
};

}  // namespace kelvanor::application
