/*
 * Uploads one file to cloud storage as numbered parts and then asks the cloud to assemble them. An
 * upload session says how many parts there are, how large they are and which ones storage already
 * holds, and the rest go up one after another in ascending order. Each attempt at a part gets its
 * own ticket from the cloud, then streams that slice of the file from disk to the address in the
 * ticket. Storage's entity tags are gathered by part number, and the completing call sends them
 * with the file's hash. The cancel flag is looked at around the network steps, so a request it
 * broke off is reported as a cancel, not as a failure.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_multipart_transfer.hpp"

#include "kelvanor-desk/orsolt_cloud/authorised_cloud_call.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"
#include "telemetry-lib/util/utf8.hpp"

#include "orsolt-api-client/transfer_helpers.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

namespace kelvanor::desk {
namespace {

using orsolt::api::ApiClient;
using orsolt::api::HttpMethod;
using orsolt::api::records::CompletedPart;
using orsolt::api::records::CompleteUploadResponse;
using orsolt::api::records::UploadPartTicket;
using Failure = std::unexpected<std::string>;

// The count includes the first attempt, so a part is retried at most twice.
constexpr int part_attempts = 3;

// A null flag means the upload cannot be cancelled.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

Failure stop() {
    return Failure(std::string(upload_cancelled_message));
}

// Tabs and bytes 32 to 255 but 127: storage may send text in any 8-bit encoding.
bool is_sendable_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 9 || (byte >= 32 && byte != 127);
    });
}

// An empty tag is still storage's confirmation of the part.
bool is_visible_etag(const std::string& etag) {
    // Stricter than the header check above: byte 195 may be sent in a header value but is refused
    // in a tag, which has to go back to the cloud in the completing call.
    return std::all_of(etag.begin(), etag.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 9 || (byte >= 32 && byte <= 126);
    });
}

// One slice of the file: numbers start at 1, the offset counts from the start of the file, and a
// length of 0 is valid and sends an empty body.
struct PartPlan {
    std::uint32_t number = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Upper limit for one read, however large a buffer the HTTP client offers; progress is reported
// after each such read.
constexpr std::size_t part_chunk_bytes = 65536;

// The part's bytes, streamed from the file a chunk at a time: a part is never held whole.
class PartReader {
  public:
    PartReader(const std::filesystem::path& path, const PartPlan& part, std::uint64_t file_size,
               ByteProgressReporter& reporter)
        : file_(path, std::ios::binary), part_(part), file_size_(file_size), reporter_(&reporter) {
        if (file_) {
            file_.seekg(static_cast<std::streamoff>(part.offset));
        }
    }

    // The operating system's text when the file cannot be opened or positioned.
    std::optional<std::string> open_error() const {
        if (!file_) {
            return io_error_text(std::error_code(errno, std::generic_category()));
        }
        return std::nullopt;
    }

    // The callback keeps a pointer to this reader, so the reader must stay where it is and outlive
    // any request that holds the source.
    orsolt::api::HttpBodySource source() {
        return {.size = part_.length, .read = [this](char* buffer, std::size_t capacity) {
                    return read(buffer, capacity);
                }};
    }

  private:
    // A file that ends early aborts the request rather than sending a short part.
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) {
        const std::uint64_t left = part_.length - read_;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>({left, capacity, part_chunk_bytes}));
        // Zero tells the client that the body is complete; an empty part gets here on its first
        // call.
        if (wanted == 0) {
            return std::size_t{0};
        }
        file_.read(buffer, static_cast<std::streamsize>(wanted));
        if (static_cast<std::size_t>(file_.gcount()) != wanted) {
            return std::nullopt;
        }
        // The count is relative to the part while the report is relative to the whole file: 100
        // bytes into a part at offset 1000 is reported as 1100. The last argument is true only on
        // the read that completes the part.
        read_ = std::min(read_ + wanted, part_.length);
        reporter_->report(part_.offset + read_, file_size_, read_ == part_.length);
        return wanted;
    }

    std::ifstream file_;
    PartPlan part_;
    std::uint64_t file_size_ = 0;
    // Borrowed from the caller, which must keep it alive as long as the reader.
    ByteProgressReporter* reporter_;
    std::uint64_t read_ = 0;
};

// Every check runs before anything is sent, so a malformed ticket fails here without touching the
// network.
std::expected<orsolt::api::HttpRequest, std::string> part_request(const UploadPartTicket& ticket,
                                                                  orsolt::api::HttpBodySource body,
                                                                  const CancelFlag& cancel) {
    // Storage may name any method: the ticket's token is sent as it stands.
    if (!orsolt::api::is_valid_method_token(ticket.method)) {
        return Failure(std::string(invalid_part_method_message));
    }
    orsolt::api::HttpRequest request{
        .method = HttpMethod::put, .method_token = ticket.method, .url = ticket.url};
    // The ticket's headers alone: storage takes no access token.
    for (const auto& [name, value] : ticket.headers) {
        if (!orsolt::api::is_valid_header_name(name)) {
            return Failure(std::string(invalid_part_header_name_message));
        }
        if (!is_sendable_value(value)) {
            return Failure(std::string(invalid_part_header_value_message));
        }
        request.headers.push_back({.name = name, .value = value});
    }
    request.body_source = std::move(body);
    // The flag is captured by value, so the request holds its own handle on it and can be broken
    // off while the body is still streaming.
    request.abandon = [cancel] { return cancelled(cancel); };
    return request;
}

// One attempt of one part; the ticket is the attempt's own.
std::expected<CompletedPart, std::string> send_part(const orsolt::api::HttpClient& client,
                                                    const UploadPartTicket& ticket,
                                                    const UploadItem& item, const PartPlan& part,
                                                    ByteProgressReporter& reporter,
                                                    const CancelFlag& cancel) {
    if (cancelled(cancel)) {
        return stop();
    }
    // Declared before the request that streams from it, and so destroyed after it.
    PartReader reader(item.path, part, item.descriptor.size_bytes, reporter);
    if (auto error = reader.open_error()) {
        return Failure(std::move(*error));
    }
    reporter.report(part.offset, item.descriptor.size_bytes);
    auto request = part_request(ticket, reader.source(), cancel);
    if (!request) {
        return Failure(request.error());
    }
    auto response = client.send(*request);
    // Checked before the response, because an abandoned request also comes back as an error and
    // would otherwise be shown as one.
    if (cancelled(cancel)) {
        return stop();
    }
    // The HTTP client's own account of a failed or refused part, as the storage address's.
    if (!response) {
        return Failure(http_client_error_text(std::move(response.error())));
    }
    if (response->status >= 400 && response->status <= 599) {
        return Failure(http_client_error_text(
            orsolt::api::TransportError::refused_status(response->status, response->url)));
    }
    // Without a usable tag the part cannot be listed in the completing call, so even a successful
    // status counts as a failed attempt.
    if (!response->etag || !is_visible_etag(*response->etag)) {
        return Failure(std::string(unconfirmed_part_message));
    }
    return CompletedPart{
        .part_number = part.number, .etag = *response->etag, .size_bytes = part.length};
}

// Tries one part until storage confirms it or the attempts run out, and then returns the last
// attempt's error. A failure to get a ticket ends the part at once, without a retry.
std::expected<CompletedPart, std::string> upload_part(
    CloudSession& session, const orsolt::api::HttpClient& client, const std::string& session_id,
    const UploadItem& item, const PartPlan& part, const CancelFlag& cancel,
    const std::function<ByteProgressReporter()>& reporter_of, const PartTransferPace& pace) {
    std::optional<std::string> last_error;
    std::optional<CompletedPart> confirmed;
    for (int attempt = 1; attempt <= part_attempts && !confirmed; ++attempt) {
        if (cancelled(cancel)) {
            return stop();
        }
        auto ticket = authorised_cloud_call(session, cancel, [&](const ApiClient& api) {
            return api.create_upload_part_ticket(session_id, part.number);
        });
        if (!ticket) {
            return Failure(ticket.error());  // a refused ticket is not a failed attempt
        }
        // A new reporter for each attempt, since a retry starts again at the part's offset and
        // must not carry over the progress of the failed one.
        ByteProgressReporter reporter = reporter_of();
        auto sent = send_part(client, *ticket, item, part, reporter, cancel);
        if (sent) {
            confirmed = *sent;
            break;
        }
        last_error = sent.error();
        // The pause grows with the attempt: a retry pause of 500 ms gives 500 ms and then 1000 ms,
        // with none after the last attempt. A cancel during the pause is noticed when the pause
        // ends.
        if (attempt < part_attempts && !cancelled(cancel)) {
            std::this_thread::sleep_for(pace.retry_pause * attempt);
        }
    }
    // A cancel wins even over a part that storage has just confirmed.
    if (cancelled(cancel)) {
        return stop();
    }
    if (confirmed) {
        return *confirmed;
    }
    return Failure(last_error.value_or(upload_part_failed_message));
}

}  // namespace

std::string upload_item_label(const UploadItem& item) {
    if (item.display_name && !telemetry::utf8::is_blank(*item.display_name)) {
        return *item.display_name;
    }
    return item.descriptor.file_name;
}

std::expected<CompleteUploadResponse, std::string> upload_file_in_parts(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& import_id, const UploadItem& item, const CancelFlag& cancel,
    std::uint16_t start, std::uint16_t end, std::function<void(ByteProgress)> progress,
    const PartTransferPace& pace) {
    const std::string label = "Uploading " + upload_item_label(item);
    if (cancelled(cancel)) {
        return stop();
    }
    // Made outside the lambda, so every run of the lambda sends the same key.
    const std::string session_key = random_uuid_v4();
    auto upload = authorised_cloud_call(session, cancel, [&](const ApiClient& api) {
        return api.create_upload_session(
            {.import_id = import_id, .client_file_id = item.descriptor.client_file_id},
            session_key);
    });
    if (!upload) {
        return Failure(upload.error());
    }
    if (cancelled(cancel)) {
        return stop();
    }
    // Ordered by part number, so the completing call lists the parts in ascending order even when
    // resumed and new ones are mixed.
    std::map<std::uint32_t, CompletedPart> confirmed;
    for (const auto& part : upload->completed_parts) {
        confirmed.emplace(part.part_number, part);
    }
    const auto reporter_of = [&] { return ByteProgressReporter(label, progress, start, end); };
    const std::uint64_t size = item.descriptor.size_bytes;
    for (std::uint32_t number = 1; number <= upload->total_parts; ++number) {
        // Parts confirmed by the session are not sent again, which is how an interrupted upload
        // resumes.
        if (confirmed.contains(number)) {
            continue;
        }
        // Sizes come from the description: a file that grew since is checked before this.
        const std::uint64_t offset = std::uint64_t{number - 1} * upload->part_size_bytes;
        // With a size of 25 and parts of 10, the offsets are 0, 10 and 20 and the lengths 10, 10
        // and 5. A fourth part would start at 30, past the end, and gets length 0 instead of a
        // wrapped subtraction.
        const PartPlan part{
            .number = number,
            .offset = offset,
            .length = offset >= size ? 0 : std::min(upload->part_size_bytes, size - offset)};
        auto sent =
            upload_part(session, upload_client, upload->id, item, part, cancel, reporter_of, pace);
        // One part that fails for good ends the whole upload, and the completing call is not made.
        if (!sent) {
            return Failure(sent.error());
        }
        confirmed.emplace(number, *sent);
    }
    orsolt::api::records::CompleteUploadRequest completion{.parts = {},
                                                           .sha256 = item.descriptor.sha256};
    for (auto& [number, part] : confirmed) {
        completion.parts.push_back(std::move(part));
    }
    // The completion key belongs to the item, so a later call for the same item repeats it, unlike
    // the session key, which is new on each call.
    return authorised_cloud_call(session, cancel, [&](const ApiClient& api) {
        return api.complete_upload(upload->id, completion, item.completion_key);
    });
}

}  // namespace kelvanor::desk
