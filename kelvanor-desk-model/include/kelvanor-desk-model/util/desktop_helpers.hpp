#pragma once
// Small helpers the desktop program's views share: releasing large values off the UI thread,
// and making a text safe as a file name.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"

namespace kelvanor::desk {

// Releases `value` on a background thread, so freeing a large cache never stalls a frame.
template <class T>
void drop_in_background(T value, kui::App& app) {
    auto held = std::make_shared<T>(std::move(value));
    app.background().run([held = std::move(held)]() mutable { held.reset(); });
}

// When the entity goes, `take` moves its large caches out of the value (leaving empty ones in
// their place) and they are freed on a background thread: closing a view never waits for them.
template <class T, class Take>
void release_caches_in_background(kui::Context<T>& cx, Take take) {
    cx.on_release([take = std::move(take)](T& value, kui::App& app) {
        drop_in_background(take(value), app);
    });
}

// Replaces control characters (U+0000-U+001F, U+007F-U+009F) and < > : " / \ | ? * by "_",
// then trims white space (Unicode's too) and full stops at both ends. Nothing when the result is
// empty. Invalid UTF-8 bytes become U+FFFD first.
std::optional<std::string> sanitize_file_name(std::string_view text);

}  // namespace kelvanor::desk
