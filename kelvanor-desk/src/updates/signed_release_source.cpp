/*
 * Fetches release feeds and packages over HTTP with libcurl. A feed and its signature are read
 * into memory under a size limit and passed on for verification. A package is streamed to disk
 * with progress reports, then checked against the size and SHA-256 its asset carries. Both paths
 * share one request setup and report failures as texts, and a package that fails its transfer or
 * checks is removed.
 */
#include "kelvanor-desk/updates/signed_release_source.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "kelvanor-desk-model/util/program_texts.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

// curl_global_init has to run before other curl calls, and call_once keeps threads that start
// requests together from running it twice.
void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string user_agent() {
    return fmt::format("Kelvanor/{} (updates)", program_version);
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Sets what both kinds of request share; the caller adds its write callback and time limits. The
// handle is null when curl cannot make one.
CurlHandle new_request(const std::string& address, const ReleaseSourceLimits& limits) {
    initialise_curl_once();
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return curl;
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    // Curl copies string options, so the temporary text may end with this statement.
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, user_agent().c_str());
    // Makes an HTTP status of 400 or above a failed transfer, so an error page is not taken for
    // the file.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for timeouts, which is needed in a program with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, so a request stays at the address it was given.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_time.count()));
    return curl;
}

struct SmallBody {
    std::string bytes;
    bool too_large = false;
};

std::size_t append_small(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<SmallBody*>(target);
    const std::size_t length = size * count;
    // Tested before appending, so the body never exceeds the limit; a file of exactly that size
    // still passes.
    if (body->bytes.size() + length > small_file_limit_bytes) {
        body->too_large = true;
        return 0;  // ends the transfer
    }
    body->bytes.append(data, length);
    return length;
}

// State that write_piece keeps between pieces. It only borrows the file, the callback and the
// handle, which must outlive the transfer. An empty last_percent differs from any number, so a
// first value of 0 is reported too.
struct DownloadTarget {
    std::FILE* file = nullptr;
    std::uint64_t received = 0;
    std::uint64_t total = 1;
    std::optional<std::uint16_t> last_percent{};
    const std::function<void(std::uint16_t)>* progress = nullptr;
    CURL* curl = nullptr;
    bool total_known = false;
    std::uint64_t asset_size = 0;
};

std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* target) {
    auto* download = static_cast<DownloadTarget*>(target);
    const std::size_t length = size * count;
    // Returning fewer bytes than were offered makes curl end the transfer with an error, so a full
    // disk is noticed here.
    if (std::fwrite(data, 1, length, download->file) != length) {
        return 0;
    }
    // Asked at the first piece, when the response headers have arrived. Curl gives -1 for an
    // unknown length, and the size from the feed then stands in.
    if (!download->total_known) {
        curl_off_t announced = -1;
        curl_easy_getinfo(download->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        download->total =
            announced >= 0 ? static_cast<std::uint64_t>(announced) : download->asset_size;
        // Keeps the division below from dividing by zero.
        download->total = std::max<std::uint64_t>(download->total, 1);
        download->total_known = true;
    }
    download->received += length;
    // 512 bytes of 2048 give 25. The cap holds the value at 100 when more arrives than the total
    // says.
    const auto percent = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(download->received * 100 / download->total, 100));
    // Reports only a changed percentage, not every piece. The callback runs inside the transfer,
    // so a slow one delays the download.
    if (download->progress != nullptr && *download->progress && download->last_percent != percent) {
        download->last_percent = percent;
        (*download->progress)(percent);
    }
    return length;
}

// The whole file is held in memory while it is hashed.
std::string sha256_of_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return telemetry::to_hex(telemetry::sha256(bytes));
}

// Changing A to F is enough for a hex digest.
std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

}  // namespace

// A null or invalid UTF-8 environment value gives way to the built-in address, and with that empty
// too there is no address at all. "host//" becomes "host/kelvanor/linux".
std::optional<std::string> update_feed_address(const char* environment_value,
                                               std::string_view built_in) {
    std::string base;
    if (environment_value != nullptr && telemetry::utf8::is_valid(environment_value)) {
        base = environment_value;
    } else if (!built_in.empty()) {
        base = std::string(built_in);
    } else {
        return std::nullopt;
    }
    // A value set on purpose is used as it stands, an empty one too: it never
    // falls back to another address.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/kelvanor/linux";
}

SignedReleaseSource::SignedReleaseSource(std::string base_address, ReleasePublicKey key,
                                         ReleaseSourceLimits limits)
    : base_(std::move(base_address)), key_(key), limits_(limits) {
    // Addresses are joined with a slash of their own, so trailing ones would double it.
    while (!base_.empty() && base_.back() == '/') {
        base_.pop_back();
    }
}

std::expected<std::string, std::string> SignedReleaseSource::fetch_text(
    std::string_view name) const {
    const std::string address = fmt::format("{}/{}", base_, name);
    CurlHandle curl = new_request(address, limits_);
    if (!curl) {
        return std::unexpected(fmt::format("could not download {}: no HTTP client", name));
    }
    SmallBody body;
    // Curl keeps only a pointer to this list, so it is freed after the transfer and not before.
    curl_slist* headers = curl_slist_append(nullptr, "cache-control: no-cache");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    // Limits the whole transfer, unlike the stall limit used for packages.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(limits_.small_file_time.count()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_small);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl.get());
    curl_slist_free_all(headers);
    // Must come first: the refused piece also makes curl report a write error, which would hide
    // the real reason.
    if (body.too_large) {
        return std::unexpected(fmt::format("{} is too large", name));
    }
    // These codes mean data stopped or broke off while being received, so the text says "read"
    // instead of "download".
    if (code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE) {
        return std::unexpected(
            fmt::format("could not read {}: {}", name, curl_easy_strerror(code)));
    }
    if (code != CURLE_OK) {
        return std::unexpected(
            fmt::format("could not download {}: {}", name, curl_easy_strerror(code)));
    }
    return std::move(body.bytes);
}

std::expected<ReleaseFeed, std::string> SignedReleaseSource::fetch_feed(
    std::string_view channel, std::string_view application_id) const {
    // Channel "beta" asks for "releases.beta.json" and then the same name with ".sig". If the feed
    // is replaced between the two requests, the pair does not match and verification fails.
    const std::string feed_name = fmt::format("releases.{}.json", channel);
    auto feed = fetch_text(feed_name);
    if (!feed) {
        return std::unexpected(feed.error());
    }
    auto signature = fetch_text(feed_name + ".sig");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    return verify_release_feed(*feed, *signature, key_, application_id, channel);
}

// Blocks until the transfer and both checks are done. The path holds a complete package only on
// success; an existing file there is emptied as soon as the download starts.
std::expected<void, std::string> SignedReleaseSource::download_package(
    const ReleaseAsset& asset, const std::filesystem::path& path,
    const std::function<void(std::uint16_t)>& progress) const {
    const std::string address = fmt::format("{}/{}", base_, asset.file_name);
    CurlHandle curl = new_request(address, limits_);
    if (!curl) {
        return std::unexpected(
            fmt::format("could not download {}: no HTTP client", asset.file_name));
    }
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            std::fclose);
    if (!file) {
        return std::unexpected(fmt::format("could not write {}", path.string()));
    }
    DownloadTarget target{
        .file = file.get(), .progress = &progress, .curl = curl.get(), .asset_size = asset.size};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_piece);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, static_cast<long>(download_piece_bytes));
    // A large package may take any length of time, so only a stall ends it: less than 1 byte per
    // second for the whole stall time.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl takes whole seconds here. A count of 500 divides to 0 and is raised to 1, because 0
    // would switch the stall check off.
    curl_easy_setopt(
        curl.get(), CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::max<std::int64_t>(limits_.stall_time.count() / 1000, 1)));
    const CURLcode code = curl_easy_perform(curl.get());
    // Closing flushes the buffered bytes; without it the hash below could miss the end of the
    // file.
    file.reset();
    const auto refuse = [&](std::string message) -> std::expected<void, std::string> {
        std::error_code ignored;  // a partial file must not stay where it could be started
        std::filesystem::remove(path, ignored);
        return std::unexpected(std::move(message));
    };
    if (code != CURLE_OK) {
        return refuse(
            fmt::format("could not download {}: {}", asset.file_name, curl_easy_strerror(code)));
    }
    // The cheap comparison comes first, so a package of the wrong length is not read back for
    // hashing.
    if (target.received != asset.size) {
        return refuse(fmt::format("{} is {} bytes, not the {} the release feed names",
                                  asset.file_name, target.received, asset.size));
    }
    // The hash is taken from the file on disk, so bytes lost while writing are caught as well as
    // those changed on the way.
    if (sha256_of_file(path) != lower_case(asset.sha256)) {
        return refuse(fmt::format("{} does not match its SHA-256", asset.file_name));
    }
    return {};
}

}  // namespace kelvanor::desk
