/*
 * Runs one HTTP exchange on a libcurl easy handle and turns the library's callbacks into calls on
 * a receiver. HttpClient::perform keeps an ExchangeState on its stack, which both callbacks share:
 * on_header collects the head, finish_head hands it to the receiver, and on_body passes on the
 * pieces that follow. An error from the receiver is stored in that state and makes the callback
 * return 0, which stops the transfer. LimitedBody is a receiver that collects the body in memory
 * up to a limit.
 */
#include "http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kelvanor::worker::transfer {
namespace {

using application::ApplicationError;

// Large receive pieces keep a big download to few callbacks.
constexpr long receive_buffer_bytes = 256 * 1024;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // unsigned cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// A header's value without the blanks before it and the line's end: blanks
// after it are kept, so that a value is checked as the peer wrote it.
std::string_view field_value(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The answer as it arrives, and the receiver's verdict on it.
struct ExchangeState {
    HttpReceiver* receiver = nullptr;
    HttpHead head{};
    // Set once the receiver has been given the head; header lines after that are trailers.
    bool head_done = false;
    std::optional<ApplicationError> refused{};
};

// The status line "HTTP/1.1 200 Reason" or "HTTP/2 200".
std::optional<long> status_of(std::string_view line) {
    if (!line.starts_with("HTTP/")) {
        return std::nullopt;
    }
    const auto space = line.find(' ');
    // Three characters must follow the space: "HTTP/2 200" has its space at index 6 and needs at
    // least 10 characters.
    if (space == std::string_view::npos || line.size() < space + 4) {
        return std::nullopt;
    }
    long status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            return std::nullopt;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

void finish_head(ExchangeState& state) {
    HttpHead& head = state.head;
    const std::string* encoding = head.first("content-encoding");
    const std::string* length = head.first("content-length");
    // Under a content encoding the length counts encoded bytes, while the receiver may get decoded
    // ones, so it is left unset. A length that does not parse is left unset too.
    if (length != nullptr && (encoding == nullptr || *encoding == "identity")) {
        head.body_length = read_unsigned_decimal(*length);
    }
    state.head_done = true;
    state.refused = state.receiver->on_head(head);
}

// Called by libcurl once per complete header line. Returning any count other than the bytes given
// aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<ExchangeState*>(user);
    const std::size_t bytes = size * count;
    if (state.head_done) {
        return bytes;  // trailers are not read
    }
    const std::string_view line(data, bytes);
    if (auto status = status_of(line)) {
        // Each status line starts a fresh head, so fields of an earlier answer do not mix with
        // this one.
        state.head = HttpHead{.status = *status};
        return bytes;
    }
    if (field_value(line).empty()) {
        // After a 103, for example, the blank line ends only the interim head; the state is
        // emptied and the 200 that follows fills it again.
        if (state.head.status >= 100 && state.head.status < 200) {
            state.head = HttpHead{};  // an interim answer; the real one follows
            return bytes;
        }
        finish_head(state);
        return state.refused ? 0 : bytes;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        state.head.headers.emplace_back(lower(line.substr(0, colon)),
                                        std::string(field_value(line.substr(colon + 1))));
    }
    return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<ExchangeState*>(user);
    const std::size_t bytes = size * count;
    // If body bytes come before a blank line has ended the head, the head is delivered now, so the
    // receiver gets on_head before any on_data.
    if (!state.head_done) {
        finish_head(state);
        if (state.refused) {
            return 0;
        }
    }
    state.refused =
        state.receiver->on_data(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes));
    return state.refused ? 0 : bytes;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool library_started() {
    // The static runs the global initialisation once per process. A failure is remembered as well,
    // and later calls do not retry.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

void apply_settings(CURL* easy, const HttpClientSettings& settings) {
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    if (settings.ignore_proxies) {
        // The asterisk matches every host, so proxies set in the environment are passed over too.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    if (settings.decode_gzip) {
        // Both announces gzip and turns on libcurl's decoding of the answer.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    if (settings.ca_file) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file->c_str());
    }
}

}  // namespace

// Stored names are lower-cased, so the name asked for must be too. The pointer leads into headers
// and holds only while they are unchanged.
const std::string* HttpHead::first(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::expected<HttpClient, std::monostate> build_http_client(HttpClientSettings settings) {
    if (!library_started()) {
        return std::unexpected(std::monostate{});
    }
    return HttpClient(std::move(settings));
}

std::expected<void, ExchangeFailure> HttpClient::perform(const HttpExchange& exchange,
                                                         HttpReceiver& receiver) const {
    // The constructor is public, so a client may exist without build_http_client having started
    // the library.
    std::unique_ptr<CURL, EasyDeleter> easy(library_started() ? curl_easy_init() : nullptr);
    if (!easy) {
        return std::unexpected(ExchangeFailure{});
    }
    apply_settings(easy.get(), settings_);
    curl_slist* raw_headers = nullptr;
    // Without these, the library would add a form content type to a bare
    // POST and wait for a "100 Continue" before a large body.
    bool has_content_type = false;
    for (const auto& [name, value] : exchange.headers) {
        has_content_type = has_content_type || lower(name) == "content-type";
        raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
    }
    // A name with a bare colon tells libcurl to leave out the header it would otherwise add.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    if (!has_content_type) {
        raw_headers = curl_slist_append(raw_headers, "Content-Type:");
    }
    // libcurl uses this list without copying it, so it has to outlive the transfer.
    const std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // The exchange's own limit wins over the client's default. To libcurl, zero means no limit.
    curl_easy_setopt(
        handle, CURLOPT_TIMEOUT_MS,
        static_cast<long>(exchange.timeout.value_or(settings_.default_timeout).count()));
    if (exchange.method == "POST") {
        // A null pointer would make libcurl fetch the body through its read callback, so a POST
        // without a body points at an empty string.
        static const char empty_body[] = "";
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(exchange.body ? exchange.body->size() : 0));
        // libcurl keeps this pointer rather than a copy; the exchange outlives the blocking call
        // below. With the size set explicitly, the body may contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                         exchange.body ? exchange.body->data() : empty_body);
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    ExchangeState state{.receiver = &receiver};
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    const CURLcode result = curl_easy_perform(handle);
    // Tested before the result code, since a refusal also shows up there as a failed write.
    if (state.refused) {
        return std::unexpected(
            ExchangeFailure{.refused = std::move(state.refused), .head_received = true});
    }
    if (result != CURLE_OK) {
        return std::unexpected(ExchangeFailure{.timed_out = result == CURLE_OPERATION_TIMEDOUT,
                                               .head_received = state.head_done});
    }
    // The transfer succeeded without a blank line ending the head. With no status the exchange
    // counts as failed; otherwise the head is delivered late and may still be refused.
    if (!state.head_done) {
        if (state.head.status == 0) {
            return std::unexpected(ExchangeFailure{});
        }
        finish_head(state);
        if (state.refused) {
            return std::unexpected(
                ExchangeFailure{.refused = std::move(state.refused), .head_received = true});
        }
    }
    return {};
}

std::optional<ApplicationError> LimitedBody::on_head(const HttpHead& head) {
    // Stored before the checks, so head() shows the answer even when it is refused.
    head_ = head;
    if (auto refused = check_head(head)) {
        return refused;
    }
    if (head.body_length && *head.body_length > limit_) {
        return over_limit_;
    }
    return std::nullopt;
}

std::optional<ApplicationError> LimitedBody::on_data(std::span<const std::uint8_t> bytes) {
    // The minimum keeps the subtraction from going below zero. With a limit of 100 and 90 bytes
    // held, a piece of 10 fits; a piece of 11 is refused whole and none of it is appended.
    const std::uint64_t room = limit_ - std::min<std::uint64_t>(limit_, body_.size());
    if (room < bytes.size()) {
        return over_limit_;
    }
    body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::nullopt;
}

std::optional<std::uint64_t> read_unsigned_decimal(std::string_view text) {
    if (!is_visible_text(text)) {
        return std::nullopt;
    }
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone plus sign, which would otherwise read as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps: after 1844674407370955161 a final 5
        // gives exactly the 64-bit maximum, and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// An empty text passes. Bytes above 0x7E fail whether char is signed or not.
bool is_visible_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 0x20 && c <= 0x7e) || c == '\t'; });
}

}  // namespace kelvanor::worker::transfer
