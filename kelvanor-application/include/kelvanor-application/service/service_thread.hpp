#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <memory>
#include <string>
#include <thread>

#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::application {

// The thread `kelvanor-application-service`: it runs the publication task and
// the IPC host on one event loop. Stopping it ends both and joins the thread.
class ApplicationServiceThread {
  public:
    static std::expected<std::unique_ptr<ApplicationServiceThread>, ApplicationError> start(
        std::shared_ptr<ApplicationServiceContext> service, std::string_view endpoint_name);
    ~ApplicationServiceThread();

    asio::io_context& io() { return io_; }

  private:
    ApplicationServiceThread() = default;
    asio::io_context io_{1};
    platform::OwnerOnlyListener listener_;
    std::shared_ptr<ApplicationServiceContext> service_;
    std::thread thread_;
};

}  // namespace kelvanor::application
