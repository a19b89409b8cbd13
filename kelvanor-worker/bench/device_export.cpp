// A device export of the largest outing the worker accepts (32 MiB) from a
// device on this machine, against the plain curl program fetching the same
// file from the same server in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-worker/devices/device_export.hpp"
#include "loopback_server.hpp"

namespace {

using kelvanor::application::Json;
using kelvanor::worker::testing::LoopbackServer;
namespace fs = std::filesystem;

constexpr std::size_t outing_bytes = 33'554'432;
const std::string outing_path = "/api/outings/o1/data";

// Built on the first call and kept for the whole run. The fixed seed gives the same bytes in every
// run, so results stay comparable.
const std::string& outing() {
    static const std::string bytes = [] {
        std::mt19937 random(1);
        std::string out(outing_bytes, '\0');
        for (char& c : out) {
            c = static_cast<char>(random());
        }
        return out;
    }();
    return bytes;
}

// Both benchmarks fetch from this one server, started on first use, so they share its origin and
// its cost.
LoopbackServer& device() {
    static LoopbackServer server(
        [](const auto&, auto& connection) {
            // The declared length must equal the size of the body that follows, which is why both
            // come from `outing_bytes`.
            connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(outing_bytes) +
                             "\r\nConnection: close\r\n\r\n");
            connection.write(outing());
        },
        LoopbackServer::Mode::plain, LoopbackServer::Name::machine);
    return server;
}

// The random name is chosen once per process, so two runs at the same time do not write over each
// other's files.
fs::path scratch() {
    static const fs::path folder = [] {
        fs::path path =
            fs::temp_directory_path() /
            ("kelvanor-export-bench-" + kelvanor::application::Uuid::random_v4().to_string());
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

void BM_WorkerDeviceExport(benchmark::State& state) {
    const std::string url = device().origin() + outing_path;
    // The device address is encoded because it travels as one query value inside the link, next to
    // `format`.
    const std::string link =
        "kelvanor://open?url=" + kelvanor::worker::testing::form_encoded(url) + "&format=kln";
    for (auto _ : state) {
        const fs::path destination = scratch() / "outing.kln";
        // The destination is the same in each iteration, but the staging file gets a new random
        // name every time.
        const Json request = {
            {"arguments", {{"link", link}, {"destination", destination.string()}}},
            {"staging_path",
             (scratch() / (".kelvanor-export-" +
                           kelvanor::application::Uuid::random_v4().to_string() + ".partial"))
                 .string()}};
        auto value = kelvanor::worker::devices::export_device_outing(request);
        if (!value) {
            state.SkipWithError(value.error().message.c_str());
            return;
        }
        // Removing the file is kept out of the time, and the next export again starts with no file
        // at the destination.
        state.PauseTiming();
        fs::remove(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outing_bytes));
}
// Wall time is what counts, since waiting on the connection uses little processor time in this
// thread.
BENCHMARK(BM_WorkerDeviceExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlainCurl(benchmark::State& state) {
    const std::string url = device().origin() + outing_path;
    const fs::path destination = scratch() / "curl.kln";
    // `--noproxy '*'` keeps curl from going through a proxy set in the environment. The single
    // quotes carry the path and address through the shell, so neither may contain one.
    const std::string command =
        "curl -s --noproxy '*' -o '" + destination.string() + "' '" + url + "'";
    for (auto _ : state) {
        // The time includes starting the shell and curl as well as the transfer.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.PauseTiming();
        fs::remove(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outing_bytes));
}
BENCHMARK(BM_PlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
