#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/service_thread.hpp"

namespace kelvanor::application::testing {

// Counters the test features report into.
struct FeatureProbe {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::vector<Uuid> jobs;  // submitted by the `job` operation, on the service thread
};

// A feature `probe` for end-to-end tests:
//   echo (published_read): answers its arguments
//   wait (background_job): sleeps arguments.delay_ms, then answers {"slept": true}
//   job (background_job): submits a command job and answers {"job": id, "padding": ...}
//     with arguments.padding bytes of padding
//   delete (background_job, requires confirmation): answers {"deleted": true}
std::shared_ptr<FeatureHandler> make_probe_feature(std::shared_ptr<FeatureProbe> probe,
                                                   std::shared_ptr<CommandJobRegistry> jobs);

// Further features a test registers, made once the service's tracker exists.
using FeatureFactory = std::function<std::vector<std::shared_ptr<FeatureHandler>>(
    const std::shared_ptr<Responsiveness>& tracker)>;

// What a test adds once the service's context exists and before it starts:
// features that hold the service, the commit runner.
using ServiceSetup =
    std::function<void(const std::shared_ptr<ApplicationServiceContext>&, OperationRegistry&)>;

// A running application service on a private endpoint folder.
class TestService {
  public:
    explicit TestService(bool rate_limits = true, FeatureFactory extra_features = {},
                         ServiceSetup setup = {});
    ~TestService();

    // One blocking call over the endpoint.
    Outcome call(const std::string& method, Json arguments, Uuid client = default_client());
    // A raw connection to the endpoint (blocking descriptor).
    int connect_raw();

    static Uuid default_client();

    std::string endpoint;
    std::shared_ptr<FeatureProbe> probe = std::make_shared<FeatureProbe>();
    std::shared_ptr<Responsiveness> tracker;
    std::shared_ptr<OperationRegistry> registry;
    std::shared_ptr<Publication> publication;
    std::shared_ptr<CommandJobRegistry> jobs;
    std::shared_ptr<ApplicationServiceContext> context;

  private:
    std::filesystem::path runtime_;
    std::unique_ptr<ApplicationServiceThread> thread_;
};

// A blocking write of one frame around the body.
void send_frame(int fd, const std::string& body);
// Reads everything until the peer closes.
std::string read_until_closed(int fd);

}  // namespace kelvanor::application::testing
