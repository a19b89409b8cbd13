/*
 * Reads a saved page layout whose column widths are in rem or in older pixels, and yields a
 * TelemetryPageLayout that knows only rem. The read first fills a lenient record whose members may
 * all be missing, then settled_widths picks the widths.
 */
#include "kelvanor-application/records/workspace_document/page_layout_records.hpp"

#include <optional>

namespace kelvanor::application::records::workspace_document {

using application::field;

namespace {

using Widths = kinds::FixedArray<kinds::F32, 3>;

// What a saved layout may hold, the older pixel widths included.
struct TelemetryPageLayoutFields {
    // The optionals keep "not saved" apart from a saved width until settled_widths has chosen.
    std::optional<std::array<float, 3>> column_widths_rems{};
    std::optional<std::array<float, 3>> column_widths{};
    bool files_collapsed = false;
    bool video_collapsed = false;
    static const RecordSpec<TelemetryPageLayoutFields>& spec() {
        using F = TelemetryPageLayoutFields;
        static const auto spec = declare_record<F>(
            {.name = "TelemetryPageLayoutFields",
             .identity = "kelvanor_desk::page::TelemetryPageLayoutFields",
             .unknown_keys = UnknownKeys::skip},
            // Every member has a default, so any prefix of the positional form is complete.
            {field<&F::column_widths_rems, kinds::Optional<Widths>>(
                 "column_widths_rems",
                 {.defaulted = true, .description = "the three column widths in rem"}),
             field<&F::column_widths, kinds::Optional<Widths>>(
                 "column_widths",
                 {.defaulted = true, .description = "the column widths in pixels of older pages"}),
             field<&F::files_collapsed, kinds::Bool>("files_collapsed", {.defaulted = true}),
             field<&F::video_collapsed, kinds::Bool>("video_collapsed", {.defaulted = true})});
        return spec;
    }
};

std::array<float, 3> settled_widths(const TelemetryPageLayoutFields& fields) {
    // Rem widths win when both are present; the pixel widths are then ignored, not merged.
    if (fields.column_widths_rems) {
        return *fields.column_widths_rems;
    }
    if (fields.column_widths) {
        std::array<float, 3> rems{};
        for (std::size_t i = 0; i < rems.size(); ++i) {
            rems[i] = (*fields.column_widths)[i] / pixels_per_rem;
        }
        return rems;
    }
    // Reached when neither form was saved, so an empty record loads with default widths and both
    // panels open.
    return default_column_widths_rems;
}

}  // namespace

// Has no key for pixel widths, so a layout written through this description holds rem only.
const RecordSpec<TelemetryPageLayout>& TelemetryPageLayout::spec() {
    using L = TelemetryPageLayout;
    static const auto spec =
        declare_record<L>({.name = "TelemetryPageLayout",
                           .identity = "kelvanor_desk::page::TelemetryPageLayout",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&L::column_widths_rems, Widths>("column_widths_rems"),
                           field<&L::files_collapsed, kinds::Bool>("files_collapsed"),
                           field<&L::video_collapsed, kinds::Bool>("video_collapsed")});
    return spec;
}

ReadResult TelemetryPageLayoutKind::read(Json& value, Value& out, const ReadContext& context) {
    TelemetryPageLayoutFields fields;
    // A failed read returns before out is assigned, so the caller's value stays as it was.
    if (auto read = Record<TelemetryPageLayoutFields>::read(value, fields, context); !read) {
        return read;
    }
    // The values go by position. Both flags are bool, so swapping them would compile and collapse
    // the wrong panel.
    out = {settled_widths(fields), fields.files_collapsed, fields.video_collapsed};
    return {};
}

// Taken from the lenient record to agree with what read accepts; the description of
// TelemetryPageLayout lacks the pixel key and the defaults.
SchemaType TelemetryPageLayoutKind::schema_type() {
    return Record<TelemetryPageLayoutFields>::schema_type();
}

}  // namespace kelvanor::application::records::workspace_document
