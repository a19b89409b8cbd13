/*
 * Starts, paces, talks to and ends the analysis worker process. spawn_analysis_worker contains the
 * child on a few processors and wraps its pipes in streams; terminate_worker kills and reaps it.
 * Each request goes through worker_round_trip, which first waits at the assistant gate, then
 * checks for cancellation and for a worker that has ended, and only then writes. The WorkerProcess
 * carries the state that outlives a request: its last activity and served count decide whether it
 * can be reused, and its deferred total grows with time spent at the gate.
 */
#include "kelvanor-application/analysis/worker_process.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace kelvanor::application {
namespace {

// How long a job held at the gate sleeps between looks, and so about how late it notices a
// cancellation or a lifted block.
constexpr std::chrono::milliseconds gate_step{25};
// Rates are in parts of 10,000 of the whole machine, so 5,000 is half of all processors taken
// together.
constexpr std::uint32_t whole_machine_rate = 10'000;

// The processors this program may run on: its affinity, else every online one, else the first.
std::vector<int> usable_processors() {
    std::vector<int> cpus;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed))
                cpus.push_back(cpu);
        }
    }
    if (cpus.empty()) {
        const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
        // The processor count can come back as -1 on failure; the floor of 1 keeps the list from
        // ever being empty, which the callers' indexing relies on.
        for (long cpu = 0; cpu < std::max(count, 1L); ++cpu)
            cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

// The worker's share taken from the processors this program may use, lowest first (the
// program's own affinity may leave out processor 0).
std::vector<int> worker_processors() {
    const std::vector<int> usable = usable_processors();
    std::vector<int> chosen;
    // worker_cpu_set gives positions, not processor numbers. With processors 2, 3, 5 and 7 usable
    // it returns 0 and 1, which select 2 and 3. Positions stay within the list because the set is
    // never larger than the count passed in.
    for (const int index : worker_cpu_set(static_cast<std::uint32_t>(usable.size())))
        chosen.push_back(usable[static_cast<std::size_t>(index)]);
    return chosen;
}

}  // namespace

std::expected<bool, platform::OsError> WorkerProcess::may_have_exited(
    std::chrono::steady_clock::time_point now) const {
    // Long idleness alone answers yes, without asking the system, so a worker that is about to end
    // itself is not written to.
    if (now - last_activity >= worker_idle_limit) {
        return true;
    }
    return child.has_exited();
}

// Idle time is cut to whole seconds before the comparison, and a worker that has reached its
// request budget is not reused however recently it was active.
bool WorkerProcess::reusable(std::chrono::steady_clock::time_point now) const {
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - last_activity);
    return idle < worker_idle_limit && served_requests < worker_request_budget;
}

// Allows about two processors' worth, at most half the machine, but never less than one processor.
// For 1 processor the rate is 10,000, for 2 it is 5,000, for 4 it is 5,000 and for 8 it is 2,500.
// Zero counts as one processor, and the final floor keeps the rate from dividing down to 0 on huge
// counts.
std::uint32_t worker_cpu_rate_limit(std::uint32_t logical_processors) {
    const std::uint32_t n = std::max<std::uint32_t>(logical_processors, 1);
    const std::uint32_t rate = std::max(std::min(20'000 / n, 5'000u), whole_machine_rate / n);
    return std::max<std::uint32_t>(rate, 1);
}

// Turns the rate into a whole number of processors, rounded up: 8 processors at 2,500 give 20,000
// / 10,000 = 2, and 3 at 5,000 give 1.5, so 2. Rounding up also absorbs what the rate's integer
// division lost: 6 at 3,333 give 1.9998, so 2.
std::vector<int> worker_cpu_set(std::uint32_t logical_processors) {
    const std::uint32_t n = std::max<std::uint32_t>(logical_processors, 1);
    const std::uint64_t rate = worker_cpu_rate_limit(n);
    const std::uint64_t processors =
        std::max<std::uint64_t>((rate * n + whole_machine_rate - 1) / whole_machine_rate, 1);
    std::vector<int> cpus;
    for (std::uint64_t cpu = 0; cpu < processors; ++cpu) {
        cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

std::expected<WorkerProcess, ApplicationError> spawn_analysis_worker(
    asio::any_io_executor executor, const std::filesystem::path& program) {
    platform::ContainmentOptions containment;
    containment.contain = platform::containment_enabled_by_default();
    containment.memory_limit_bytes = worker_memory_limit_bytes;
    containment.cpus = worker_processors();
    auto child =
        platform::spawn_contained_process(program, {program.string(), "--persistent"}, containment);
    // A failure to set up containment is reported apart from a failure to launch, so the caller
    // sees worker_failed here and unavailable below.
    if (!child && child.error().step == platform::SpawnStep::containment) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed, "Worker containment failed: " + child.error().message));
    }
    if (!child) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Cannot launch the bundled analysis worker: " + child.error().message));
    }
    WorkerProcess worker;
    // Both pipe ends are taken out of the child before the child itself is moved into the worker.
    worker.input = std::make_unique<IpcStream>(executor, child->release_stdin());
    worker.output = std::make_unique<IpcStream>(executor, child->release_stdout());
    worker.child = std::move(*child);
    worker.last_activity = std::chrono::steady_clock::now();
    return worker;
}

// Takes the worker by value, so the caller gives it up. Close errors are dropped because the
// process is already gone.
void terminate_worker(WorkerProcess worker) {
    worker.child.kill();
    (void)worker.child.wait();  // killed either way; only the reaping matters
    asio::error_code ignored;
    worker.input->close(ignored);
    worker.output->close(ignored);
}

// Returns the time spent waiting, or an error if the job is cancelled or the assistant loses its
// admission while blocked. Cancellation is looked at first, so it also stops application jobs,
// which otherwise pass at once.
Task<std::expected<std::chrono::nanoseconds, ApplicationError>> wait_for_assistant_gate(
    const JobHandles& job) {
    const auto entered = std::chrono::steady_clock::now();
    std::expected<std::chrono::nanoseconds, ApplicationError> result;
    while (true) {
        if (job.token.cancel_state()) {
            result = std::unexpected(job_cancelled_error());
            break;
        }
        if (job.application_job || !job.tracker->analysis_block_reason()) {
            result = std::chrono::steady_clock::now() - entered;
            break;
        }
        if (!job.tracker->assistant_admitted()) {
            result = std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Assistant access was disabled."));
            break;
        }
        job.token.set_deferred(true);
        co_await sleep_for(gate_step);
    }
    // Every way out of the loop breaks to here, so the token is not left marked as deferred after
    // an error.
    job.token.set_deferred(false);
    co_return result;
}

Task<std::expected<void, ApplicationError>> await_job_turn(const JobHandles& job,
                                                           WorkerProcess& worker) {
    auto waited = co_await wait_for_assistant_gate(job);
    if (!waited) {
        co_return std::unexpected(std::move(waited.error()));
    }
    // The total runs over the worker's whole life; a session takes the difference from its own
    // starting value to get one job's share.
    worker.deferred += *waited;
    co_return std::expected<void, ApplicationError>{};
}

Task<std::expected<AnalysisResult, ApplicationError>> worker_round_trip(const JobHandles& job,
                                                                        WorkerProcess& worker,
                                                                        AnalysisRequest request) {
    if (auto turn = co_await await_job_turn(job, worker); !turn) {
        co_return std::unexpected(std::move(turn.error()));
    }
    // Looked at again after the gate, just before the worker is involved.
    if (job.token.cancel_state()) {
        co_return std::unexpected(job_cancelled_error());
    }
    // The worker ends itself after a while without requests: one idle about
    // that long is treated as gone rather than written to.
    const auto exited = worker.may_have_exited(std::chrono::steady_clock::now());
    if (!exited) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::worker_failed, exited.error().message));
    }
    if (*exited) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::worker_failed, worker_exited_message));
    }
    // Read before the request is moved into the exchange. Input transfers do not use up the
    // worker's request budget; other operations do.
    const bool counted = request.operation != "__input";
    WorkerExchange exchange{.worker_input = worker.input.get(),
                            .worker_output = worker.output.get(),
                            .request = std::move(request),
                            .token = job.token,
                            .exempt_from_access_check = job.application_job,
                            .tracker = job.tracker};
    auto reply = co_await ipc_round_trip(std::move(exchange));
    // Activity and the request count are updated even when the exchange failed, since the request
    // may have reached the worker.
    worker.last_activity = std::chrono::steady_clock::now();
    if (counted) {
        ++worker.served_requests;
    }
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    co_return read_analysis_result(std::move(reply->value));
}

}  // namespace kelvanor::application
