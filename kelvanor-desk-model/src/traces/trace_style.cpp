#include "kelvanor-desk-model/traces/trace_style.hpp"

#include <cmath>

#include "kelvanor-application/records/value_kinds.hpp"

namespace kelvanor::desk::traces {
namespace {

namespace kinds = application::kinds;
using application::Json;

// A number kind with the bounds the schema publishes; reading accepts any number, as the
// trace clamps what it draws.
template <typename Base, const char* Format, int MinimumTenths, int MaximumTenths>
struct BoundedNumber {
    using Value = typename Base::Value;
    static application::ReadResult read(const Json& value, Value& out,
                                        const application::ReadContext& context) {
        return Base::read(value, out, context);
    }
    static Json write(const Value& value) { return Base::write(value); }
    static application::SchemaType schema_type() {
        return {Format, std::string(Format) + " bounded", true, [](application::SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "number";
                    schema["format"] = Format;
                    schema["minimum"] = bound(MinimumTenths);
                    schema["maximum"] = bound(MaximumTenths);
                    return schema;
                }};
    }
    // Whole bounds are written as integers, others as fractions.
    static Json bound(int tenths) {
        if (tenths % 10 == 0)
            return Json(tenths / 10);
        return Json(tenths / 10.0);
    }
};

constexpr char kDouble[] = "double";
constexpr char kFloat[] = "float";
using FillOpacity = BoundedNumber<kinds::F64, kDouble, 0, 10>;
using PointRadius = BoundedNumber<kinds::F32, kFloat, 5, 80>;

// The text of a string, or of the one key of an object whose value is null.
std::optional<std::string> variant_text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
        return value.begin().key();
    return std::nullopt;
}

constexpr double min_fill_opacity = 0.0;
constexpr double max_fill_opacity = 1.0;
constexpr float min_point_radius = 0.5F;
constexpr float max_point_radius = 8.0F;

}  // namespace

std::expected<void, application::ApplicationError> validate_trace_style(double fill_opacity,
                                                                        float point_radius) {
    using application::ApplicationError;
    using application::ErrorCode;
    if (!std::isfinite(fill_opacity) || fill_opacity < min_fill_opacity ||
        fill_opacity > max_fill_opacity)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, fill_opacity_range_message));
    if (!std::isfinite(point_radius) || point_radius < min_point_radius ||
        point_radius > max_point_radius)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, point_radius_range_message));
    return {};
}

const application::UnitEnumSpec& unit_enum_spec(LineStyle) {
    static const application::UnitEnumSpec spec{
        .name = "LineStyle",
        .identity = "kelvanor_desk::traces::LineStyle",
        .names = {"Solid", "Dashed", "Points", "Invisible"}};
    return spec;
}

const application::RecordSpec<TraceSettings>& TraceSettings::spec() {
    static const auto spec = application::declare_record<TraceSettings>(
        {.name = "TraceSettings", .identity = "kelvanor_desk::traces::TraceSettings"},
        {application::field<&TraceSettings::fill_opacity, FillOpacity>("fill_opacity"),
         application::field<&TraceSettings::line_style, application::UnitEnum<LineStyle>>(
             "line_style"),
         application::field<&TraceSettings::point_radius, PointRadius>("point_radius"),
         application::field<&TraceSettings::show_value, kinds::Bool>("show_value")});
    return spec;
}

std::optional<DrawnLaps> read_drawn_laps(const Json& value) {
    const auto text = variant_text(value);
    if (!text)
        return std::nullopt;
    return *text == "all" ? DrawnLaps::All : DrawnLaps::Selected;
}

std::optional<ColorBy> read_color_by(const Json& value) {
    const auto text = variant_text(value);
    if (!text)
        return std::nullopt;
    return *text == "outing" ? ColorBy::Outing : ColorBy::Lap;
}

}  // namespace kelvanor::desk::traces
