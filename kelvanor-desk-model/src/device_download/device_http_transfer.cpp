#include "kelvanor-desk-model/device_download/device_http_transfer.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "kelvanor-desk-model/device_download/download_worker.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Clock = std::chrono::steady_clock;
using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

std::string caused_by(std::string_view failure, std::string_view cause) {
    return std::string(failure) + ": " + std::string(cause);
}

std::string system_error_text(int error) {
    return telemetry::utf8::to_valid_lossy(
        std::error_code(error, std::generic_category()).message());
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// One transfer as it runs: what the head said, the partial file and the bytes written so far.
struct Transfer {
    CURL* curl = nullptr;
    TransferTarget target;
    std::chrono::milliseconds read_limit{};
    // When the device last gave something (its connection, a line of the head, a piece of body).
    std::optional<Clock::time_point> last_read{};
    bool read_timed_out = false;
    std::optional<std::uint64_t> decoded_length{};
    std::optional<std::uint64_t> expected{};
    File file{nullptr, &std::fclose};
    std::uint64_t received = 0;
    Clock::time_point last_report{};
    bool refused_status = false;
    std::optional<std::string> write_failure{};

    void report() {
        DownloadProgress& progress = *target.progress;
        progress.received = received;
        progress.expected = expected.value_or(0);
        if (progress.report)
            progress.report(expected, received);
        last_report = Clock::now();
    }
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The end of the head: the status must be a success, then the partial file is made and the
// expected size told, before any of the body has come.
bool begin_body(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        transfer.refused_status = true;
        return false;
    }
    transfer.expected = transfer.decoded_length;
    curl_off_t length = -1;
    if (!transfer.expected &&
        curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0)
        transfer.expected = static_cast<std::uint64_t>(length);
    transfer.file.reset(std::fopen(transfer.target.temporary.c_str(), "wb"));
    if (!transfer.file) {
        transfer.write_failure = system_error_text(errno);
        return false;
    }
    transfer.report();
    return true;
}

bool is_interim(const Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 100 && status <= 199;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
    auto* transfer = static_cast<Transfer*>(target);
    transfer->last_read = Clock::now();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/"))
        transfer->decoded_length.reset();  // a new answer (after an interim one) starts over
    // The blank line that ends the final answer's head; the lines of trailers come after the
    // file was made and change nothing.
    if (trimmed(line).empty()) {
        if (!transfer->file && !is_interim(*transfer) && !begin_body(*transfer))
            return 0;
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos &&
        equal_ignoring_case(trimmed(line.substr(0, colon)), decoded_length_header))
        transfer->decoded_length = read_decoded_length(trimmed(line.substr(colon + 1)));
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* transfer = static_cast<Transfer*>(target);
    transfer->last_read = Clock::now();
    const std::size_t length = size * count;
    if (!transfer->file)
        return CURL_WRITEFUNC_ERROR;  // a body without a head that ended well
    if (std::fwrite(data, 1, length, transfer->file.get()) != length) {
        transfer->write_failure = caused_by(device_write_failed_text, system_error_text(errno));
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->received += length;
    if (Clock::now() - transfer->last_report >= device_progress_interval)
        transfer->report();
    return length;
}

// The connection is made: from now on the device has the read limit to answer.
int on_connected(void* target, char*, char*, int, int) {
    static_cast<Transfer*>(target)->last_read = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Asked at every step of the worker, also while the device keeps silent: the cancel and the
// wait for the device's next piece are both looked at here. The wait is measured from the piece
// before, not averaged over the transfer, so a device that sent quickly and then stalls is
// given up as soon as the limit passes.
bool must_stop(Transfer& transfer) {
    if (transfer.target.cancelled->load())
        return true;
    if (transfer.last_read && Clock::now() - *transfer.last_read > transfer.read_limit) {
        transfer.read_timed_out = true;
        return true;
    }
    return false;
}

std::string read_timeout_cause(std::chrono::milliseconds limit) {
    return fmt::format("nothing was received for {} ms", limit.count());
}

std::string status_failure(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return fmt::format(fmt::runtime(device_status_text), orsolt::api::status_text(status));
}

// What a transfer that did not end well ended with.
std::string failure_of(CURLcode code, const Transfer& transfer, const char* detail) {
    if (transfer.target.cancelled->load())
        return std::string(download_cancelled_text);
    if (transfer.refused_status)
        return status_failure(transfer.curl);
    if (transfer.write_failure)
        return *transfer.write_failure;
    const std::string cause = transfer.read_timed_out ? read_timeout_cause(transfer.read_limit)
                              : detail[0] != '\0'     ? std::string(detail)
                                                      : std::string(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    return caused_by(status == 0 ? device_unreachable_text : device_interrupted_text, cause);
}

// The end of a body that arrived whole, as far as the device said.
std::expected<void, std::string> finish(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status))
        return std::unexpected(status_failure(transfer.curl));
    if (transfer.received == 0 || (transfer.expected && *transfer.expected != transfer.received))
        return std::unexpected(std::string(device_incomplete_text));
    if (std::fclose(transfer.file.release()) != 0)
        return std::unexpected(caused_by(device_write_failed_text, system_error_text(errno)));
    if (transfer.target.cancelled->load())
        return std::unexpected(std::string(download_cancelled_text));
    std::error_code error;
    std::filesystem::rename(transfer.target.temporary, transfer.target.final_file, error);
    if (error)
        return std::unexpected(telemetry::utf8::to_valid_lossy(error.message()));
    transfer.expected = transfer.received;
    transfer.report();
    return {};
}

void configure(CURL* curl, const std::string& url, const DeviceHttpTimeouts& timeouts,
               Transfer& transfer, char* detail) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(device_user_agent).c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever the system's proxy says
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
}

// A transfer handed to the worker: the easy handle, the state its callbacks write and the
// error text libcurl leaves, all kept until the transfer has ended.
struct Running {
    std::shared_ptr<CurlHandle> curl;
    Transfer transfer;
    char detail[CURL_ERROR_SIZE] = {};
};

// How the transfer ended, its partial file closed before its job's folder may go.
std::expected<void, std::string> outcome_of(CURLcode code, Running& running) {
    auto outcome = code == CURLE_OK
                       ? finish(running.transfer)
                       : std::unexpected(failure_of(code, running.transfer, running.detail));
    running.transfer.file.reset();
    return outcome;
}

void start_download(DownloadWorker& worker, std::shared_ptr<CurlHandle> curl,
                    const std::string& url, const DeviceHttpTimeouts& timeouts,
                    TransferTarget target, TransferEnd end) {
    auto running = std::make_shared<Running>();
    running->curl = std::move(curl);
    running->transfer = Transfer{
        .curl = running->curl->get(), .target = std::move(target), .read_limit = timeouts.read};
    configure(running->curl->get(), url, timeouts, running->transfer, running->detail);
    worker.add({.easy = running->curl->get(),
                .should_stop = [running] { return must_stop(running->transfer); },
                .done = [running, end = std::move(end)](
                            CURLcode code) { end(outcome_of(code, *running)); }});
}

}  // namespace

std::optional<std::uint64_t> read_decoded_length(std::string_view value) {
    for (const char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return std::nullopt;
    if (value.starts_with('+'))
        value.remove_prefix(1);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return length;
}

std::expected<DeviceTransfer, std::string> build_device_http_client(std::string url,
                                                                    DeviceHttpTimeouts timeouts) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto curl = std::make_shared<CurlHandle>(curl_easy_init(), curl_easy_cleanup);
    if (!*curl)
        return std::unexpected(std::string("The HTTP client could not be started."));
    return [curl, url = std::move(url), timeouts](DownloadWorker& worker, TransferTarget target,
                                                  TransferEnd end) {
        start_download(worker, curl, url, timeouts, std::move(target), std::move(end));
    };
}

}  // namespace kelvanor::desk
