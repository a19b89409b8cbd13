/*
 * Runs an application service on its own thread, with an endpoint in a temporary folder, so tests
 * can reach it over a local socket. The constructor builds the shared objects, registers features,
 * applies the caller's setup and starts the thread last. A call then opens its own connection,
 * while the raw helpers work on plain descriptors and frames. The probe feature reports what its
 * operations did through a FeatureProbe shared with the test.
 */
#include "support/test_service.hpp"

#include <unistd.h>

#include <asio/io_context.hpp>
#include <cstdlib>

#include "kelvanor-application/command_jobs/commands_feature.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-application/state/state_feature.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::application::testing {
namespace {

// Offers one operation for each path a test needs: echo is a published read answered by read, and
// the others are background jobs that run_background tells apart by name.
class ProbeFeature : public FeatureHandler {
  public:
    ProbeFeature(std::shared_ptr<FeatureProbe> probe, std::shared_ptr<CommandJobRegistry> jobs)
        : probe_(std::move(probe)), jobs_(std::move(jobs)) {}

    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "probe";
        feature.description = "Test probe";
        const SchemaType any = kinds::AnyValue::schema_type();
        feature.operations.push_back(
            register_operation("echo", "Echo.", ExecutionClass::published_read, any, any));
        feature.operations.push_back(
            register_operation("wait", "Wait.", ExecutionClass::background_job, any, any));
        feature.operations.push_back(
            register_operation("job", "Job.", ExecutionClass::background_job, any, any));
        auto remove =
            register_operation("delete", "Delete.", ExecutionClass::background_job, any, any);
        // Pairs with confirmation_prompt below, which supplies the question for this operation.
        remove.requires_confirmation = true;
        feature.operations.push_back(std::move(remove));
        return feature;
    }

    Outcome read(const Json&, Json arguments) const override { return arguments; }

    std::expected<std::string, ApplicationError> confirmation_prompt(std::string_view,
                                                                     const Json&) const override {
        return std::string("Delete it?");
    }

    Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                 SnapshotRef) const override {
        // Local copies live in the coroutine's frame, so the probe and the registry stay alive
        // across the wait even if the feature is destroyed.
        auto probe = probe_;
        auto jobs = jobs_;
        if (operation == "delete") {
            co_return Json{{"deleted", true}};
        }
        if (operation == "job") {
            auto gate = std::make_shared<CommitGate>(gate_open);
            auto job = submit_command_job(*jobs, client, "probe", "job", std::nullopt, gate);
            if (!job) {
                co_return std::unexpected(job.error());
            }
            // The id is recorded for the test as well as returned. The job is only submitted here,
            // not completed.
            probe->jobs.push_back((*job)->id);
            // The padding lets a test choose the size of the answer: a padding of 1000 adds a
            // string of 1000 x's.
            co_return Json{
                {"job", (*job)->id.to_string()},
                {"padding", std::string(arguments.value("padding", std::size_t{0}), 'x')}};
        }
        // started rises before the sleep and finished only after a full one, so a cancelled wait
        // leaves started one ahead.
        probe->started++;
        const auto delay = std::chrono::milliseconds(arguments.value("delay_ms", 0));
        if (!co_await sleep_for(delay)) {
            co_return std::unexpected(ApplicationError::make(ErrorCode::cancelled, "stopped"));
        }
        probe->finished++;
        co_return Json{{"slept", true}};
    }

  private:
    std::shared_ptr<FeatureProbe> probe_;
    std::shared_ptr<CommandJobRegistry> jobs_;
};

}  // namespace

std::shared_ptr<FeatureHandler> make_probe_feature(std::shared_ptr<FeatureProbe> probe,
                                                   std::shared_ptr<CommandJobRegistry> jobs) {
    return std::make_shared<ProbeFeature>(std::move(probe), std::move(jobs));
}

Uuid TestService::default_client() {
    return *parse_uuid("11111111-2222-4333-8444-555555555555");
}

TestService::TestService(bool rate_limits, FeatureFactory extra_features, ServiceSetup setup) {
    runtime_ = testing::make_temporary_folder("kelvanor-service-test-");
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // The name comes from this service's own folder, so two services do not share an endpoint. The
    // environment variable is process-wide and holds the latest folder, but calls use the stored
    // endpoint.
    endpoint = *ipc_endpoint_name(runtime_);
    tracker = Responsiveness::create();
    tracker->set_assistant_access(true);
    publication = Publication::create();
    jobs = std::make_shared<CommandJobRegistry>();
    registry = std::make_shared<OperationRegistry>();
    (void)registry->register_feature(make_probe_feature(probe, jobs));
    (void)registry->register_feature(std::make_shared<CommandsFeature>(jobs, tracker));
    (void)registry->register_feature(std::make_shared<StateFeature>(publication, tracker));
    if (extra_features) {
        for (auto& feature : extra_features(tracker)) {
            (void)registry->register_feature(std::move(feature));
        }
    }
    context = ApplicationServiceContext::create(tracker, registry, publication, jobs);
    context->rate_limiter.set_enabled(rate_limits);
    // Setup runs before the service thread exists, so it can change the context and the registry
    // without competing with it.
    if (setup) {
        setup(context, *registry);
    }
    thread_ = std::move(*ApplicationServiceThread::start(context, endpoint));
}

TestService::~TestService() {
    // The service goes first, so that its folder is not removed while it still runs.
    thread_.reset();
    std::filesystem::remove_all(runtime_);
}

Outcome TestService::call(const std::string& method, Json arguments, Uuid client) {
    // A private context for each call lets it block here until the answer arrives. A failed
    // connection comes back as an error outcome.
    asio::io_context io;
    auto stream = ipc_connect(io.get_executor(), endpoint);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    return run_task(io, ipc_call(std::move(*stream), client, method, std::move(arguments)));
}

// No copy of the descriptor is kept, so closing it is up to the caller.
int TestService::connect_raw() {
    return *platform::connect_local_socket(endpoint, std::chrono::seconds(2));
}

void send_frame(int fd, const std::string& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    // The length goes first, lowest byte first: a body of 300 bytes (0x012C) gets the header 2C 01
    // 00 00.
    const char header[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                            static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
    (void)::write(fd, header, 4);
    (void)::write(fd, body.data(), body.size());
}

std::string read_until_closed(int fd) {
    std::string all;
    char buffer[65536];
    ssize_t got;
    // Blocks until the other side closes. A read error ends the loop as well, and what had arrived
    // by then is returned.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
}

}  // namespace kelvanor::application::testing
