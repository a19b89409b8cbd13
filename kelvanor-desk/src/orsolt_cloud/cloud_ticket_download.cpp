#include "kelvanor-desk/orsolt_cloud/cloud_ticket_download.hpp"

#include "orsolt-api-client/transfer_helpers.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace kelvanor::desk {
namespace {

using orsolt::api::TransferError;

constexpr std::size_t piece_size = std::size_t{1} << 20;

TransferError cancelled() {
    return {.kind = TransferError::Kind::cancelled};
}

TransferError file_failure(std::error_code code) {
    return {.kind = TransferError::Kind::io, .io = code};
}

TransferError refused_status(const orsolt::api::HttpResponse& response) {
    orsolt::api::TransportError transport;
    transport.kind = orsolt::api::TransportError::Kind::send;
    transport.url = response.url;
    transport.cause_details = std::string(response.status < 500 ? "HTTP status client error ("
                                                                : "HTTP status server error (") +
                              orsolt::api::status_text(response.status) + ")";
    return {.kind = TransferError::Kind::transport, .transport = std::move(transport)};
}

std::string hex_of(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool same_digest(std::string_view computed, std::string_view expected) {
    return computed.size() == expected.size() &&
           std::equal(computed.begin(), computed.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::uint32_t download_per_mille(std::uint64_t done, std::uint64_t total) {
    if (total == 0) {
        return 350;
    }
    __extension__ using Wide = unsigned __int128;  // the product must not overflow
    const auto share = static_cast<Wide>(std::min(done, total)) * 630 / total;
    return 350 + static_cast<std::uint32_t>(share);
}

std::expected<void, TransferError> download_ticket_to_file(
    const orsolt::api::HttpClient& client, const orsolt::api::DownloadTicket& ticket,
    const std::filesystem::path& destination, const orsolt::api::CancelFlag& cancel,
    const DownloadProgress& progress) {
    if (orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    const auto part = orsolt::api::transfer_part_path(destination);
    auto request = orsolt::api::apply_transfer_headers({.url = ticket.url}, ticket.headers);
    if (!request) {
        return std::unexpected(request.error());
    }
    // The transfer races the cancel flag: it is read every 50 ms while bytes are awaited, so a
    // stopped download ends then rather than once the whole artifact has arrived.
    request->abandon = [cancel] { return orsolt::api::cancel_flag_is_set(cancel); };
    auto response = client.send(*request);
    if (!response && orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    if (!response) {
        return std::unexpected(
            TransferError{.kind = TransferError::Kind::transport, .transport = response.error()});
    }
    if (response->status >= 400 && response->status <= 599) {
        return std::unexpected(refused_status(*response));
    }
    if (orsolt::api::cancel_flag_is_set(cancel)) {
        return std::unexpected(cancelled());
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
    if (!file) {
        return std::unexpected(file_failure({errno, std::generic_category()}));
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    const std::string& body = response->body;
    std::uint64_t written = 0;
    for (std::size_t at = 0; at < body.size(); at += piece_size) {
        if (orsolt::api::cancel_flag_is_set(cancel)) {
            return std::unexpected(cancelled());
        }
        const std::size_t length = std::min(piece_size, body.size() - at);
        if (std::fwrite(body.data() + at, 1, length, file.get()) != length) {
            return std::unexpected(file_failure({errno, std::generic_category()}));
        }
        EVP_DigestUpdate(digest.get(), body.data() + at, length);
        written += length;
        if (progress) {
            progress(written, ticket.size_bytes);
        }
    }
    if (std::fflush(file.get()) != 0) {
        return std::unexpected(file_failure({errno, std::generic_category()}));
    }
    if (written != ticket.size_bytes) {
        return std::unexpected(TransferError::size_mismatch(written, ticket.size_bytes));
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(digest.get(), bytes, &length);
    const std::string computed = hex_of(bytes, length);
    if (ticket.sha256 && !same_digest(computed, *ticket.sha256)) {
        return std::unexpected(TransferError::checksum_mismatch(computed, *ticket.sha256));
    }
    file.reset();
    std::error_code renamed;
    std::filesystem::rename(part, destination, renamed);
    if (renamed) {
        return std::unexpected(file_failure(renamed));
    }
    return {};
}

}  // namespace kelvanor::desk
