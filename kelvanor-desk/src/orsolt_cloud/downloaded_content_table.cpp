// A Downloaded Content row as drawn: the copy's kind, its name (a lap's or an outing's page in
// the web app beside it), its track, the user and team it was kept for with their pictures, when
// it was imported and its size, each cut to one line with the whole text in a tooltip; then its
// Delete Locally button. The rows scroll under the kit's scrollbar, keeping their widths when the
// panel is narrower.

#include "kelvanor-desk/orsolt_cloud/downloaded_content_table.hpp"

#include "kelvanor-desk/components/body_with_scrollbar.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_click.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_table_cells.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_content_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"

#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <map>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

// Fixed, so that the buttons of different rows line up.
constexpr float delete_button_width_px = 138;
constexpr float downloaded_link_gap_px = 4;
// The columns' widths and the action column together.
constexpr float table_min_width_px = 1098;

// Picture addresses by user id and by team id. A download carries just the ids and names, so its
// pictures have to come from the cached scopes.
struct ScopePictures {
    std::map<std::string, std::string> users;
    std::map<std::string, std::string> teams;
};

// emplace keeps an entry that is already there, so the first scope with a picture wins. A scope
// without one adds nothing: if user u1 appears twice and just the second has an avatar, the
// second's is used.
ScopePictures scope_pictures(const std::vector<CachedCloudScope>& scopes) {
    ScopePictures pictures;
    for (const CachedCloudScope& scope : scopes) {
        if (scope.user.avatar_url)
            pictures.users.emplace(scope.user.id, *scope.user.avatar_url);
        if (scope.team.logo_url)
            pictures.teams.emplace(scope.team.id, *scope.team.logo_url);
    }
    return pictures;
}

// An id that no cached scope knows gives no picture, and the cell then shows initials.
std::optional<std::string> picture_of(const std::map<std::string, std::string>& pictures,
                                      const std::string& id) {
    const auto found = pictures.find(id);
    return found == pictures.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The width comes from the column's entry, which keeps the cells of one column aligned from row to
// row.
kui::Div downloaded_table_cell(const DownloadedContentColumn& column) {
    return cloud_table_cell(column.width_px);
}

kui::AnyElement downloaded_cell_text(std::string text, const DownloadedContentColumn& column) {
    return cloud_cell_text(std::move(text), "downloaded-cell-", column.label, column.number);
}

kui::AnyElement downloaded_text_cell(std::string text, const DownloadedContentColumn& column) {
    return kui::into_any(
        downloaded_table_cell(column).child(downloaded_cell_text(std::move(text), column)));
}

// A lap's or an outing's name with its page in the web app; a Track Definition has none.
kui::AnyElement downloaded_name_cell(const ManagedDownload& download,
                                     const DownloadedContentColumn& column) {
    auto cell = downloaded_table_cell(column);
    // The link comes after the text, so it stands to the right of the name with the gap between
    // them.
    cell.gap(kui::px(downloaded_link_gap_px)).child(downloaded_cell_text(download.name, column));
    // Whether there is a link is left to downloaded_content_web_url: no address, no button. The
    // address can be moved out because nothing reads it later.
    if (std::optional<std::string> url = downloaded_content_web_url(download.key))
        cell.child(render_external_link_button(std::string("external-") + column.label,
                                               std::move(*url), "Open in Orsolt Cloud"));
    return kui::into_any(std::move(cell));
}

// The user or team with its picture, or its initials without one.
kui::AnyElement downloaded_avatar_cell(std::string name, std::optional<std::string> picture,
                                       const DownloadedContentColumn& column) {
    auto cell = downloaded_table_cell(column);
    // The name is copied for the tooltip and for the option row, so the full text stays available
    // when the cell cuts it. The picture is used once and moved.
    cell.tooltip(kit::text_tooltip(kui::SharedString(name)))
        .child(render_option_row(name, CloudAvatar{.text = name, .image_url = std::move(picture)}));
    return kui::into_any(std::move(cell));
}

// Builds the button but deletes nothing itself: the click goes to confirm_delete_download. The row
// index serves the element id alone and says nothing about which download is meant.
kui::AnyElement downloaded_delete_button(const OrsoltCloudEntity& cloud,
                                         const ManagedDownload& download, std::size_t index) {
    auto box = kui::div();
    box.flex_none().w(kui::px(delete_button_width_px));
    box.child(render_dialog_button(DialogButton{
        .id = "delete-managed-download-" + std::to_string(index),
        .label = "Delete Locally",
        .style = ButtonKind::destructive,
        .disabled = false,
        .on_click = on_cloud(cloud,
                             [key = download.key](OrsoltCloud& s, kui::Window& window, auto& cx) {
                                 // The key was copied into the callback when the row was drawn.
                                 // The click comes later, when the rows may have been sorted or
                                 // filtered anew, so a reference to the download or its index
                                 // could point at something else.
                                 s.confirm_delete_download(key, window, cx);
                             }),
        .icon = std::string("icons/figma-trash.svg")}));
    return kui::into_any(std::move(box));
}

// Puts one download's cells in a line, in the order of downloaded_content_columns.
kui::AnyElement downloaded_row(const OrsoltCloudEntity& cloud, const ManagedDownload& download,
                               std::size_t index, const ScopePictures& pictures) {
    // The cells below pick their columns by position, such as 3 for the user and 4 for the team.
    // Anyone who reorders the column table must reorder these cells too, or values take the wrong
    // widths and labels.
    const auto& columns = downloaded_content_columns;
    // Both names may have been stored empty; the replacement text also feeds the avatar, so the
    // initials come from it.
    const std::string user = download.user_name.empty() ? "Unknown user" : download.user_name;
    const std::string team = download.team_name.empty() ? "Unknown team" : download.team_name;
    auto line = cloud_table_row(index);
    // The growing empty box near the end takes the spare width, which pushes the delete button to
    // the row's right edge on a wide panel.
    line.child(downloaded_text_cell(downloaded_kind_label(download.key.kind), columns[0]))
        .child(downloaded_name_cell(download, columns[1]))
        .child(downloaded_text_cell(download.track_name.value_or("\u2014"), columns[2]))
        .child(downloaded_avatar_cell(user, picture_of(pictures.users, download.key.user_id),
                                      columns[3]))
        .child(downloaded_avatar_cell(team, picture_of(pictures.teams, download.key.team_id),
                                      columns[4]))
        .child(downloaded_text_cell(format_cloud_timestamp(download.imported_at), columns[5]))
        .child(downloaded_text_cell(format_byte_size(download.size_bytes), columns[6]))
        .child(kui::div().flex_grow())
        .child(downloaded_delete_button(cloud, download, index));
    return kui::into_any(std::move(line));
}

}  // namespace

// Draws the rows in the order given; filtering and sorting must be done before. The scopes are
// used for nothing but the pictures.
kui::AnyElement render_downloaded_content_body(const OrsoltCloudEntity& cloud,
                                               const std::vector<ManagedDownload>& rows,
                                               const std::vector<CachedCloudScope>& scopes,
                                               kui::Window& window) {
    // Kept by the window, so the position survives redraws and tab switches.
    const kui::ScrollHandle scroll = window.element_state<kui::ScrollHandle>(
        kui::ElementId("downloaded-content-table-scroll"), [] { return kui::ScrollHandle(); });
    // Collected once for the whole table instead of searching the scopes again in each row.
    const ScopePictures pictures = scope_pictures(scopes);
    auto list = kui::div();
    // The minimum width keeps the columns from being squeezed on a narrow panel. Not shrinking
    // matters as well: the list must keep its full height inside the body, or there would be
    // nothing to scroll.
    list.flex().flex_col().w_full().min_w(kui::px(table_min_width_px)).flex_none();
    for (std::size_t i = 0; i < rows.size(); ++i)
        list.child(downloaded_row(cloud, rows[i], i, pictures));
    auto body = kui::div();
    // The body takes the panel's height, and the zero minimum lets it be smaller than its rows;
    // the overflow then scrolls. With a minimum set by its content it would grow with the list
    // instead.
    body.id("downloaded-content-table-body")
        .flex()
        .flex_col()
        .size_full()
        .min_h(kui::px(0))
        .overflow_y_scroll()
        .track_scroll(scroll)
        .child(std::move(list));
    // The scrollbar gets the same handle that the body tracks, which is how the two stay together.
    // A separate handle would leave the bar detached from the list.
    return body_with_scrollbar(kui::into_any(std::move(body)), kit::scrollbar_handle(scroll),
                               "downloaded-content-table-scrollbar");
}

}  // namespace kelvanor::desk
