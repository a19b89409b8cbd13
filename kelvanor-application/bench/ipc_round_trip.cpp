// Round trips over the local endpoint: one small feature.execute on a fresh
// asynchronous and on a fresh blocking connection (as kelvanor_mcp calls),
// eight concurrent clients on fresh connections, and a capabilities listing
// of a 4 MiB document.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/service_thread.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace {

using namespace kelvanor::application;

// Times requests to one application service that runs on its own thread behind a local endpoint in
// a temporary directory. The service offers a feature that returns its arguments unchanged, plus
// padded copies of it that exist to make the capabilities document large. The shared service is
// built on first use, before the caller's timing loop starts, and lives until the process exits.
// The small calls are timed one by one for percentiles or run from several threads for throughput,
// the listing is read as raw frames, and the last benchmark encodes the document with no service
// at all.
class EchoFeature : public FeatureHandler {
  public:
    explicit EchoFeature(std::string id, std::size_t description_bytes = 10)
        : id_(std::move(id)), description_bytes_(description_bytes) {}
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = id_;
        // The filler sets the document's size: 40 features of 104,858 characters give 4,194,320
        // bytes, just over 4 MiB (4,194,304), before any other field is counted.
        feature.description = std::string(description_bytes_, 'd');
        feature.operations.push_back(register_typed_operation<kinds::AnyValue>(
            "echo", "Echo.", ExecutionClass::published_read));
        return feature;
    }
    // Hands the arguments straight back, so a measured call is almost entirely transport, dispatch
    // and encoding.
    Outcome read(const Json&, Json arguments) const override { return arguments; }

  private:
    std::string id_;
    std::size_t description_bytes_;
};

// One running service with rate limits off, shared by all benchmarks.
struct BenchService {
    BenchService() {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kelvanor-bench-XXXXXX";
        runtime = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Derived from the new directory, so each benchmark process gets an endpoint of its own.
        endpoint = *ipc_endpoint_name(runtime);
        auto tracker = Responsiveness::create();
        tracker->set_assistant_access(true);
        auto registry = std::make_shared<OperationRegistry>();
        (void)registry->register_feature(std::make_shared<EchoFeature>("echo"));
        // Forty features of about 100 KiB each: a capabilities document of ~4 MiB.
        for (int i = 0; i < 40; ++i) {
            (void)registry->register_feature(
                std::make_shared<EchoFeature>("large_" + std::to_string(i), 104'858));
        }
        auto context = ApplicationServiceContext::create(tracker, registry, Publication::create(),
                                                         std::make_shared<CommandJobRegistry>());
        // Switched off before the service thread starts, so no request is ever counted against a
        // limit. The benchmarks call in a tight loop, and refusals would end them early.
        context->rate_limiter.set_enabled(false);
        thread = std::move(*ApplicationServiceThread::start(context, endpoint));
        document_bytes = registry->capabilities_json()->size();
    }
    // The service must stop before its runtime directory is deleted from under it.
    ~BenchService() {
        thread.reset();
        std::filesystem::remove_all(runtime);
    }

    Outcome call(asio::io_context&, const Uuid& client, const char* method, Json arguments) {
        return ipc_connect_and_call(endpoint, client, method, std::move(arguments));
    }

    Outcome async_call(asio::io_context& io, const Uuid& client, const char* method,
                       Json arguments) {
        auto stream = ipc_connect(io.get_executor(), endpoint);
        if (!stream) {
            return std::unexpected(stream.error());
        }
        std::optional<Outcome> result;
        asio::co_spawn(
            io,
            [&]() -> Task<void> {
                result.emplace(co_await ipc_call(std::move(*stream), client, method, arguments));
            },
            asio::detached);
        io.restart();
        io.run();
        return std::move(*result);
    }

    std::filesystem::path runtime;
    std::string endpoint;
    std::unique_ptr<ApplicationServiceThread> thread;
    // Size of the encoded capabilities document alone; the listing benchmark uses it as the least
    // a full answer can hold.
    std::size_t document_bytes = 0;
};

// Initialization of a local static runs once even when several threads arrive together, so the
// eight threads of BM_ConcurrentClients get the same instance and the others wait until it is
// ready.
BenchService& service() {
    static BenchService instance;
    return instance;
}

// Shared by several threads, which only read it; each call takes its own copy of the arguments.
const Json small_execute =
    Json{{"feature", "echo"}, {"operation", "echo"}, {"arguments", {{"x", 1}}}};

// Sorts the caller's samples in place. With 200 samples p50 is element 100 and p99 element 198;
// with one sample both are element 0. An empty vector has no element to read, so it adds no
// counters.
void add_percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_FeatureExecuteRoundTrip(benchmark::State& state) {
    auto& bench = service();
    asio::io_context io;
    const Uuid client = Uuid::random_v4();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = bench.call(io, client, "feature.execute", small_execute);
        // The sample is taken before the outcome is checked, which keeps the check out of the
        // figure.
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!outcome) {
            state.SkipWithError(outcome.error().message.c_str());
            break;
        }
    }
    add_percentiles(state, micros);
}
// The service works on another thread, so the CPU time of the calling thread would leave out most
// of the round trip; wall time covers it.
BENCHMARK(BM_FeatureExecuteRoundTrip)->UseRealTime();

// The same call as kelvanor_mcp makes it: a blocking connection of its own,
// opened, checked and closed around each call, the request encoded before.
void BM_FeatureExecuteOnABlockingConnection(benchmark::State& state) {
    auto& bench = service();
    const Uuid client = Uuid::random_v4();
    std::vector<double> micros;
    for (auto _ : state) {
        auto request = encode_ipc_request(client, "feature.execute", small_execute);
        const auto start = std::chrono::steady_clock::now();
        auto fd = kelvanor::platform::connect_local_socket(bench.endpoint, std::chrono::seconds(2));
        if (!fd) {
            state.SkipWithError("connect failed");
            break;
        }
        // The descriptor is closed before the reply is checked, so a failed call does not leave it
        // open. The close is part of the measured time.
        auto reply = ipc_call_on_connection(*fd, *request);
        ::close(*fd);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!reply) {
            state.SkipWithError(reply.error().message.c_str());
            break;
        }
    }
    add_percentiles(state, micros);
}
BENCHMARK(BM_FeatureExecuteOnABlockingConnection)->UseRealTime();

// Each of the eight threads runs this whole body, so each has its own client id and opens its own
// connections to the one service.
void BM_ConcurrentClients(benchmark::State& state) {
    auto& bench = service();
    asio::io_context io;
    const Uuid client = Uuid::random_v4();
    for (auto _ : state) {
        auto outcome = bench.call(io, client, "feature.execute", small_execute);
        if (!outcome) {
            state.SkipWithError(outcome.error().message.c_str());
            break;
        }
    }
    // Each thread reports its own iterations and the library adds them up, so the items per second
    // are the total of all clients.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConcurrentClients)->Threads(8)->UseRealTime();

// The service's side of a listing: from the request to the last byte of the
// 4 MiB answer, read raw (the client's own decoding is not counted).
void BM_CapabilitiesList4MiB(benchmark::State& state) {
    auto& bench = service();
    const Uuid client = Uuid::random_v4();
    // The request is encoded once, outside the loop, and the same bytes are sent in every
    // iteration.
    const std::string body = kelvanor::telemetry::json::write_json(
        to_json(new_ipc_request(client, "capabilities.list", nullptr)));
    const auto length = static_cast<std::uint32_t>(body.size());
    // A frame is a four-byte length, least significant byte first, then the body. A body of 300
    // bytes (0x012C) starts with 2C 01 00 00 and makes a frame of 304 bytes.
    const std::string frame =
        std::string{static_cast<char>(length), static_cast<char>(length >> 8),
                    static_cast<char>(length >> 16), static_cast<char>(length >> 24)} +
        body;
    // Each read overwrites the buffer from its start. Only the length prefix is looked at; the
    // body is counted and dropped.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd =
            *kelvanor::platform::connect_local_socket(bench.endpoint, std::chrono::seconds(2));
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            state.SkipWithError("write failed");
            break;
        }
        // The answer is one frame: its length, then its body. The service keeps the connection
        // open for a next request, so the end of the frame, not of the stream, ends the read.
        std::size_t received = 0;
        // Until the prefix has been read, only its own four bytes are known to be coming.
        std::size_t expected = 4;
        ssize_t got;
        // Stops at the end of the frame, and also when read() returns 0 at the end of the stream
        // or -1 on an error; the size check after the loop tells these apart.
        while (received < expected && (got = ::read(fd, buffer.data(), buffer.size())) > 0) {
            if (received == 0 && got >= 4) {
                const auto* head = reinterpret_cast<const unsigned char*>(buffer.data());
                // The bytes are widened before shifting, since a top byte of 128 or more shifted
                // by 24 would not fit an int. A prefix of 00 00 40 00 means 4,194,304 bytes of
                // body, so 4,194,308 are expected in all.
                expected = 4 + (std::size_t{head[0]} | std::size_t{head[1]} << 8 |
                                std::size_t{head[2]} << 16 | std::size_t{head[3]} << 24);
            }
            received += static_cast<std::size_t>(got);
        }
        ::close(fd);
        // A full answer carries the document plus its framing, so anything smaller is an error
        // reply or a stream that ended early.
        if (received < bench.document_bytes) {
            state.SkipWithError("short answer");
            break;
        }
    }
    state.counters["document_bytes"] = static_cast<double>(bench.document_bytes);
}
BENCHMARK(BM_CapabilitiesList4MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The one-time encoding of a ~4 MiB capabilities document.
void BM_CapabilitiesEncoding4MiB(benchmark::State& state) {
    for (auto _ : state) {
        // A new registry each time, so no iteration can reuse a document encoded earlier.
        // Registering the forty features is therefore part of the time.
        OperationRegistry registry;
        for (int i = 0; i < 40; ++i) {
            (void)registry.register_feature(
                std::make_shared<EchoFeature>("large_" + std::to_string(i), 104'858));
        }
        benchmark::DoNotOptimize(registry.capabilities_json());
    }
}
BENCHMARK(BM_CapabilitiesEncoding4MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
