/*
 * Turns each kind of cloud failure into the text handed to its caller and logs one error record
 * for it. The public text functions differ only in the type name and in how the text is read from
 * the error; a shared template renders the text and then logs. The record carries the type name
 * alone, so the error's own text reaches the caller but not this log line.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_error_texts.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// The text first, then the record: the error is gone once the caller has its text.
template <typename Error, typename Render>
std::string logged_text(Error error, const char* type_name, Render render) {
    // If rendering throws, no record is written for the failure.
    std::string text = render(error);
    log_cloud_failure(type_name);
    return text;
}

}  // namespace

// Takes only a type name, so callers have no way to pass error details into the record. The level
// test skips the call when errors are filtered out.
void log_cloud_failure(const char* type_name) {
    auto logger = telemetry::module_logger(cloud_runtime_log_target);
    if (logger->should_log(spdlog::level::err)) {
        logger->error("Orsolt Cloud request failed ({})", type_name);
    }
}

std::string api_error_text(orsolt::api::ApiError error) {
    return logged_text(std::move(error), api_error_type_name,
                       [](const orsolt::api::ApiError& e) { return e.text(); });
}

std::string http_client_error_text(orsolt::api::TransportError error) {
    return logged_text(std::move(error), http_client_error_type_name,
                       [](const orsolt::api::TransportError& e) { return e.message(); });
}

std::string device_authorization_error_text(orsolt::api::DeviceAuthorizationError error) {
    return logged_text(std::move(error), device_authorization_error_type_name,
                       [](const orsolt::api::DeviceAuthorizationError& e) { return e.text(); });
}

std::string io_error_text(std::error_code error) {
    return logged_text(error, io_error_type_name,
                       [](const std::error_code& e) { return orsolt::api::io_error_message(e); });
}

std::string transfer_error_text(orsolt::api::TransferError error) {
    return logged_text(std::move(error), transfer_error_type_name,
                       [](const orsolt::api::TransferError& e) { return e.text(); });
}

std::string credential_store_error_text(platform::CredentialStoreError error) {
    return logged_text(std::move(error), credential_store_error_type_name,
                       [](const platform::CredentialStoreError& e) {
                           // Two kinds get a lead-in that names the secure storage; the others
                           // return the stored text as it is. Without a default label, a compiler
                           // that warns about unhandled enumerators can point out a new kind,
                           // which would otherwise get the plain text.
                           switch (e.kind) {
                               case platform::CredentialStoreError::Kind::unavailable:
                                   return "Couldn't access platform secure storage: " + e.text;
                               case platform::CredentialStoreError::Kind::failed:
                                   return "Platform secure storage failure: " + e.text;
                               case platform::CredentialStoreError::Kind::invalid_argument:
                               case platform::CredentialStoreError::Kind::ambiguous:
                               case platform::CredentialStoreError::Kind::not_text:
                                   break;
                           }
                           return e.text;
                       });
}

}  // namespace kelvanor::desk
