#pragma once
// A complete analysis page described in one call (`pages.compose`): ordered rows of plots (axes
// with traces) and rows of widgets, partial page settings and event detectors, turned into one
// saved page configuration, the document that `pages.load` accepts. Every count limit is checked
// on the raw arguments before anything is converted, and every member is converted with the
// defaults and checks of the individual plot, trace, widget and page-event commands.
//
// Refusals (invalid_arguments unless a converter says otherwise), the first one found wins:
// the page name and column widths; "Compose 1–10 rows and at most sixteen detectors."; "Use 1–4
// nonempty axes and at most 8 traces per plot."; "Use 1–5 widgets per row."; "Compose at most
// sixteen views and thirty-two channels per page."; "Layout sizes must be finite, positive and
// within native minimums (rows 0.05, normalized widget widths 0.1)."; "Axis settings must be an
// object."; "Unknown widget kind. Inspect widgets.kinds."; and the messages of the partial
// settings, channel choices, widget kinds, event filters and detector bindings.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk::root {

namespace rc = application::records::root_commands;
using application::ApplicationError;
using application::Json;

struct ComposedWidget {
    std::string kind{};
    std::vector<rc::ComposedTrace> channels{};
    Json settings = Json::object();
    float width = 1.0F;
    static const application::RecordSpec<ComposedWidget>& spec();
};

struct ComposedPlotRow {
    float height = 0.25F;
    std::vector<rc::ComposedAxis> axes{};
    static const application::RecordSpec<ComposedPlotRow>& spec();
};

struct ComposedWidgetRow {
    float height = 0.25F;
    std::vector<ComposedWidget> widgets{};
    static const application::RecordSpec<ComposedWidgetRow>& spec();
};

// {"kind": "plot", ...} or {"kind": "widgets", ...}.
struct ComposedRow {
    using Alternatives = std::variant<ComposedPlotRow, ComposedWidgetRow>;
    Alternatives value;
    static const application::TaggedEnumSpec<Alternatives>& spec();
};

struct ComposePage {
    std::uint64_t expected_revision = 0;
    std::string name{};
    application::records::workspace::PageSettingsPatch settings{};
    std::vector<ComposedRow> rows{};
    rc::Events events{};
    std::optional<std::uint64_t> index{};
    bool activate = true;
    static const application::RecordSpec<ComposePage>& spec();
};

struct Composition {
    Json document;
    bool uses_library_scripts = false;
};

std::expected<Composition, ApplicationError> compose_page_configuration(
    const ComposePage& arguments, const LibraryScripts& library);

// Fails at the first size that is not finite, is above 100 or is below `minimum`.
std::expected<void, ApplicationError> validate_layout_sizes(const std::vector<float>& sizes,
                                                            float minimum);

}  // namespace kelvanor::desk::root
