#pragma once

// The saved layout of a page: its three column widths in rem and whether the
// files and video panels are collapsed. Pages saved before widths were kept
// in rem hold `column_widths` in pixels instead; they read converted and are
// written in rem only, so an older page is converted on its first save.

#include <array>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::workspace_document {

inline constexpr float pixels_per_rem = 14.0F;
// 307, 600 and 300 pixels at 14 pixels per rem.
inline constexpr std::array<float, 3> default_column_widths_rems = {21.928572F, 42.857143F,
                                                                    21.428572F};

struct TelemetryPageLayout {
    std::array<float, 3> column_widths_rems = default_column_widths_rems;
    bool files_collapsed = false;
    bool video_collapsed = false;
    static const RecordSpec<TelemetryPageLayout>& spec();  // the written form
};

struct TelemetryPageLayoutKind {
    using Value = TelemetryPageLayout;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value) { return Record<TelemetryPageLayout>::write(value); }
    static SchemaType schema_type();
};

}  // namespace kelvanor::application::records::workspace_document
