#pragma once
// The small icon button beside a cloud resource that opens its page in the web app.

#include "ui-framework/element.hpp"

#include <string>

namespace kelvanor::desk {

// A kit icon button with the "external-link" icon and `tooltip`, whose click hands `web_address`
// to the system's browser; nothing waits for the outcome. Assistive technology hears the tooltip.
kui::AnyElement render_external_link_button(std::string id, std::string web_address,
                                            std::string tooltip);

}  // namespace kelvanor::desk
