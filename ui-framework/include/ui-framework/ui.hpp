#pragma once
// Everything a view needs, in one include.

#include "ui-framework/animation.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window.hpp"
