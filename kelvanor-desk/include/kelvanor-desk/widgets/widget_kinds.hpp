#pragma once
// The seven kinds of widget a telemetry page holds, in their fixed order (value, table,
// histogram, scatter, track_map, stint, events), each with what the rest of the program needs
// to handle a widget of that kind without knowing it: the catalogue entry that `widgets.kinds`
// publishes (kind, settings feature, description, settings schema without "required", default
// settings, channel bounds), the construction of a new saved widget from partial settings and
// channels, its channel slots, its width weight in a row and its data mode.
//
// Construction runs in this order and reports the first failure, all invalid_arguments unless a
// script binding says otherwise: the channel count ("{kind} needs {min}–{max} channels, in the
// documented order."), the settings laid over the kind's defaults ("Settings must be an
// object.", "Unknown {feature} setting '{name}'." or the reader's message), the kind's checks,
// and the saved widget with a fresh identity and width 1.0. The result is {"type", "widget"}.

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/widgets/widget_channel_slots.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::Json;
using WidgetChannels = std::vector<application::records::plot::PersistedTelemetryPlotChannel>;

using WidgetConstruct = std::function<std::expected<Json, ApplicationError>(
    const Json& settings, WidgetChannels channels, const LibraryScripts& library)>;

struct WidgetKindDescriptor {
    Json catalog_entry;
    std::string_view kind;
    WidgetConstruct construct;
    WidgetChannelSlots slots;
    float default_width = 1.0F;
    std::uint8_t data_mode = 0;
};

// The kinds in catalogue order, built once on first use and shared by every thread after that
// (nothing in them changes at run time).
const std::vector<WidgetKindDescriptor>& widget_kinds();
// A fresh list, built as widget_kinds() was.
std::vector<WidgetKindDescriptor> build_widget_kinds();

// The first kind whose id equals `kind` byte for byte.
const WidgetKindDescriptor* find_widget_kind(const std::vector<WidgetKindDescriptor>& kinds,
                                             std::string_view kind);

// {"kinds": [catalogue entries in order]}.
Json widget_kinds_answer(const std::vector<WidgetKindDescriptor>& kinds);

}  // namespace kelvanor::desk
