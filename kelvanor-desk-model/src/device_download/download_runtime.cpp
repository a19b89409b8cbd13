#include "kelvanor-desk-model/device_download/download_runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "kelvanor-desk-model/device_download/download_worker.hpp"
#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::desk {
namespace {

// While a worker has transfers it asks them this often whether they must stop.
constexpr int step_interval_ms = 50;
// An idle worker wakes this often on its own; work handed to it wakes it at once.
constexpr int idle_wait_ms = 1000;

using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

}  // namespace

// One thread of the runtime with its multi handle: it runs the work queued for it, then moves
// its transfers on, then waits for their sockets, a timer, a wake-up or the step interval.
class DownloadRuntime::Worker final : public DownloadWorker {
  public:
    Worker(Shared& shared, Multi multi) : shared_(shared), multi_(std::move(multi)) {}

    // Under the runtime's lock.
    void queue(std::function<void(DownloadWorker&)> work);
    void wake() { curl_multi_wakeup(multi_.get()); }
    // Queued work and transfers, for the runtime to pick the less busy worker.
    std::size_t load() const { return load_.load(); }
    // On its own thread, until the runtime stops and nothing of this worker is left.
    void run();
    void add(DownloadTransfer transfer) override;

  private:
    bool finished();
    void run_queued();
    void step_transfers();
    void end(std::size_t index, CURLcode result);

    Shared& shared_;
    Multi multi_;
    std::deque<std::function<void(DownloadWorker&)>> queued_;  // under the runtime's lock
    std::atomic<std::size_t> load_{0};
    std::vector<DownloadTransfer> transfers_;  // this worker's thread only
};

struct DownloadRuntime::Shared {
    // Guards everything below and every worker's queue.
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;  // work not ended yet, and transfers under way
    bool stopping = false;
    std::vector<std::unique_ptr<Worker>> workers;

    void ended() {
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    }
};

void DownloadRuntime::Worker::queue(std::function<void(DownloadWorker&)> work) {
    queued_.push_back(std::move(work));
    ++load_;
    wake();
}

void DownloadRuntime::Worker::run() {
    platform::set_current_thread_name("kelvanor-dl");
    while (!finished()) {
        run_queued();
        step_transfers();
        const int wait_ms = transfers_.empty() ? idle_wait_ms : step_interval_ms;
        curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
    }
}

void DownloadRuntime::Worker::add(DownloadTransfer transfer) {
    {
        std::lock_guard lock(shared_.mutex);
        ++shared_.running;
    }
    ++load_;
    transfers_.push_back(std::move(transfer));
    if (curl_multi_add_handle(multi_.get(), transfers_.back().easy) != CURLM_OK)
        end(transfers_.size() - 1, CURLE_FAILED_INIT);
}

bool DownloadRuntime::Worker::finished() {
    std::lock_guard lock(shared_.mutex);
    return shared_.stopping && queued_.empty() && transfers_.empty();
}

void DownloadRuntime::Worker::run_queued() {
    std::deque<std::function<void(DownloadWorker&)>> taken;
    {
        std::lock_guard lock(shared_.mutex);
        taken.swap(queued_);
    }
    for (auto& work : taken) {
        work(*this);
        work = nullptr;  // what the work held goes before it counts as ended
        --load_;
        shared_.ended();
    }
}

void DownloadRuntime::Worker::step_transfers() {
    if (transfers_.empty())
        return;
    // A transfer that must stop goes before libcurl moves it on: a cancel takes no more of the
    // body. From the back, so that what a `done` adds is not asked again this round.
    for (std::size_t i = transfers_.size(); i-- > 0;)
        if (transfers_[i].should_stop())
            end(i, CURLE_ABORTED_BY_CALLBACK);
    int still_running = 0;
    curl_multi_perform(multi_.get(), &still_running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message goes with its handle: read it before the transfer ends.
        CURL* const easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = std::ranges::find(transfers_, easy, &DownloadTransfer::easy);
        if (found != transfers_.end())
            end(static_cast<std::size_t>(found - transfers_.begin()), result);
    }
}

void DownloadRuntime::Worker::end(std::size_t index, CURLcode result) {
    DownloadTransfer ended = std::move(transfers_[index]);
    transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
    curl_multi_remove_handle(multi_.get(), ended.easy);
    ended.done(result);
    ended = {};  // what the transfer held goes before it counts as ended
    --load_;
    shared_.ended();
}

std::expected<std::unique_ptr<DownloadRuntime>, std::string> DownloadRuntime::start() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto shared = std::make_shared<Shared>();
    for (std::size_t i = 0; i < worker_count; ++i) {
        Multi multi(curl_multi_init(), curl_multi_cleanup);
        if (!multi)
            return std::unexpected(std::string("The download workers could not be made."));
        shared->workers.push_back(std::make_unique<Worker>(*shared, std::move(multi)));
    }
    std::unique_ptr<DownloadRuntime> runtime(new DownloadRuntime(shared));
    try {
        // Each thread holds the shared state, so that a worker left busy at shutdown keeps it.
        for (const auto& worker : shared->workers)
            runtime->threads_.emplace_back([shared, &worker = *worker] { worker.run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));  // the started workers are stopped
    }
    return runtime;
}

DownloadRuntime::~DownloadRuntime() {
    const bool ended = shutdown(std::chrono::milliseconds(0));
    for (std::thread& thread : threads_) {
        // A worker still busy ends on its own; so does the one that drops the runtime itself.
        if (ended && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else
            thread.detach();
    }
}

void DownloadRuntime::spawn(std::function<void(DownloadWorker&)> work) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping)
        return;
    ++shared_->running;
    const auto less_busy = std::ranges::min_element(
        shared_->workers, {}, [](const std::unique_ptr<Worker>& worker) { return worker->load(); });
    (*less_busy)->queue(std::move(work));
}

bool DownloadRuntime::shutdown(std::chrono::milliseconds deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    for (const auto& worker : shared_->workers)
        worker->wake();
    return shared_->changed.wait_for(lock, deadline, [&] { return shared_->running == 0; });
}

}  // namespace kelvanor::desk
