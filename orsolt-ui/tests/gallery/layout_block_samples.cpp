// Samples of the kit's layout blocks: resizable panels, tables with tags, page tabs over the
// navigation border, the title bar with its window controls, and the hover, drop and section
// looks, drawn on a gallery panel as the tests of those blocks show them.
#include "gallery/block_samples.hpp"
#include "gallery/gallery_parts.hpp"
#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/resizable/resizable.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/styled/drop_indicator.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "orsolt-ui/styled/section_box.hpp"
#include "orsolt-ui/window_chrome/title_bar.hpp"

#include "ui-framework/text_element.hpp"

#include <array>
#include <string>

namespace orsolt::ui::testing {

namespace {

using design::TypeRole;

// The sizes leave the unsized panels room: side by side, 160 + 170 of the 560 px are taken, so the
// middle panel gets about 230. Stacked, 110 of 200 px are taken, so the lower one gets about 90.
constexpr float panels_width_px = 560;
constexpr float panels_height_px = 160;
constexpr float stacked_width_px = 240;
constexpr float stacked_height_px = 200;
constexpr float tile_width_px = 140;
constexpr float tile_height_px = 48;
constexpr float tab_bar_height_px = 36;
constexpr float tab_bar_width_px = 720;
constexpr float title_bar_width_px = 560;
// Sets the length of the focus handles, the page names and the tab loop alike, so adding a page
// means changing all three together.
constexpr std::size_t page_count = 3;

kui::Div panel_label(const char* text) {
    kui::Div body = kui::div();
    body.p(kui::px(8)).child(gallery_role_text(text, TypeRole::L1));
    return body;
}

}  // namespace

// The two resizable states are created once, when the sample is made, and captured by the
// renderer. Creating them inside the renderer would give each draw a new state and lose the sizes
// a user has dragged to.
GallerySampleRenderer panels_sample(kui::Window&, kui::App& app) {
    auto across = app.new_entity_with(ResizableState{});
    auto stacked = app.new_entity_with(ResizableState{});
    return [across, stacked](Gallery&, kui::Window&, kui::Context<Gallery>&) {
        // The outer panels have a starting size and a range they can be dragged within, such as
        // 120 to 260 for the left one. The middle panel has neither and takes up what they leave.
        kui::Div wide = kui::div();
        wide.w(kui::px(panels_width_px))
            .h(kui::px(panels_height_px))
            .border_1()
            .border_color(design::design_color("border"))
            .child(
                ResizablePanelGroup("gallery-panels")
                    .state(across)
                    .child(ResizablePanel()
                               .initial_size(160)
                               .size_range(120, 260)
                               .bg(design::design_color("panel"))
                               .child(panel_label("Channels")))
                    .child(
                        ResizablePanel().bg(design::design_color("app")).child(panel_label("Plot")))
                    .child(ResizablePanel()
                               .initial_size(170)
                               .size_range(140, 280)
                               .bg(design::design_color("panel"))
                               .child(panel_label("Lap details"))));
        // The same group along the vertical axis, with its own id and state so that dragging here
        // does not move the dividers of the other group.
        kui::Div tall = kui::div();
        tall.w(kui::px(stacked_width_px))
            .h(kui::px(stacked_height_px))
            .border_1()
            .border_color(design::design_color("border"))
            .child(ResizablePanelGroup("gallery-panels-stacked")
                       .axis(kui::Axis::vertical)
                       .state(stacked)
                       .child(ResizablePanel()
                                  .initial_size(110)
                                  .size_range(60, 150)
                                  .bg(design::design_color("app"))
                                  .child(panel_label("Track map")))
                       .child(ResizablePanel()
                                  .bg(design::design_color("panel"))
                                  .child(panel_label("Sectors"))));
        kui::Div row = gallery_row();
        row.items_start()
            .child(kui::div()
                       .flex()
                       .flex_col()
                       .gap(kui::px(4))
                       .child(gallery_role_text("Side by side: drag a divider", TypeRole::L1))
                       .child(std::move(wide)))
            .child(kui::div()
                       .flex()
                       .flex_col()
                       .gap(kui::px(4))
                       .child(gallery_role_text("Stacked", TypeRole::L1))
                       .child(std::move(tall)));
        return kui::into_any(std::move(row));
    };
}

namespace {

kui::Div lap_table() {
    struct Lap {
        const char* lap;
        const char* time;
        const char* top_speed;
        const char* tag;
    };
    const std::array<Lap, 3> laps{{
        {"11", "1:33.104", "241.8", ""},
        {"12", "1:32.418", "243.1", "BEST"},
        {"13", "1:32.977", "242.6", ""},
    }};
    // The heading and the laps go through the same lambda, so the cell widths of 4, 6, 6 and 5 are
    // identical in each row and the columns line up.
    auto line = [](const char* a, const char* b, const char* c, const char* tag, TypeRole role) {
        kui::Div row = kui::div();
        row.flex().flex_row().items_center();
        row.child(table_cell(4).child(gallery_role_text(a, role)))
            .child(table_cell(6).child(gallery_role_text(b, role)))
            .child(table_cell(6).child(gallery_role_text(c, role)));
        // The tag cell is added even when there is no tag, so the row keeps its fourth column.
        kui::Div tags = table_cell(5);
        // Tests the first character, so "" means no tag; the pointer itself must not be null.
        if (*tag)
            tags.child(table_tag(tag));
        row.child(std::move(tags));
        return row;
    };
    kui::Div frame = domain_table_frame();
    // The heading differs from the laps only in its text role and its empty tag.
    frame.child(line("Lap", "Time", "Top speed", "", TypeRole::TableText));
    for (const Lap& l : laps)
        frame.child(line(l.lap, l.time, l.top_speed, l.tag, TypeRole::TableNumber));
    return frame;
}

}  // namespace

// The open page's index and the tabs' focus handles are made once and captured, so both outlive a
// single draw. The renderer reads the index, marks that tab as current, and a click writes a new
// index for the next draw.
GallerySampleRenderer tables_sample(kui::Window&, kui::App& app) {
    auto active = app.new_entity_with(std::size_t{0});
    // Each call makes a separate handle that the Tab key can stop at, one for each page tab.
    auto tab_stop = [] { return kui::FocusHandle().tab_stop(true); };
    std::array<kui::FocusHandle, page_count> focus{tab_stop(), tab_stop(), tab_stop()};
    return [active, focus](Gallery&, kui::Window& window, kui::Context<Gallery>& cx) {
        const std::array<const char*, page_count> pages{"Overview", "Laps", "Setup"};
        std::size_t current = cx.app().read(active);
        kui::Div strip = page_tab_strip(page_count);
        for (std::size_t i = 0; i < page_count; ++i) {
            kui::Div tab = page_tab(i == current);
            // The index is part of the id, so the tabs stay distinct although they share a name.
            tab.id(kui::ElementId("gallery-page-tab", i))
                .track_focus(focus[i])
                .cursor_pointer()
                .on_click([active, i](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                    // The handler runs long after the loop has ended, so it holds its own copy of
                    // i. The refresh that follows makes the window draw again with the new index.
                    a.update(active, [i](std::size_t& v, kui::Context<std::size_t>&) { v = i; });
                    w.refresh();
                })
                .child(gallery_role_text(pages[i], TypeRole::L1));
            // The ring is worked out on each draw from whether this tab's own handle has the
            // focus, so focus and the open page are shown independently.
            strip.child(
                with_focus_ring(std::move(tab), focus[i].is_focused(window), 0, window, cx.app()));
        }
        kui::Div bar = kui::div();
        bar.flex()
            .flex_row()
            .w(kui::px(tab_bar_width_px))
            .h(kui::px(tab_bar_height_px))
            .child(std::move(strip))
            .child(navigation_fill());
        // The caption is rebuilt from the current index: once the second tab is clicked it reads
        // "Page tabs: Laps open". It starts from a std::string because two character pointers
        // cannot be joined with +.
        kui::Div row = gallery_row();
        row.items_start()
            .child(gallery_sample("Lap table with a tag", kui::into_any(lap_table())))
            .child(kui::div()
                       .flex()
                       .flex_col()
                       .gap(kui::px(4))
                       .child(gallery_role_text(
                           std::string("Page tabs: ") + pages[current] + " open", TypeRole::L1))
                       .child(std::move(bar)));
        return kui::into_any(std::move(row));
    };
}

GallerySampleRenderer chrome_sample(kui::Window&, kui::App&) {
    return [](Gallery&, kui::Window&, kui::Context<Gallery>&) {
        // The sample's close control must not close the gallery: it only reports the press.
        auto on_close = [](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            Notification note = Notification::make().with_message("Close pressed");
            // The callback holds the note by reference and moves it into the root, which relies on
            // Root::update running it before this handler returns.
            Root::update(w, a, [&](Root& root, kui::Window& rw, kui::Context<Root>& rcx) {
                root.push_notification(std::move(note), rw, rcx);
            });
        };
        kui::Div frame = kui::div();
        frame.flex()
            .flex_col()
            .w(kui::px(title_bar_width_px))
            .border_1()
            .border_color(design::design_color("border"))
            .child(TitleBar().title("Session 3 - Lap 12").on_close_window(on_close));
        return kui::into_any(std::move(frame));
    };
}

namespace {

// The payload the drop sample drags: a lap number.
struct DraggedLap {
    // The drop handler counts drops and does not read this number, and the chip and its ghost
    // spell out "Lap 12" themselves, so a new value has to be changed in those texts too.
    int lap = 12;
};

// The view shown for the chip while it is dragged; the on_drag callback below creates a new one
// when called.
struct LapChipGhost {
    kui::AnyElement render(kui::Window&, kui::Context<LapChipGhost>&) {
        return kui::into_any(kui::div()
                                 .px(kui::px(8))
                                 .py(kui::px(4))
                                 .rounded(kui::px(4))
                                 .bg(design::design_color("primary"))
                                 .text_color(design::design_color("foreground"))
                                 .child(kui::text("Lap 12")));
    }
};

// Returns a Div and not a finished element, so callers can still add a hover look, a drag source
// or a drop target. Tiles shown together need different ids.
kui::Div hover_tile(const char* id, kui::SharedString text) {
    kui::Div tile = kui::div();
    tile.id(id)
        .flex()
        .items_center()
        .justify_center()
        .w(kui::px(tile_width_px))
        .h(kui::px(tile_height_px))
        .rounded(kui::px(4))
        .border_1()
        .border_color(design::design_color("border"))
        .child(gallery_role_text(std::move(text), TypeRole::L2));
    return tile;
}

}  // namespace

// The number of drops lives in an entity made once with the sample, so it survives redraws and
// starts at 0 for each new sample.
GallerySampleRenderer styles_sample(kui::Window&, kui::App& app) {
    auto dropped = app.new_entity_with(0);
    return [dropped](Gallery&, kui::Window&, kui::Context<Gallery>& cx) {
        kui::App& a = cx.app();
        kui::Div hovers = gallery_row();
        // Each tile is wrapped in a different hover look, which allows the three to be compared
        // side by side.
        hovers.child(hover_bg_token_hover(hover_tile("hover-fill", "Hover fill")))
            .child(hover_border_token(hover_tile("hover-border", "Hover border")))
            .child(hover_bg_faded(hover_tile("hover-faded", "Faded primary"),
                                  design::design_color("primary")));

        kui::Div chip = hover_tile("drag-lap", "Drag: Lap 12");
        // The payload's type links the two sides: the chip drags a DraggedLap, and both the zone's
        // handler and its indicator are declared for that same type. Changing one of them alone
        // would break the match.
        chip.cursor_pointer()
            .bg(design::design_color("hover"))
            .on_drag(DraggedLap{}, [](const DraggedLap&, kui::Point, kui::Window&, kui::App& app2) {
                return kui::to_any_view(app2.new_entity_with(LapChipGhost{}));
            });
        // Read again on each draw, so the zone says "Drop here" at 0 and "Dropped 2" after two
        // drops.
        int count = a.read(dropped);
        std::string zone_text = count == 0 ? "Drop here" : "Dropped " + std::to_string(count);
        kui::Div zone = hover_tile("drop-zone", kui::SharedString(zone_text));
        // Adds to the count and then refreshes the window, since the zone's text changes only when
        // the renderer runs again.
        zone.on_drop<DraggedLap>([dropped](const DraggedLap&, kui::Window& w, kui::App& app2) {
            app2.update(dropped, [](int& n, kui::Context<int>&) { ++n; });
            w.refresh();
        });
        kui::Div drops = gallery_row();
        // The zone gets its drop handler before it is moved into drop_indicator, which wraps the
        // finished tile; after the move the local variable must not be used again.
        drops.child(std::move(chip))
            .child(drop_indicator<DraggedLap>(std::move(zone), DropEdges::all, a));

        kui::Div box = section_box(a);
        box.w(kui::px(stacked_width_px))
            .child(section_title("Brakes"))
            .child(gallery_role_text("Bias 57.5 % front", TypeRole::T2))
            .child(gallery_role_text("Pad wear 2.1 mm", TypeRole::T2));

        kui::Div column = kui::div();
        column.flex()
            .flex_col()
            .gap(kui::px(8))
            .child(std::move(hovers))
            .child(std::move(drops))
            .child(gallery_sample("Section box", kui::into_any(std::move(box))));
        return kui::into_any(std::move(column));
    };
}

}  // namespace orsolt::ui::testing
