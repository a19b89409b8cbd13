#include "kelvanor-desk/page/structural/published_page.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk::structural {

namespace {

using application::Json;
using application::records::layout::LayoutItem;

Json items_json(const std::vector<LayoutItem>& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(application::write_value<application::Record<LayoutItem>>(item));
    return list;
}

Json page_settings_json(const TelemetryPage& page) {
    application::records::workspace::PageSettings settings{
        .column_widths_rems = page.layout.column_widths_rems,
        .files_collapsed = page.layout.files_collapsed,
        .video_collapsed = page.layout.video_collapsed,
        .show_sectors = page.show_sectors};
    return application::write_value<
        application::Record<application::records::workspace::PageSettings>>(settings);
}

}  // namespace

Json published_page_element(const TelemetryPage& page, const kui::App& app) {
    Json element = Json::object();
    element["id"] = page.id.to_string();
    element["name"] = page.name;
    element["rows"] = page.rows.size();
    element["settings"] = page_settings_json(page);
    // A container beyond the limits is published without items, never with a shortened list.
    const auto items = page_layout_items(page, app);
    if (items)
        element["items"] = items_json(*items);
    element["configurations"] = Json::array();
    element["empty_configuration"] = page.is_empty();
    const auto expanded = page.find_item_by_entity(app);
    element["expanded"] = expanded ? Json(expanded->to_string()) : Json(nullptr);
    if (const auto column = column_layout_items(page, app)) {
        element["column"] = {{"video_fraction", static_cast<double>(column->video_height)},
                             {"items", items_json(column->items)}};
    }
    return element;
}

}  // namespace kelvanor::desk::structural
