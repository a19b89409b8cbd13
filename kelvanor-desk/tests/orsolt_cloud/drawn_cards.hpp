#pragma once
// The texts of the notification cards a root window holds, as their contents draw them.

#include "orsolt-ui/notification/notification.hpp"
#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

#include <string>
#include <vector>

namespace kelvanor::desk::testing {

// A card's content as its notification builds it.
struct CardView {
    kui::Entity<orsolt::ui::Notification> card;
    kui::AnyElement render(kui::Window& window, kui::Context<CardView>& cx) {
        const orsolt::ui::Notification& shown = cx.app().read(card);
        return (*shown.content_builder)(shown, window, cx.app());
    }
};

// Every card's content drawn in a window of its own; `take` is given each drawn window's scene.
template <class Take>
void draw_each_card(RootWindow& w, Take take) {
    w.settle();
    for (const auto& card : w.app.read(w.root().notification_list()).notifications()) {
        if (!w.app.read(card).content_builder)
            continue;
        const kui::WindowHandle window = w.test_app.open_window<CardView>(
            {600, 200}, [card](kui::Window&, auto&) { return CardView{card}; });
        w.test_app.draw(window);
        take(w.test_app.window(window).scene());
    }
}

// Every card's content as drawn, its wrapped lines joined by spaces.
inline std::string drawn_card_texts(RootWindow& w) {
    std::string texts;
    draw_each_card(w, [&](const kui::Scene& scene) {
        for (const kui::TextPrimitive* text : scene.all<kui::TextPrimitive>())
            texts += std::string(text->line.text()) + " ";
    });
    return texts;
}

// The icons every card draws, card after card.
inline std::vector<std::string> drawn_card_icons(RootWindow& w) {
    std::vector<std::string> icons;
    draw_each_card(w, [&](const kui::Scene& scene) {
        for (const kui::SvgPrimitive* svg : scene.all<kui::SvgPrimitive>())
            icons.emplace_back(svg->path.view());
    });
    return icons;
}

}  // namespace kelvanor::desk::testing
