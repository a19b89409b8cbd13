#pragma once
// Names a cloud test server on the loopback, and the authority to trust for it, to the test
// build of the analysis worker started while this lives (it reads both once when it starts; the
// shipped worker reads neither); afterwards the variables are unset again.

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
    static constexpr const char* origin_variable = "KELVANOR_TEST_CLOUD_ORIGIN";
    static constexpr const char* authority_variable = "KELVANOR_TEST_CLOUD_CA_FILE";
};

}  // namespace kelvanor::desk::testing
