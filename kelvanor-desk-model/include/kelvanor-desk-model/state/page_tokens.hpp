#pragma once
// Page tokens: the root view holds one token for each page it lists, in that page's record, so
// the token lives exactly as long as the page is listed. Lookups that reach a page's objects by
// identity (settings targets) accept them only while the page's token is alive: a page the root
// no longer lists is not found, even while something else still holds its entity. UI thread.

#include <map>
#include <memory>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// A marker without content; alive while one holder keeps it.
struct PageTokenMarker {};
using PageToken = std::shared_ptr<const PageTokenMarker>;

struct PageTokens {
    std::map<kui::EntityId, std::weak_ptr<const PageTokenMarker>> tokens;

    // Forgets the tokens no longer held, then returns a fresh token for the page (replacing an
    // earlier one under the same page); the caller is its only strong holder.
    static PageToken register_page(kui::EntityId page, kui::App& app);
    // The page's token, if still held.
    static PageToken lookup(kui::EntityId page, const kui::App& app);
};

}  // namespace kelvanor::desk
