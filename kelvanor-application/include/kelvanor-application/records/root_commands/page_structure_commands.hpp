#pragma once

// The arguments of the revision-checked commands that change the structure
// of the workspace's pages: pages replaced, duplicated and loaded; plots,
// axes and traces added, configured, reordered and removed; widgets created
// and rebound. Every record refuses keys it does not declare; `Remove` with
// two keys (a page, an axis or a trace) is `pages::Remove`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"

namespace kelvanor::application::records::root_commands {

using script_settings::ChannelChoice;

// The schemas of the axis and trace settings a composition gives in part: the settings record's
// own schema with none of its members required (nested records keep their required lists).
Json axis_settings_schema(SchemaGenerator& generator);
Json trace_settings_schema(SchemaGenerator& generator);

// An edited configuration applied to an existing page, keeping its identities.
struct ReplacePage {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    Json configuration{};
    static const RecordSpec<ReplacePage>& spec();
};

struct DuplicatePage {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::optional<std::string> name{};
    bool activate = true;
    static const RecordSpec<DuplicatePage>& spec();
};

// A saved page configuration added as a new page.
struct LoadPage {
    std::uint64_t expected_revision = 0;
    Json configuration{};
    std::optional<std::string> name{};
    std::optional<std::uint64_t> index{};
    bool activate = true;
    static const RecordSpec<LoadPage>& spec();
};

// One axis of a new plot.
struct NewAxis {
    std::string name{};
    std::vector<ChannelChoice> channels{};
    static const RecordSpec<NewAxis>& spec();
};

struct CreatePlot {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::vector<NewAxis> axes{};
    float height = 0.2F;  // a fraction of the page
    std::optional<std::uint64_t> index{};
    static const RecordSpec<CreatePlot>& spec();
};

// A plot or a detector removed from a page.
struct RemoveFromPage {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    Uuid target{};
    static const RecordSpec<RemoveFromPage>& spec();
};

// One existing widget removed or duplicated: the same keys as `RemoveFromPage`.
struct WidgetTarget {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    Uuid target{};
    static const RecordSpec<WidgetTarget>& spec();
};

// An empty named axis added to a plot.
struct AddAxis {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::string name{};
    std::optional<std::uint64_t> index{};
    static const RecordSpec<AddAxis>& spec();
};

// The axes of a plot or the traces of an axis in a new order.
struct Reorder {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::vector<Uuid> order{};
    static const RecordSpec<Reorder>& spec();
};

struct AddTrace {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    ChannelChoice channel{};
    std::optional<std::uint64_t> index{};
    static const RecordSpec<AddTrace>& spec();
};

struct ConfigureTrace {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::optional<ChannelChoice> channel{};
    std::optional<double> smoothness{};
    std::optional<std::string> display_unit{};
    static const RecordSpec<ConfigureTrace>& spec();
};

// One channel slot of a widget rebound.
struct ConfigureWidgetChannel {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    std::uint64_t slot = 0;
    std::optional<ChannelChoice> channel{};
    std::optional<double> smoothness{};
    std::optional<std::string> display_unit{};
    static const RecordSpec<ConfigureWidgetChannel>& spec();
};

struct CreateWidget {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::string kind{};
    std::vector<ChannelChoice> channels{};
    Json settings = Json::object();  // partial settings over the native defaults
    std::optional<Uuid> row{};
    std::optional<std::uint64_t> index{};
    float fraction = 0.25F;  // of the row's width
    static const RecordSpec<CreateWidget>& spec();
};

// One channel of an axis of a composed plot row.
struct ComposedTrace {
    ChannelChoice channel{};
    double smoothness = 0.0;
    Json presentation = Json::object();  // partial trace settings the composition sets
    static const RecordSpec<ComposedTrace>& spec();
};

// One axis of a composed plot row: partial axis settings, which the composing
// command checks and applies, and the traces drawn on it.
struct ComposedAxis {
    Json settings = Json::object();
    std::vector<ComposedTrace> channels{};
    static const RecordSpec<ComposedAxis>& spec();
};

}  // namespace kelvanor::application::records::root_commands
