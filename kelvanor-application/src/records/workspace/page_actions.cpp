/*
 * Builds the field descriptions through which page commands are handled as typed records. Two
 * groups stand side by side: variants that PageAction joins into one tagged union, and stand-alone
 * commands that carry the workspace revision they were prepared against. Batch links the groups,
 * since it holds a list of PageAction values under a single revision. Each spec() builds its
 * description on the first call and returns the same object afterwards.
 */
#include "kelvanor-application/records/workspace/page_actions.hpp"

namespace kelvanor::application::records::workspace {

const RecordSpec<SelectPage>& SelectPage::spec() {
    // C++ runs this initialiser once, even if several threads make the first call together; the
    // others wait until it is complete. Callers may keep the returned reference, as the static
    // lives until the program ends.
    static const auto spec = declare_record<SelectPage>(
        {.name = "SelectPage",
         .identity = "kelvanor_application::workspace::PageAction::SelectPage",
         .variant_of = "PageAction"},
        {application::field<&SelectPage::target, kinds::UuidText>("target")});
    return spec;
}

// Has no revision field, unlike the stand-alone Rename. Within a batch the revision is stated
// once, on the Batch record.
const RecordSpec<RenamePage>& RenamePage::spec() {
    static const auto spec = declare_record<RenamePage>(
        {.name = "RenamePage",
         .identity = "kelvanor_application::workspace::PageAction::RenamePage",
         .variant_of = "PageAction"},
        {application::field<&RenamePage::target, kinds::UuidText>("target"),
         application::field<&RenamePage::name, kinds::Text>("name")});
    return spec;
}

// A plain list of identities does not by itself rule out a missing, repeated or unknown page. That
// test needs the current workspace, which a description does not have.
const RecordSpec<ReorderPages>& ReorderPages::spec() {
    static const auto spec = declare_record<ReorderPages>(
        {.name = "ReorderPages",
         .identity = "kelvanor_application::workspace::PageAction::ReorderPages",
         .variant_of = "PageAction"},
        {application::field<&ReorderPages::order, kinds::List<kinds::UuidText>>("order")});
    return spec;
}

// The settings travel as a patch, so a switch that is not mentioned can be told apart from one set
// to false.
const RecordSpec<ConfigurePage>& ConfigurePage::spec() {
    static const auto spec = declare_record<ConfigurePage>(
        {.name = "ConfigurePage",
         .identity = "kelvanor_application::workspace::PageAction::ConfigurePage",
         .variant_of = "PageAction"},
        {application::field<&ConfigurePage::target, kinds::UuidText>(
             "target", {.description = "stable id of the page whose settings change"}),
         application::field<&ConfigurePage::settings, Record<PageSettingsPatch>>(
             "settings", {.description = "partial patch of the page's settings"})});
    return spec;
}

// The number in each tagged_variant is a position in Alternatives, and the string is the value of
// the tag for it, so "rename_page" selects alternative 1. Reordering the types in Alternatives
// without changing these numbers would tie a tag to the wrong record.
const TaggedEnumSpec<PageAction::Alternatives>& PageAction::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "PageAction",
         .identity = "kelvanor_application::workspace::PageAction",
         .tag = "operation",
         .variants = {tagged_variant<Alternatives, 0>("select_page"),
                      tagged_variant<Alternatives, 1>("rename_page"),
                      tagged_variant<Alternatives, 2>("reorder_pages"),
                      tagged_variant<Alternatives, 3>("configure_page")}});
    return spec;
}

// The edit history has a record that is also named "Select"; only the identity, there with
// PageEdit in its path, tells the two apart.
const RecordSpec<Select>& Select::spec() {
    static const auto spec = declare_record<Select>(
        {.name = "Select", .identity = "kelvanor_application::workspace::Select"},
        {application::field<&Select::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision the selection was prepared against"}),
         application::field<&Select::target, kinds::UuidText>(
             "target", {.description = "stable id of the page to select"})});
    return spec;
}

// The target is an identity, not a position or a name, so an earlier reorder or rename does not
// redirect the command to another page.
const RecordSpec<Rename>& Rename::spec() {
    static const auto spec = declare_record<Rename>(
        {.name = "Rename", .identity = "kelvanor_application::workspace::Rename"},
        {application::field<&Rename::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision the caller last saw; a different current "
                             "revision makes the command a conflict"}),
         application::field<&Rename::target, kinds::UuidText>(
             "target", {.description = "the page to rename"}),
         application::field<&Rename::name, kinds::Text>(
             "name", {.description = "the new page name (its length and characters are checked by "
                                     "the operation, not the reader)"})});
    return spec;
}

// Shares the PageSettingsPatch description with ConfigurePage, so a setting added there becomes
// part of both commands.
const RecordSpec<Configure>& Configure::spec() {
    static const auto spec = declare_record<Configure>(
        {.name = "Configure", .identity = "kelvanor_application::workspace::Configure"},
        {application::field<&Configure::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision the change was prepared against"}),
         application::field<&Configure::target, kinds::UuidText>(
             "target", {.description = "stable id of the page to change"}),
         application::field<&Configure::settings, Record<PageSettingsPatch>>(
             "settings",
             {.description = "the partial change: only the settings it gives are changed"})});
    return spec;
}

// One revision covers the whole list because the actions have no field for their own.
const RecordSpec<Batch>& Batch::spec() {
    static const auto spec = declare_record<Batch>(
        {.name = "Batch", .identity = "kelvanor_application::workspace::Batch"},
        {application::field<&Batch::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision against which the actions were prepared"}),
         application::field<&Batch::actions, kinds::List<TaggedEnum<PageAction>>>(
             "actions",
             {.description = "the page actions, applied in list order as one recovery entry"})});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
