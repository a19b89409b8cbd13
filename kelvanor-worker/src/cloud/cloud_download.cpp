#include "cloud_download.hpp"

#include <algorithm>
#include <chrono>

#include "../transfer/export_lease.hpp"
#include "../transfer/hashed_staging.hpp"
#include "../transfer/unix_time.hpp"
#include "../transfer/url_text.hpp"
#include "cloud_call.hpp"
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"
#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::worker::cloud {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
using application::records::cloud_transfers::DownloadTicket;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint64_t artifact_limit = 33'554'432;
constexpr std::uint64_t ticket_limit = 65'536;
constexpr std::size_t piece_bytes = 65'536;
constexpr std::uint64_t time_limit_retry_ms = 250;
constexpr auto overall_limit = 15s;
constexpr auto timer_slack = 50ms;

ApplicationError unavailable(std::string_view message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

ApplicationError timed_out(std::string_view message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, time_limit_retry_ms);
}

ApplicationError overall_limit_error() {
    return timed_out(
        "The cloud download timed out. The partial file was removed; inspect the destination "
        "before retrying.");
}

ApplicationError save_error() {
    return unavailable(
        "The cloud download could not be saved. Check that the destination directory is writable "
        "and has free space.");
}

std::optional<ApplicationError> cloud_download_status_error(long status) {
    if (status >= 200 && status <= 299) {
        return std::nullopt;
    }
    ApplicationError error;
    if (status == 401 || status == 403) {
        error = unavailable(
            "The cloud download is no longer authorized. Refresh the connection in Kelvanor and "
            "request a new download.");
    } else if (status == 404) {
        error = ApplicationError::make(ErrorCode::not_found,
                                       "The requested cloud artifact is no longer available.");
    } else if (status >= 300 && status <= 399) {
        error =
            unavailable("The cloud download returned a redirect. No credentials were forwarded.");
    } else if (status == 429 || (status >= 500 && status <= 599)) {
        error = ApplicationError::retry_later(
            ErrorCode::busy, "The cloud download request failed. Wait before retrying.", 2000);
    } else {
        error = unavailable("The cloud download request failed. Wait before retrying.");
    }
    error.details["http_status"] = status;
    return error;
}

bool is_loopback_host(const application::AbsoluteUrl& url) {
    if (const auto* v4 = std::get_if<application::Ipv4Address>(&url.address)) {
        return *v4 == application::Ipv4Address{127, 0, 0, 1};
    }
    return url.host == "localhost" || url.host == "[::1]";
}

bool is_hex_digest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool headers_fit(const DownloadTicket& ticket) {
    if (ticket.headers.size() > 32) {
        return false;
    }
    std::size_t total = 0;
    for (const auto& [name, value] : ticket.headers) {
        if (name.size() > 128 || value.size() > 8192) {
            return false;
        }
        total += name.size() + value.size();
    }
    return total <= 32'768;
}

std::expected<application::AbsoluteUrl, ApplicationError> validate_download_ticket(
    const DownloadTicket& ticket, bool plain_http_allowed) {
    auto url = application::parse_absolute_url(ticket.url);
    if (!url) {
        return std::unexpected(unavailable("Invalid cloud download URL."));
    }
    const bool scheme_allowed =
        url->scheme == "https" ||
        (url->scheme == "http" && plain_http_allowed && is_loopback_host(*url));
    if (ticket.method != "GET" || ticket.url.size() > 16'384 || url->host.empty() ||
        !scheme_allowed || !url->username.empty() || url->password || url->fragment ||
        ticket.expires_at.size() > 128 || ticket.file_name.size() > 1024 ||
        ticket.content_type.size() > 256 || !headers_fit(ticket)) {
        return std::unexpected(unavailable("The cloud returned an unsupported download ticket."));
    }
    if (ticket.size_bytes > artifact_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Assistant downloads currently support artifacts up to 32 MiB. Download this artifact "
            "through Orsolt Cloud in Kelvanor."));
    }
    if (ticket.sha256 && !is_hex_digest(*ticket.sha256)) {
        return std::unexpected(unavailable("The cloud returned an invalid artifact checksum."));
    }
    return std::move(*url);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

bool is_header_name(std::string_view name) {
    constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               marks.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b <= 0x08) || (b >= 0x0a && b <= 0x1f) || b == 0x7f;
    });
}

std::expected<transfer::HttpHeaders, ApplicationError> artifact_headers(
    const DownloadTicket& ticket) {
    transfer::HttpHeaders headers = {{"Accept-Encoding", "identity"}};
    for (const auto& [name, value] : ticket.headers) {  // ascending by name
        const std::string lowered = lower(name);
        if (lowered == "host" || lowered == "connection" || lowered == "content-length" ||
            lowered == "accept-encoding" || lowered == "transfer-encoding") {
            return std::unexpected(unavailable("Unsupported cloud download header."));
        }
        if (!is_header_name(name) || !is_header_value(value)) {
            return std::unexpected(unavailable("Invalid cloud download header."));
        }
        headers.emplace_back(name, value);
    }
    return headers;
}

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, 1ms);
}

class TicketReply : public transfer::LimitedBody {
  public:
    TicketReply()
        : LimitedBody(ticket_limit, unavailable("Cloud download ticket exceeds its size limit.")) {}

    std::optional<ApplicationError> check_head(const transfer::HttpHead& head) override {
        return cloud_download_status_error(head.status);
    }
};

// The artifact's body into the staging file, created once its head passed.
class ArtifactReceiver : public transfer::HttpReceiver {
  public:
    ArtifactReceiver(std::filesystem::path staging, const DownloadTicket& ticket,
                     Clock::time_point deadline)
        : staging_path_(std::move(staging)), ticket_(ticket), deadline_(deadline) {}

    std::optional<ApplicationError> on_head(const transfer::HttpHead& head) override {
        if (auto error = cloud_download_status_error(head.status)) {
            return error;
        }
        const std::string* encoding = head.first("content-encoding");
        if (head.status != 200 || (encoding != nullptr && *encoding != "identity")) {
            return unavailable("Cloud download returned a partial or encoded artifact.");
        }
        if (head.body_length &&
            (*head.body_length > artifact_limit ||
             (ticket_.size_bytes != 0 && *head.body_length != ticket_.size_bytes))) {
            return unavailable(
                "The cloud artifact size differs from its ticket or exceeds 32 MiB.");
        }
        auto file = transfer::HashedStaging::create(staging_path_);
        if (!file) {
            return save_error();
        }
        file_.emplace(std::move(*file));
        return std::nullopt;
    }

    std::optional<ApplicationError> on_data(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > artifact_limit - file_->size()) {
            return unavailable("The cloud artifact exceeds the 32 MiB download limit.");
        }
        while (!bytes.empty()) {
            if (Clock::now() >= deadline_) {
                return timed_out("The cloud download timed out.");
            }
            const auto piece = bytes.first(std::min(bytes.size(), piece_bytes));
            if (!file_->append(piece)) {
                return save_error();
            }
            bytes = bytes.subspan(piece.size());
        }
        return std::nullopt;
    }

    std::optional<transfer::HashedStaging> file_{};

  private:
    std::filesystem::path staging_path_;
    const DownloadTicket& ticket_;
    Clock::time_point deadline_;
};

ApplicationError exchange_error(transfer::ExchangeFailure failure, Clock::time_point deadline) {
    if (failure.refused) {
        return std::move(*failure.refused);
    }
    // The exchange's own timeout is what was left of the overall limit; the HTTP client keeps
    // time by its own clock and may end a few milliseconds before the deadline does.
    if (failure.timed_out && Clock::now() + timer_slack >= deadline) {
        return overall_limit_error();
    }
    return cloud_transport_error(failure.timed_out);
}

std::string ticket_url(const application::AbsoluteUrl& base,
                       const application::DownloadArtifact& download) {
    application::AbsoluteUrl url = base;
    std::string path = url.path.empty() ? "/" : url.path;
    if (!path.ends_with('/')) {
        path += '/';
    }
    path += "v1/" + std::string(application::cloud_resource_wire_name(download.resource)) + "/" +
            transfer::path_segment(download.id) + "/artifacts/" +
            transfer::path_segment(download.artifact_id) + "/download-ticket";
    url.path = std::move(path);
    url.query.reset();
    url.fragment.reset();
    return transfer::url_text(url);
}

Json download_result(const application::CloudCatalogWorkerRequest& request,
                     const std::filesystem::path& destination, const DownloadTicket& ticket,
                     std::uint64_t bytes, const std::string& digest) {
    const auto& download = std::get<application::DownloadArtifact>(request.request);
    Json provenance = Json::object();
    provenance["domain"] = "orsolt_cloud_catalog";
    provenance["endpoint"] = request.endpoint;
    provenance["resource"] = application::to_json(request.request)["arguments"]["resource"];
    provenance["id"] = download.id;
    provenance["artifact_id"] = download.artifact_id;
    provenance["authorization_generation"] = request.authorization_generation;
    Json value = Json::object();
    value["status"] = "complete";
    value["telemetry_loaded"] = false;
    value["path"] = destination.string();
    value["bytes"] = bytes;
    value["sha256"] = digest;
    value["ticket_checksum_verified"] = ticket.sha256.has_value();
    value["ticket_size_verified"] = ticket.size_bytes != 0;
    value["file_name"] = ticket.file_name;
    value["content_type"] = ticket.content_type;
    value["provenance"] = std::move(provenance);
    value["downloaded_at_unix_ms"] = transfer::unix_ms_now();
    return value;
}

}  // namespace

Outcome download_cloud_artifact(const application::CloudCatalogWorkerRequest& request,
                                const application::AbsoluteUrl& base_url,
                                const CloudEnvironment& environment) {
    const auto& download = std::get<application::DownloadArtifact>(request.request);
    if (auto valid = application::validate_cloud_download(download); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (!request.staging_path) {
        return std::unexpected(unavailable("Missing application download lease."));
    }
    auto lease = check_export_lease(download.destination, *request.staging_path);
    if (!lease) {
        return std::unexpected(std::move(lease.error()));
    }
    auto client = build_cloud_client(environment);
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    const Clock::time_point deadline = Clock::now() + overall_limit;
    const transfer::HttpExchange ticket_exchange{
        .method = "POST",
        .url = ticket_url(base_url, download),
        .headers = {{"Authorization", "Bearer " + request.access_token},
                    {"Idempotency-Key", application::Uuid::random_v4().to_string()},
                    {"Accept", "application/json"}},
        .timeout = remaining(deadline)};
    TicketReply ticket_reply;
    if (auto performed = client->perform(ticket_exchange, ticket_reply); !performed) {
        return std::unexpected(exchange_error(std::move(performed.error()), deadline));
    }
    auto ticket = application::read_text_value<application::Record<DownloadTicket>>(
        ticket_reply.body(), ticket_limit);
    if (!ticket) {
        return std::unexpected(unavailable("The cloud returned an invalid download ticket."));
    }
    auto artifact_url = validate_download_ticket(*ticket, base_url.scheme == "http");
    if (!artifact_url) {
        return std::unexpected(std::move(artifact_url.error()));
    }
    auto headers = artifact_headers(*ticket);
    if (!headers) {
        return std::unexpected(std::move(headers.error()));
    }
    ArtifactReceiver receiver(lease->temporary, *ticket, deadline);
    const transfer::HttpExchange artifact_exchange{.method = "GET",
                                                   .url = transfer::url_text(*artifact_url),
                                                   .headers = std::move(*headers),
                                                   .timeout = remaining(deadline)};
    if (auto performed = client->perform(artifact_exchange, receiver); !performed) {
        return std::unexpected(exchange_error(std::move(performed.error()), deadline));
    }
    if (!receiver.file_) {
        return std::unexpected(save_error());
    }
    transfer::HashedStaging& file = *receiver.file_;
    const std::string digest = file.digest_hex();
    if (ticket->size_bytes != 0 && ticket->size_bytes != file.size()) {
        return std::unexpected(
            unavailable("The cloud artifact is incomplete; its size differs from the ticket."));
    }
    if (ticket->sha256 && lower(*ticket->sha256) != digest) {
        return std::unexpected(unavailable(
            "The cloud artifact checksum does not match its ticket. No download was published."));
    }
    if (!file.file().flush_to_disk() || !file.file().close()) {
        return std::unexpected(save_error());
    }
    if (Clock::now() >= deadline) {
        return std::unexpected(timed_out("The cloud download timed out before publication."));
    }
    if (!file.file().publish(lease->destination)) {
        std::error_code error;
        const bool exists =
            std::filesystem::exists(std::filesystem::symlink_status(lease->destination, error));
        if (exists && !error) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::conflict,
                "The download destination already exists. Inspect it or choose a new filename; "
                "it was not replaced."));
        }
        return std::unexpected(save_error());
    }
    return download_result(request, lease->destination, *ticket, file.size(), digest);
}

}  // namespace kelvanor::worker::cloud
