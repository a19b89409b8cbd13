#pragma once
// Names a cloud test server on the loopback, and the authority to trust for it, to the analysis
// workers started while this lives (a worker reads both once when it starts); afterwards the
// variables are unset again.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kelvanor::desk::testing {

class WorkerLoopbackCloud {
  public:
    WorkerLoopbackCloud(std::string url, const std::filesystem::path& authority) {
        while (url.ends_with('/'))
            url.pop_back();
        ::setenv(origin_variable, url.c_str(), 1);
        ::setenv(authority_variable, authority.c_str(), 1);
    }
    ~WorkerLoopbackCloud() {
        ::unsetenv(origin_variable);
        ::unsetenv(authority_variable);
    }
    WorkerLoopbackCloud(const WorkerLoopbackCloud&) = delete;
    WorkerLoopbackCloud& operator=(const WorkerLoopbackCloud&) = delete;

  private:
    static constexpr const char* origin_variable = "KELVANOR_CLOUD_LOOPBACK_ORIGIN";
    static constexpr const char* authority_variable = "KELVANOR_CLOUD_LOOPBACK_CA_FILE";
};

}  // namespace kelvanor::desk::testing
