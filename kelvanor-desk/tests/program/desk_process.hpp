#pragma once
// The real kelvanor_desk started as a child process in a private home: its runtime, data, state
// and temporary folders all lie in one test folder, and it draws offscreen.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk::testing {

struct DeskHome {
    std::filesystem::path root;

    std::filesystem::path runtime() const { return root / "run"; }
    std::filesystem::path data() const { return root / "data"; }
    std::filesystem::path state() const { return root / "state"; }
    std::filesystem::path temporary() const { return root / "tmp"; }
    // The installed copy's folder, which every copy reads first.
    std::filesystem::path persistence() const { return data() / "Kelvanor" / "persistence"; }
    // Where a copy that is not the installed one keeps what it writes.
    std::filesystem::path instance_persistence(const std::string& identity) const {
        return data() / "Kelvanor" / "instances" / identity / "persistence";
    }
    std::filesystem::path logs() const { return state() / "Kelvanor" / "logs"; }

    // Makes the folders and points this process's variables at them too, so that the endpoint
    // names it computes are the program's.
    void prepare() const;
    // The text of every run log, oldest first.
    std::string all_logs() const;
};

class DeskProcess {
  public:
    // With `standard_error` named, the child's standard error is that file; with `umask`, the
    // program runs under that file mode mask (this process keeps its own); with `program`, that
    // copy of the program runs in place of the one the build made.
    DeskProcess(const DeskHome& home, std::vector<std::string> arguments,
                const std::filesystem::path& standard_error = {},
                std::optional<mode_t> umask = std::nullopt,
                const std::filesystem::path& program = {});
    ~DeskProcess();  // kills a child that is still running

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // The exit status, or nothing when it did not end in time (a death by signal is 128 + n).
    std::optional<int> wait(std::chrono::milliseconds limit);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Waits until `probe` is true or the limit passes.
bool eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit);

}  // namespace kelvanor::desk::testing
