#pragma once
// The texts of the notification cards a root window holds, as their contents draw them.

#include "orsolt-ui/notification/notification.hpp"
#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

#include <string>

namespace kelvanor::desk::testing {

// A card's content as its notification builds it.
struct CardView {
    kui::Entity<orsolt::ui::Notification> card;
    kui::AnyElement render(kui::Window& window, kui::Context<CardView>& cx) {
        const orsolt::ui::Notification& shown = cx.app().read(card);
        return (*shown.content_builder)(shown, window, cx.app());
    }
};

// Every card's content drawn in a window of its own, its wrapped lines joined by spaces.
inline std::string drawn_card_texts(RootWindow& w) {
    w.settle();
    std::string texts;
    for (const auto& card : w.app.read(w.root().notification_list()).notifications()) {
        if (!w.app.read(card).content_builder)
            continue;
        const kui::WindowHandle window = w.test_app.open_window<CardView>(
            {600, 200}, [card](kui::Window&, auto&) { return CardView{card}; });
        w.test_app.draw(window);
        for (const kui::TextPrimitive* text :
             w.test_app.window(window).scene().all<kui::TextPrimitive>())
            texts += std::string(text->line.text()) + " ";
    }
    return texts;
}

}  // namespace kelvanor::desk::testing
