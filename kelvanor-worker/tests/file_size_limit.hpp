#pragma once

// While it lives, a worker started now may grow no file past `bytes`: a write beyond fails as on
// a full disk. The worker inherits the limit, and the ignored signal such a write raises, from
// this process, which keeps them only while the worker starts.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace kelvanor::worker::testing {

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

}  // namespace kelvanor::worker::testing
