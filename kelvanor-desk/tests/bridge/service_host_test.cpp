#include "kelvanor-desk/bridge/service_host.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <asio/post.hpp>

#include "kelvanor-desk/main/program_logging.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

std::string text_of_logs_in(const std::filesystem::path& folder) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        text += content.str();
    }
    return text;
}

std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Every thread started from here on asks for a large stack, and the address space holds
// `threads` more of them only.
bool leave_room_for_threads(std::size_t threads) {
    constexpr std::size_t stack = std::size_t{1} << 30;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0 ||
        ::pthread_attr_setstacksize(&attributes, stack) != 0 ||
        ::pthread_setattr_default_np(&attributes) != 0)
        return false;
    ::pthread_attr_destroy(&attributes);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = address_space_in_use() + threads * stack + stack / 2;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// In a child process of its own (it limits the process and takes over its log): starts the host
// where its threads cannot all start, and answers 0 when the service thread ended with its
// failure logged, no service task ran, and the process went on to tear the host down.
std::shared_ptr<application::ApplicationServiceContext> empty_service_context() {
    return application::ApplicationServiceContext::create(
        application::Responsiveness::create(), std::make_shared<application::OperationRegistry>(),
        application::Publication::create(), std::make_shared<application::CommandJobRegistry>());
}

// The service thread starts (one thread has room), the threads it starts in turn cannot.
int run_host_short_of_threads(const std::filesystem::path& folder) {
    if (!start_program_logging(std::chrono::system_clock::now(), {folder}))
        return 2;
    auto host = ApplicationServiceHost::create();
    auto context = empty_service_context();
    auto served = std::make_shared<std::atomic<bool>>(false);
    asio::post(host->executor(), [served] { *served = true; });
    auto capture = std::make_shared<CaptureExecutorSlot>();
    if (!leave_room_for_threads(1))
        return 3;
    ServiceHostLinks links;
    links.capture = capture;
    if (!host->run(
            context, std::nullopt, [](std::function<void()>) {}, std::move(links)))
        return 6;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (text_of_logs_in(folder).find("Unhandled panic: application service runtime: ") ==
           std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return 4;
        std::this_thread::sleep_for(10ms);
    }
    if (*served || capture->get())
        return 5;
    host.reset();
    return 0;
}

TEST(ServiceHost, WorkersThatCannotStartEndTheServiceThreadAndTheProgramRunsOn) {
    testing::TemporaryFolder folder;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(run_host_short_of_threads(folder.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string log = text_of_logs_in(folder.path());
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("Capture executor unavailable: "), std::string::npos) << log;
    EXPECT_NE(log.find("Unhandled panic: application service runtime: "), std::string::npos) << log;
}

// Without room for the service thread itself the host says so, for the program to stop on.
int run_host_without_a_thread() {
    auto host = ApplicationServiceHost::create();
    if (!leave_room_for_threads(0))
        return 3;
    auto started = host->run(empty_service_context(), std::nullopt, [](std::function<void()>) {});
    if (started || !started.error().starts_with("start application service: "))
        return 4;
    return 0;
}

TEST(ServiceHost, AServiceThreadThatCannotStartIsReported) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(run_host_without_a_thread());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServiceHost, BindsAgainAfterADoublingBackOffCappedAtFiveSeconds) {
    const std::vector<std::pair<std::uint32_t, std::int64_t>> cases = {
        {0, 100},  {1, 200},  {2, 400},  {3, 800},          {4, 1600},
        {5, 3200}, {6, 5000}, {7, 5000}, {UINT32_MAX, 5000}};
    for (const auto& [failures, delay_ms] : cases) {
        EXPECT_EQ(rebind_delay(failures).count(), delay_ms) << failures;
    }
}

}  // namespace
}  // namespace kelvanor::desk
