#pragma once

// While it lives, files of this process, and of the programs it starts meanwhile (which keep the
// limit for their whole life), may grow no further than `bytes`: a write past that fails with
// EFBIG, as on a full disk, and the signal such a write raises is ignored.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace kelvanor::telemetry::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{.rlim_cur = bytes, .rlim_max = before_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace kelvanor::telemetry::testing
