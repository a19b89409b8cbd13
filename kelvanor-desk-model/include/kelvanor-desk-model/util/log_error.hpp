#pragma once
// For results whose error nobody else reports: the error's text is logged (Error, target
// "kelvanor_desk::util") and dropped; a success does nothing. An application error's text is
// its message alone, without its code or details; a UI error's is its message.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "ui-framework/error.hpp"

namespace kelvanor::desk {

void log_error_text(std::string_view text);

template <class T>
void log_error(const std::expected<T, std::string>& result) {
    if (!result)
        log_error_text(result.error());
}

template <class T>
void log_error(const std::expected<T, application::ApplicationError>& result) {
    if (!result)
        log_error_text(result.error().message);
}

template <class T>
void log_error(const std::expected<T, kui::UiError>& result) {
    if (!result)
        log_error_text(result.error().message);
}

}  // namespace kelvanor::desk
