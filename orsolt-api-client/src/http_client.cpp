/*
 * Sends an HTTP request through libcurl and hands back either the reply, whatever its status, or a
 * TransportError that tells how the transfer failed. Each send makes its own handle and points
 * libcurl's callbacks at locals on its stack: the reply head, the body, the read clock and the
 * trace. A callback that wants to stop ends the transfer and leaves a flag, which send reads
 * afterwards because libcurl's code alone cannot tell such stops apart. What calls share is the
 * client's settings, which send only reads, and libcurl's global setup, which build_http_client
 * runs before it makes a client.
 */
#include "orsolt-api-client/http_client.hpp"

#include "orsolt-api-client/api_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace orsolt::api {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using Clock = std::chrono::steady_clock;

// Concurrent first callers wait for the single curl_global_init, and later ones get its stored
// code. A failure is remembered too: it is not tried again in this process.
CURLcode initialise_curl_once() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

// What append_body works on. The handle is borrowed so that the callback can ask for the reply's
// status, and sink points at the request's own function, which may be empty. sink_refused tells a
// stop by the sink from one by the limit, since both reach send as CURLE_WRITE_ERROR.
struct Body {
    std::string text;
    std::size_t limit = 0;
    CURL* handle = nullptr;
    const std::function<bool(std::string_view)>* sink = nullptr;
    bool sink_refused = false;
};

bool is_error_status(long status) {
    return status >= 400 && status <= 599;
}

// With a sink set, chunks go to it unless the status is 400 to 599; an error reply is gathered in
// text instead, so its explanation reaches the caller and not the sink. libcurl takes a return
// other than the number of bytes offered as a failed write.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<Body*>(target);
    const std::size_t bytes = size * count;
    if (body->sink && *body->sink) {
        long status = 0;
        curl_easy_getinfo(body->handle, CURLINFO_RESPONSE_CODE, &status);
        if (!is_error_status(status)) {
            if ((*body->sink)(std::string_view(data, bytes))) {
                return bytes;
            }
            body->sink_refused = true;
            return 0;  // ends the transfer
        }
    }
    // Checked before the append, so text never grows past the limit: with a limit of 10 and 8
    // bytes held, a chunk of 2 fits and one of 3 ends the transfer. Chunks given to the sink are
    // not counted.
    if (body->text.size() + bytes > body->limit) {
        return 0;  // ends the transfer: larger than any answer we accept
    }
    body->text.append(data, bytes);
    return bytes;
}

// Absent and empty stay apart: a field the server did not send is nullopt, one sent without a
// value is an empty string.
struct ReplyHead {
    std::optional<std::string> content_type;
    std::optional<std::string> retry_after;
    std::optional<std::string> etag;
    bool ended = false;  // the blank line after the fields came
};

// Header names match whatever their case, so "etag" finds "ETag". The casts are needed because
// tolower is undefined for negative values, which bytes above 127 have where char is signed.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Keeps the head fields the callers judge; a new status line (an interim
// 100 reply) starts the head again.
std::size_t read_head_line(char* data, std::size_t size, std::size_t count, void* target) {
    auto* head = static_cast<ReplyHead*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        *head = ReplyHead{};
    }
    if (line == "\r\n" || line == "\n") {
        head->ended = true;
    }
    // Only the first colon splits the line, so a value may hold colons itself. A field sent twice
    // keeps its last value.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view name = line.substr(0, colon);
        const std::string value(trimmed(line.substr(colon + 1)));
        if (equal_ignoring_case(name, "Content-Type")) {
            head->content_type = value;
        } else if (equal_ignoring_case(name, "Retry-After")) {
            head->retry_after = value;
        } else if (equal_ignoring_case(name, "ETag")) {
            head->etag = value;
        }
    }
    // Lines of no interest are reported as fully taken too; a smaller count would make libcurl end
    // the transfer.
    return size * count;
}

// The wait for bytes restarts whenever bytes move; the transfer is ended
// when one wait runs past the read time limit.
struct ReadClock {
    std::chrono::milliseconds limit{};
    // Starts when send builds the clock, so the time spent resolving and connecting counts towards
    // the first wait.
    Clock::time_point last_progress = Clock::now();
    curl_off_t moved = 0;
    bool expired = false;
};

// Bytes in both directions are summed, so progress either way restarts the wait: with a limit of
// 30 s a transfer may take minutes as long as no gap exceeds 30 s. A non-zero return ends the
// transfer with CURLE_ABORTED_BY_CALLBACK, and expired is what later marks that as a timeout.
int check_read_clock(void* target, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total,
                     curl_off_t up_now) {
    static_cast<void>(down_total);
    static_cast<void>(up_total);
    auto* clock = static_cast<ReadClock*>(target);
    const Clock::time_point now = Clock::now();
    if (down_now + up_now != clock->moved) {
        clock->moved = down_now + up_now;
        clock->last_progress = now;
        return 0;
    }
    if (now - clock->last_progress > clock->limit) {
        clock->expired = true;
        return 1;
    }
    return 0;
}

// The names are gathered while send builds the header list, before anything can be traced. A name
// marked sensitive once blanks each header line of that name, received ones included.
struct Trace {
    const std::function<void(std::string_view)>* sink = nullptr;
    std::vector<std::string> sensitive_names;
};

// A sent header line, with the value of a sensitive header blanked.
std::string traced_header_line(std::string_view line, const Trace& trace) {
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        for (const auto& name : trace.sensitive_names) {
            if (equal_ignoring_case(line.substr(0, colon), name)) {
                return std::string(line.substr(0, colon)) + ": <sensitive>";
            }
        }
    }
    return std::string(line);
}

// A block may hold several lines, and the sink gets one call for each without its line end: "A:
// 1\r\nB: 2\r\n\r\n" gives two calls, as blank lines are dropped. A last piece without a newline
// still counts as a line.
void trace_lines(std::string_view text, bool headers, const Trace& trace) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        if (!line.empty()) {
            (*trace.sink)(headers ? traced_header_line(line, trace) : std::string(line));
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

// Only the library's own notes and the heads go to the trace, never a body.
int trace_exchange(CURL*, curl_infotype type, char* data, std::size_t size, void* target) {
    const auto& trace = *static_cast<Trace*>(target);
    const std::string_view text(data, size);
    if (type == CURLINFO_TEXT) {
        trace_lines(text, false, trace);
    } else if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN) {
        trace_lines(text, true, trace);
    }
    return 0;
}

// Codes that settle the kind on their own go first; the cause decides the rest. So
// CURLE_RECV_ERROR is a body failure although its cause is broken, while CURLE_SEND_ERROR, with
// the same cause, ends up as send.
TransportError::Kind kind_of(CURLcode code, TransportError::Cause cause) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_OUT_OF_MEMORY:
            return TransportError::Kind::builder;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_WRITE_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
            return TransportError::Kind::body;
        default:
            break;
    }
    switch (cause) {
        case TransportError::Cause::connect_failed:
            return TransportError::Kind::connect;
        case TransportError::Cause::timed_out:
            return TransportError::Kind::timeout;
        case TransportError::Cause::tls_handshake:
            return TransportError::Kind::tls;
        case TransportError::Cause::bad_certificate:
            return TransportError::Kind::certificate;
        default:
            return TransportError::Kind::send;
    }
}

// The clock's flag goes first because the code that comes with it is CURLE_ABORTED_BY_CALLBACK,
// which the switch would turn into none. A code not listed gives none, and kind_of then reports
// send unless it knows the code itself.
TransportError::Cause cause_of(CURLcode code, bool read_clock_expired) {
    if (read_clock_expired) {
        return TransportError::Cause::timed_out;
    }
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransportError::Cause::connect_failed;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::Cause::timed_out;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return TransportError::Cause::bad_certificate;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
            return TransportError::Cause::tls_handshake;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return TransportError::Cause::broken;
        default:
            return TransportError::Cause::none;
    }
}

TransportError transport_error(CURLcode code, const std::string& url, const char* details,
                               bool read_clock_expired) {
    TransportError error;
    error.cause = cause_of(code, read_clock_expired);
    error.kind = kind_of(code, error.cause);
    error.url = url;
    // The most specific text wins: the read clock's, then what libcurl wrote to the error buffer,
    // then the general text for the code. The buffer must therefore start out as an empty string.
    error.cause_details = read_clock_expired   ? "no bytes within the read time limit"
                          : details[0] != '\0' ? details
                                               : curl_easy_strerror(code);
    return error;
}

TransportError refused_header(const std::string& url) {
    return TransportError{.kind = TransportError::Kind::builder,
                          .cause = TransportError::Cause::none,
                          .url = url,
                          .cause_details = "a header value holds a control character"};
}

TransportError refused_method(const std::string& url) {
    return TransportError{.kind = TransportError::Kind::builder,
                          .cause = TransportError::Cause::none,
                          .url = url,
                          .cause_details = "the request method is not an HTTP token"};
}

// A method token given by the caller wins over the enum value.
std::string sent_method(const HttpRequest& request) {
    return request.method_token.empty() ? std::string(method_text(request.method))
                                        : request.method_token;
}

// An empty result means the source could not be read; aborting keeps a cut-off body from passing
// as a whole one. send then sees CURLE_ABORTED_BY_CALLBACK with no flag set and reports it as kind
// send.
std::size_t read_body_source(char* buffer, std::size_t size, std::size_t count, void* source) {
    const auto read = static_cast<HttpBodySource*>(source)->read(buffer, size * count);
    return read ? *read : CURL_READFUNC_ABORT;
}

// A streamed body goes out with its length announced and no wait for a
// "100 Continue" that storage may never send.
void set_body_source(CURL* curl, const HttpRequest& request, HttpBodySource& source) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // CURLOPT_UPLOAD alone would send a PUT, so the method is named each time.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, sent_method(request).c_str());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size));
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body_source);
    // Only the pointer is kept, so source must stay alive until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
}

// libcurl picks the method from its options: GET by default, POST once POSTFIELDS is set.
// CUSTOMREQUEST changes only the word sent, which is why a PUT or PATCH body also goes through
// POSTFIELDS.
void set_method(CURL* curl, const HttpRequest& request) {
    if (!request.method_token.empty() ||
        (request.method != HttpMethod::get && request.method != HttpMethod::post)) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, sent_method(request).c_str());
    }
    if (request.body) {
        // libcurl does not copy these bytes, so the request must outlive the transfer. The
        // explicit size lets a body hold zero bytes without being cut there.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == HttpMethod::post) {
        // Without any fields, a plain POST would go out as a GET; the empty text with size 0 makes
        // it a POST with an empty body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
}

// A request without a body announces no form content type either.
curl_slist* without_default_content_type(curl_slist* headers, const HttpRequest& request) {
    // A header name with nothing after its colon tells libcurl to leave out the one it would add
    // itself. An upload gets no default content type, so only Expect has to go here.
    if (request.body_source) {
        return curl_slist_append(headers, "Expect:");
    }
    return request.body ? headers : curl_slist_append(headers, "Content-Type:");
}

// Runs the transfer; with an abandon check, in steps of at most 50 ms so that
// the check is asked that often even while no byte moves.
CURLcode perform(CURL* handle, const std::function<bool()>& abandon, bool& abandoned) {
    if (!abandon) {
        return curl_easy_perform(handle);
    }
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_OK;
    for (int running = 1; running != 0;) {
        // Asked before the first step too, so a request that is already abandoned sends nothing.
        // Once the transfer has finished the loop ends without asking again, and its reply is
        // kept.
        if (abandon()) {
            abandoned = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_SEND_ERROR;
            break;
        }
        if (running != 0) {
            // Activity on the connection ends this wait early, so 50 ms bounds only the idle case.
            curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
        }
    }
    int left = 0;
    // The transfer's own result comes only as a message, which must be read before the handle is
    // removed, as removal discards it. An abandoned transfer keeps the code set above.
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && !abandoned) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

// The options every request shares; the library copies the texts it is given.
void apply_settings(CURL* handle, const HttpClientSettings& settings, ReadClock& clock) {
    // Another scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which kind_of reports as builder.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back to the caller as an ordinary 3xx reply, and the request's headers are
    // not sent on to another address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process when
    // several threads send.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    // libcurl calls the progress function only while NOPROGRESS is off; without this line the read
    // time limit would not work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_read_clock);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &clock);
    if (settings.ca_file) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file->string().c_str());
        // Leaves the given file as the source of trusted roots; a default directory built into
        // libcurl would otherwise count as well.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    if (settings.http1_only) {
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
}

// application/x-www-form-urlencoded: a space is "+", as the form rules (not the URL ones) say.
std::string form_encoded(const FormFields& fields) {
    std::string form;
    for (const auto& [name, value] : fields) {
        // The separator goes between pairs only: a = "x y" and b = "1" give "a=x+y&b=1", and an
        // empty list gives an empty body.
        if (!form.empty()) {
            form += '&';
        }
        form += form_encode(name) + "=" + form_encode(value);
    }
    return form;
}

}  // namespace

std::string_view method_text(HttpMethod method) {
    switch (method) {
        case HttpMethod::get:
            return "GET";
        case HttpMethod::post:
            return "POST";
        case HttpMethod::put:
            return "PUT";
        case HttpMethod::patch:
            return "PATCH";
        case HttpMethod::del:
            return "DELETE";
    }
    return "GET";
}

// Tabs and bytes above 127 pass. Line breaks must not: a CR LF inside a value would begin a header
// line of its own.
bool is_valid_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && byte != '\t') || byte == 127;
    });
}

// Allows the characters of an HTTP token. A space or colon would blur where the name ends, and an
// empty name is refused as well.
bool is_valid_header_name(std::string_view name) {
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::ranges::all_of(name, [punctuation](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

bool is_valid_method_token(std::string_view method) {
    return is_valid_header_name(method);
}

HttpClientSettings cloud_http_client_builder() {
    return HttpClientSettings{};
}

// The global setup must succeed before a handle is made; if it fails, the caller gets libcurl's
// text and no client.
std::expected<std::shared_ptr<const HttpClient>, std::string> build_http_client(
    HttpClientSettings settings) {
    if (const CURLcode started = initialise_curl_once(); started != CURLE_OK) {
        return std::unexpected(curl_easy_strerror(started));
    }
    return std::make_shared<const HttpClient>(std::move(settings));
}

std::expected<HttpResponse, TransportError> HttpClient::send(const HttpRequest& request) const {
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected(transport_error(CURLE_OUT_OF_MEMORY, request.url, "", false));
    }
    // The method and the headers are checked before the transfer starts, so a refused request
    // sends nothing at all.
    if (!request.method_token.empty() && !is_valid_method_token(request.method_token)) {
        return std::unexpected(refused_method(request.url));
    }
    HeaderList headers(nullptr, curl_slist_free_all);
    Trace trace{.sink = &settings_.trace, .sensitive_names = {}};
    for (const auto& header : request.headers) {
        if (!is_valid_header_name(header.name) || !is_valid_header_value(header.value)) {
            return std::unexpected(refused_header(request.url));
        }
        const std::string line = header.name + ": " + header.value;
        // The list's head may change with an append, so ownership is released and taken back each
        // time. libcurl does not copy the list, which must live until perform returns.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
        if (header.sensitive) {
            trace.sensitive_names.push_back(header.name);
        }
    }
    headers.reset(without_default_content_type(headers.release(), request));
    Body body{.text = {},
              .limit = settings_.response_limit,
              .handle = curl.get(),
              .sink = &request.body_sink,
              .sink_refused = false};
    ReplyHead head;
    ReadClock clock{.limit = settings_.read_timeout};
    char details[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    apply_settings(handle, settings_, clock);
    if (settings_.trace) {
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, trace_exchange);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &trace);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // A copy, because reading needs a source that is not const and the request is. When there is a
    // source, request.body is not sent.
    std::optional<HttpBodySource> source = request.body_source;
    if (source) {
        set_body_source(handle, request, *source);
    } else {
        set_method(handle, request);
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, read_head_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    bool abandoned = false;
    if (const CURLcode done = perform(handle, request.abandon, abandoned); done != CURLE_OK) {
        // Both stops were asked for by the caller, so the flags are judged before the code, which
        // would otherwise read as a failure of the connection or the body.
        if (abandoned || body.sink_refused) {
            return std::unexpected(TransportError{
                .kind = TransportError::Kind::send,
                .cause = TransportError::Cause::none,
                .url = request.url,
                .cause_details = abandoned ? "the request was abandoned"
                                           : "the reply's receiver stopped the transfer"});
        }
        TransportError error = transport_error(done, request.url, details, clock.expired);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // The status is passed on only when the final reply's head came in whole. A 503 whose body
        // broke off is reported with 503; a connection lost amid the head, or after an interim
        // 100, leaves it unset.
        if (head.ended && status >= 200) {
            error.reply_status = status;
        }
        return std::unexpected(std::move(error));
    }
    // A 404 or 500 gets here as well, since judging the status is left to the caller. The body is
    // empty if the sink took it.
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.url = request.url;
    response.content_type = std::move(head.content_type);
    response.retry_after = std::move(head.retry_after);
    response.etag = std::move(head.etag);
    response.body = std::move(body.text);
    return response;
}

// Keeps only the message of a failed send, so callers cannot tell its kind or cause. An error
// status from the server still comes back as a response, and abandoning the request comes back as
// an error text.
std::expected<HttpResponse, std::string> HttpClient::post_form(
    const std::string& url, const FormFields& fields, std::function<bool()> abandon) const {
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected("the HTTP client could not start a request");
    }
    HttpRequest request{
        .method = HttpMethod::post,
        .url = url,
        .headers = {{.name = "Content-Type", .value = "application/x-www-form-urlencoded"}},
        .body = form_encoded(fields),
        .abandon = std::move(abandon)};
    auto response = send(request);
    if (!response) {
        return std::unexpected(response.error().message());
    }
    return std::move(*response);
}

}  // namespace orsolt::api
