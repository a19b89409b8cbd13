/*
 * Downloads one outing or recording from a device link into a staging file and then publishes it
 * under the destination the caller chose. export_device_outing checks the request, the link and
 * the lease before any HTTP request goes out. ExportReceiver then takes the reply, refusing a bad
 * status or an oversized body and creating the staging file only for an accepted head. Once the
 * exchange has ended, the byte count is compared with the declared length, and the file is flushed
 * and closed before it is published. The success value reports the size, the SHA-256 digest and
 * where the data came from.
 */
#include "kelvanor-worker/devices/device_export.hpp"

#include "../transfer/export_lease.hpp"
#include "../transfer/hashed_staging.hpp"
#include "../transfer/unix_time.hpp"
#include "../transfer/url_text.hpp"
#include "device_rpc.hpp"
#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/devices/device_outing_link.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
namespace kinds = application::kinds;

// 32 * 1024 * 1024 bytes. size_limit_error names the figure in its text, so the two must change
// together.
constexpr std::uint64_t export_limit = 33'554'432;

// The JSON the worker is handed: the user's download arguments together with the staging path,
// which check_export_lease later compares with the destination.
struct ExportRequest {
    application::records::device::Download arguments{};
    std::string staging_path{};
    static const application::RecordSpec<ExportRequest>& spec();
};

// The static local is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const application::RecordSpec<ExportRequest>& ExportRequest::spec() {
    static const auto spec = application::declare_record<ExportRequest>(
        {.name = "WorkerRequest", .identity = "kelvanor_analysis::device::export::WorkerRequest"},
        {application::field<&ExportRequest::arguments,
                            application::Record<application::records::device::Download>>(
             "arguments", {.description = "the link and the destination"}),
         application::field<&ExportRequest::staging_path, kinds::Text>(
             "staging_path", {.description = "the staging file leased beside the destination"})});
    return spec;
}

// Shared by each step that touches the file: creating it, appending to it, flushing, closing and
// publishing. The one exception is a destination that already exists, which is reported as a
// conflict.
ApplicationError save_error() {
    return ApplicationError::make(
        ErrorCode::unavailable,
        "The device export could not be saved. Check the destination directory and free space.");
}

ApplicationError size_limit_error() {
    return ApplicationError::make(
        ErrorCode::limit_exceeded,
        "Assistant device exports support up to 32 MiB of decoded data. Use Orsolt's native "
        "export for larger outings.");
}

ApplicationError incomplete_error() {
    return ApplicationError::make(ErrorCode::unavailable, "The device export is incomplete.");
}

// Sorts a refused status by what the caller can do about it: 404 is not_found, 429 and 500 to 599
// are busy, and the rest are unavailable. So 503 gives busy, while a 302 gives unavailable. The
// number also goes into the details, so callers need not parse the message.
ApplicationError status_error(long status) {
    const ErrorCode code = status == 404 ? ErrorCode::not_found
                           : status == 429 || (status >= 500 && status <= 599)
                               ? ErrorCode::busy
                               : ErrorCode::unavailable;
    ApplicationError error =
        ApplicationError::make(code, "The device returned HTTP " + std::to_string(status) +
                                         ". No data was loaded and redirects were not followed.");
    error.details["http_status"] = status;
    return error;
}

// path::extension() keeps its leading dot, hence the "." put before the format. With format "kln",
// "/data/a.kln" passes, but "/data/a.kln.bak" fails because only the last extension counts. The
// comparison is case-sensitive, so "/data/a.KLN" fails too.
bool ends_with_extension(const std::string& destination, const std::string& format) {
    const std::string extension = std::filesystem::path(destination).extension().string();
    return extension == "." + format;
}

// Runs before the lease is checked and before any connection is made. The link is parsed first
// because the extension the destination must carry comes from the link's format.
std::expected<application::DeviceOutingLink, ApplicationError> check_device_download(
    const application::records::device::Download& download) {
    auto link = application::parse_device_outing_link(download.link);
    if (!link) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, link.error()));
    }
    if (!application::is_acceptable_destination(download.destination) ||
        !ends_with_extension(download.destination, link->format)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Choose a new absolute filename with the link's .kln or .xkln extension."));
    }
    return std::move(*link);
}

// The declared length: the decoded length the device names, else the exact
// length of a plain body.
std::optional<std::uint64_t> declared_length(const transfer::HttpHead& head) {
    if (const std::string* decoded = head.first("x-orsolt-decoded-content-length")) {
        // A header value that does not parse as a decimal is no error; the plain body length is
        // used instead.
        if (auto value = transfer::read_unsigned_decimal(*decoded)) {
            return value;
        }
    }
    return head.body_length;
}

// Receives the body into the staging file, which is created only once the
// head has been accepted.
class ExportReceiver : public transfer::HttpReceiver {
  public:
    explicit ExportReceiver(std::filesystem::path staging) : staging_path_(std::move(staging)) {}

    // Returning an error refuses the reply, and an empty optional accepts it. The status comes
    // first so that an error page is never measured or saved as an export.
    std::optional<ApplicationError> on_head(const transfer::HttpHead& head) override {
        if (head.status < 200 || head.status > 299) {
            return status_error(head.status);
        }
        declared_ = declared_length(head);
        // Refusing on the declared length alone avoids creating a file for a body that could not
        // be kept. A reply that declares nothing passes here and is held to the limit chunk by
        // chunk in on_data.
        if (declared_ && *declared_ > export_limit) {
            return size_limit_error();
        }
        auto file = transfer::HashedStaging::create(staging_path_);
        if (!file) {
            return save_error();
        }
        file_.emplace(std::move(*file));
        // The export is published only when exactly the declared length
        // arrived, so the reserved length is the file's own.
        if (declared_) {
            file_->file().reserve(*declared_);
        }
        return std::nullopt;
    }

    // Relies on on_head having accepted the reply, since that is what fills file_.
    std::optional<ApplicationError> on_data(std::span<const std::uint8_t> bytes) override {
        // Comparing with the room left avoids adding two sizes. The subtraction cannot wrap,
        // because no chunk that would take the file past the limit is ever appended. With 10 bytes
        // of room, a chunk of 10 is accepted and one of 11 is refused.
        if (bytes.size() > export_limit - file_->size()) {
            return size_limit_error();
        }
        if (!file_->append(bytes)) {
            return save_error();
        }
        return std::nullopt;
    }

    // Public because export_device_outing reads both once the exchange is over: declared_ to check
    // completeness, file_ to finish and publish the export.
    std::optional<std::uint64_t> declared_{};
    std::optional<transfer::HashedStaging> file_{};

  private:
    std::filesystem::path staging_path_;
};

// The items of the URL's path split at every slash, counted from one (the
// empty item before the leading slash being the first).
std::optional<std::string> path_item(const std::string& path, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t item = 1; item < number; ++item) {
        const auto slash = path.find('/', start);
        if (slash == std::string::npos) {
            return std::nullopt;
        }
        start = slash + 1;
    }
    // For "/a/b/c/d" and item 4, start moves 0, 1, 3, 5 and the slash at 6 ends the item, giving
    // "c". For the last item find returns npos, and substr cuts the oversized count down to the
    // rest of the path.
    return path.substr(start, path.find('/', start) - start);
}

Json source_json(const application::DeviceOutingLink& link) {
    Json source = Json::object();
    source["origin"] = "orsolt_device";
    source["url"] = transfer::url_text(link.url);
    // The empty first item counts, so item 4 is the third named segment and item 6 the fifth. A
    // recording is looked up only for the xkln format; a path that is too short gives null.
    const auto outing = path_item(link.url.path, 4);
    const auto recording = link.format == "xkln" ? path_item(link.url.path, 6) : std::nullopt;
    source["outing"] = outing ? Json(*outing) : Json(nullptr);
    source["recording"] = recording ? Json(*recording) : Json(nullptr);
    source["format"] = link.format;
    source["name"] = link.name;
    return source;
}

}  // namespace

// Each failure returns at once, and nothing appears under the destination until publish succeeds,
// which is the last step that can fail.
Outcome export_device_outing(Json context) {
    auto request = application::read_value<application::Record<ExportRequest>>(std::move(context));
    if (!request) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "Invalid private device export request."));
    }
    auto link = check_device_download(request->arguments);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    auto lease = check_export_lease(request->arguments.destination, request->staging_path);
    if (!lease) {
        return std::unexpected(std::move(lease.error()));
    }
    auto client = build_device_http_client();
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    ExportReceiver receiver(lease->temporary);
    const transfer::HttpExchange exchange{.method = "GET", .url = transfer::url_text(link->url)};
    if (auto performed = client->perform(exchange, receiver); !performed) {
        // A refusal carried by the failure is passed on unchanged, so a size or status error keeps
        // its own wording. Without one, the exchange itself broke and the general transport error
        // is used.
        return std::unexpected(performed.error().refused ? std::move(*performed.error().refused)
                                                         : device_transport_error());
    }
    if (!receiver.file_) {
        return std::unexpected(save_error());  // the head never reached the export
    }
    transfer::HashedStaging& file = *receiver.file_;
    // An empty file is incomplete even if the device declared a length of 0. When no length was
    // declared, being non-empty is the only check on completeness.
    if (file.size() == 0 || (receiver.declared_ && *receiver.declared_ != file.size())) {
        return std::unexpected(incomplete_error());
    }
    // Flushing and closing come before publishing, so a write error that surfaces late still stops
    // the export before the destination name exists.
    if (!file.file().flush_to_disk() || !file.file().close()) {
        return std::unexpected(save_error());
    }
    // A destination can appear while the download runs, so an existing file is recognised here
    // too, and it gets its own conflict error instead of the general save error.
    if (auto published = file.file().publish(lease->destination); !published) {
        return std::unexpected(
            published.error() == std::errc::file_exists
                ? ApplicationError::make(ErrorCode::conflict,
                                         "The destination already exists; it was not replaced.")
                : save_error());
    }
    Json value = Json::object();
    value["destination"] = lease->destination.string();
    value["bytes"] = file.size();
    value["sha256"] = file.digest_hex();
    value["source"] = source_json(*link);
    value["completed_at_unix_ms"] = transfer::unix_ms_now();
    value["status"] = "complete";
    // Constant, since this path only stores the bytes and never reads the telemetry in them.
    value["telemetry_loaded"] = false;
    return value;
}

}  // namespace kelvanor::worker::devices
