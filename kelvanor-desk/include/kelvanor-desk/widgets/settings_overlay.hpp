#pragma once
// Partial settings laid over a record's defaults, as the assistant gives them: the input must be
// an object ("Settings must be an object."), each member must be one the defaults have
// ("Unknown {feature} setting '{name}'."), given members replace the defaults (null too), and the
// merged object is read back as the record (the reader's message on failure). The record's own
// value checks are the caller's next step.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {

template <class R>
std::expected<R, application::ApplicationError> overlay_settings_object(
    const R& defaults, const application::Json& input, std::string_view feature) {
    using application::ApplicationError;
    using application::ErrorCode;
    application::Json merged = application::write_value<application::Record<R>>(defaults);
    if (!input.is_object())
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Settings must be an object."));
    for (const auto& [key, value] : input.items()) {
        if (!merged.contains(key))
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "Unknown " + std::string(feature) + " setting '" + key + "'."));
        merged[key] = value;
    }
    auto record = application::read_value<application::Record<R>>(std::move(merged));
    if (!record)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, std::move(record.error())));
    return std::move(*record);
}

// The plot axis and trace instances, each followed by its record's value checks (the axis
// settings checks; "Fill opacity must be between 0 and 1.", "Point radius must be between 0.5
// and 8.").
std::expected<application::records::plot::AxisSettings, application::ApplicationError>
apply_partial_axis_settings(const application::Json& input);
std::expected<application::records::plot::TraceSettings, application::ApplicationError>
apply_partial_trace_settings(const application::Json& input);

}  // namespace kelvanor::desk
