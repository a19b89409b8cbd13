/*
 * Presents a window and its tree of elements to Qt's accessibility system. Qt asks the installed
 * factory for a platform window's interface and walks from there, child by child, into interfaces
 * for the nodes, which are made on first request and remembered in the platform's access_ids. A
 * node interface keeps a key instead of a node and looks that key up in the window's current tree
 * whenever it needs data, so it can outlive a rebuilt tree and reports itself invalid once the key
 * is gone. Focus changes travel the other way, as events sent to Qt.
 */
#include "platform/accessibility_bridge.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>

#include "platform/platform_window.hpp"

namespace kui::detail {

namespace {

// Several roles share one Qt role, so the mapping can't be reversed: a switch reads as a check
// box, and an element without a role reads as a grouping. Both text inputs become EditableText;
// the multiLine flag set in NodeAccessible::state tells them apart.
QAccessible::Role qt_role(AccessRole role) {
    switch (role) {
        case AccessRole::none:
        case AccessRole::group:
            return QAccessible::Grouping;
        case AccessRole::button:
            return QAccessible::Button;
        case AccessRole::checkbox:
        case AccessRole::switch_button:
            return QAccessible::CheckBox;
        case AccessRole::radio_button:
            return QAccessible::RadioButton;
        case AccessRole::slider:
            return QAccessible::Slider;
        case AccessRole::spin_button:
            return QAccessible::SpinBox;
        case AccessRole::text_input:
        case AccessRole::multi_line_text_input:
            return QAccessible::EditableText;
        case AccessRole::label:
            return QAccessible::StaticText;
        case AccessRole::list:
            return QAccessible::List;
        case AccessRole::list_item:
            return QAccessible::ListItem;
        case AccessRole::menu:
            return QAccessible::PopupMenu;
        case AccessRole::menu_item:
            return QAccessible::MenuItem;
        case AccessRole::combo_box:
            return QAccessible::ComboBox;
        case AccessRole::dialog:
            return QAccessible::Dialog;
        case AccessRole::tab:
            return QAccessible::PageTab;
        case AccessRole::tab_list:
            return QAccessible::PageTabList;
        case AccessRole::toolbar:
            return QAccessible::ToolBar;
        case AccessRole::tooltip:
            return QAccessible::ToolTip;
        case AccessRole::progress_bar:
            return QAccessible::ProgressBar;
        case AccessRole::scroll_bar:
            return QAccessible::ScrollBar;
        case AccessRole::image:
            return QAccessible::Graphic;
        case AccessRole::link:
            return QAccessible::Link;
        case AccessRole::title_bar:
            return QAccessible::TitleBar;
    }
    // Reached only by a value outside the listed enumerators. Leaving out a default case lets
    // compilers that check switches over enums point at a role added later but not mapped here.
    return QAccessible::Grouping;
}

// The optional fields carry two facts: whether the element has the trait at all, and its present
// value. An empty `expanded` sets none of the three flags, while false gives expandable and
// collapsed.
QAccessible::State qt_state(const AccessState& s) {
    QAccessible::State out;
    out.selected = s.selected;
    out.selectable = s.selected;
    out.disabled = s.disabled;
    out.focused = s.focused;
    // A focused element counts as focusable even if it did not declare so, which keeps the two
    // flags from contradicting each other.
    out.focusable = s.focusable || s.focused;
    if (s.expanded) {
        out.expandable = true;
        out.expanded = *s.expanded;
        out.collapsed = !*s.expanded;
    }
    // A mixed toggle ends up checkable with checkStateMixed set and checked clear; an element with
    // no toggle state is not checkable at all.
    if (s.toggled) {
        out.checkable = true;
        out.checked = *s.toggled == Toggled::on;
        out.checkStateMixed = *s.toggled == Toggled::mixed;
    }
    return out;
}

// Declared ahead because both classes below reach their children through it, while its body needs
// the complete NodeAccessible.
QAccessibleInterface* node_interface(WindowPlatform& platform, std::uint64_t key);

// Node indices of the roots (parent -1) of the window's tree.
std::vector<int> root_nodes(const std::vector<Window::AccessNode>& nodes) {
    std::vector<int> out;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent < 0)
            out.push_back(static_cast<int>(i));
    return out;
}

// Node bounds are relative to the window, but Qt wants screen coordinates. Fractions are cut off
// before mapping: with the window's content at (100, 50) on the screen, a node at (10.7, 20.2) is
// reported at (110, 70).
QRect screen_rect(WindowPlatform& platform, const Bounds& b) {
    QPoint origin = platform.qwindow->mapToGlobal(
        QPoint(static_cast<int>(b.origin.x), static_cast<int>(b.origin.y)));
    return QRect(origin, QSize(static_cast<int>(b.size.width), static_cast<int>(b.size.height)));
}

// The top of the hierarchy: it has no parent interface, and its children are the root nodes of the
// element tree. It is tied to the QWindow itself, so title, geometry and active state are read
// live from there.
class WindowAccessible final : public QAccessibleInterface {
  public:
    explicit WindowAccessible(PlatformWindow* window) : window_(window) {}
    bool isValid() const override { return window_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    QAccessibleInterface* parent() const override { return nullptr; }
    // The index counts roots only, in tree order. If the nodes have parents -1, 0 and -1, the
    // roots are nodes 0 and 2, so child 1 is node 2. An index out of range gives null.
    QAccessibleInterface* child(int index) const override {
        auto roots = root_nodes(nodes());
        if (index < 0 || index >= static_cast<int>(roots.size()))
            return nullptr;
        return node_interface(window_->owner(), nodes()[roots[index]].key);
    }
    int childCount() const override { return static_cast<int>(root_nodes(nodes()).size()); }
    // Comparing pointers works because node_interface hands out the same interface for a key as
    // long as it stays registered. The search creates interfaces for the children it passes that
    // had none yet.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    // Searches backwards, so where roots overlap the later one in the tree wins. The point and the
    // rectangles are both in screen coordinates.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = childCount() - 1; i >= 0; --i)
            if (auto* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? window_->title() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return window_->geometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = window_->isActive();
        return s;
    }

  private:
    const std::vector<Window::AccessNode>& nodes() const {
        return window_->owner().window.access_nodes();
    }
    PlatformWindow* window_;
};

// Stands for one element, identified by its key. It derives from the value and action interfaces
// as well, but Qt reaches those only through interface_cast, which offers them according to what
// the node currently declares. It holds a reference to the platform, so release_accessibility has
// to run before the platform is destroyed.
class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleValueInterface,
                             public QAccessibleActionInterface {
  public:
    NodeAccessible(WindowPlatform& platform, std::uint64_t key) : platform_(platform), key_(key) {}
    bool isValid() const override { return find() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return platform_.qwindow.get(); }
    // Roots answer with the window's interface, which closes the path back up to the top. A node
    // that has left the tree does the same.
    QAccessibleInterface* parent() const override {
        const Window::AccessNode* n = find();
        if (!n || n->parent < 0)
            return QAccessible::queryAccessibleInterface(platform_.qwindow.get());
        // Parent and child links are indices into the current node list, whereas interfaces are
        // found by key, so each step through the tree translates an index into a key first.
        return node_interface(platform_, nodes()[n->parent].key);
    }
    QAccessibleInterface* child(int index) const override {
        const Window::AccessNode* n = find();
        if (!n || index < 0 || index >= static_cast<int>(n->children.size()))
            return nullptr;
        return node_interface(platform_, nodes()[n->children[index]].key);
    }
    int childCount() const override {
        const Window::AccessNode* n = find();
        return n ? static_cast<int>(n->children.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    // Later children are tried first, so they win where siblings overlap. Only direct children are
    // tested, and a point outside all of them gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = childCount() - 1; i >= 0; --i)
            if (auto* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        const Window::AccessNode* n = find();
        if (!n)
            return {};
        const AccessInfo& info = n->info;
        // A text value takes precedence over a numeric one, so an element with both 0.5 and "50%"
        // is read as "50%". The description is filled only when both the position and the size are
        // known, for example "3 of 10".
        switch (t) {
            case QAccessible::Name:
                return QString::fromStdString(info.label.str());
            case QAccessible::Value:
                if (info.text_value)
                    return QString::fromStdString(info.text_value->str());
                if (info.numeric_value)
                    return QString::number(*info.numeric_value);
                return {};
            case QAccessible::Description:
                // Qt has no attribute for the place in a set; screen readers read it like this.
                if (info.position_in_set && info.size_of_set)
                    return QString("%1 of %2").arg(*info.position_in_set).arg(*info.size_of_set);
                return {};
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const Window::AccessNode* n = find();
        return n ? screen_rect(platform_, n->bounds) : QRect();
    }
    QAccessible::Role role() const override {
        const Window::AccessNode* n = find();
        return n ? qt_role(n->info.role) : QAccessible::NoRole;
    }
    // A node no longer in the tree is flagged invalid, in agreement with isValid, so a client
    // still holding the interface can tell that the element is gone.
    QAccessible::State state() const override {
        const Window::AccessNode* n = find();
        if (!n) {
            QAccessible::State s;
            s.invalid = true;
            return s;
        }
        QAccessible::State s = qt_state(n->info.state);
        // Qt tells a text area from a one-line field by this flag, not by its role.
        s.multiLine = n->info.role == AccessRole::multi_line_text_input;
        return s;
    }
    // The casts matter: the result travels as a void pointer, and with several base classes the
    // value and action parts lie at other addresses than the object's start. Null tells Qt that
    // the node does not support the interface, so a node without a numeric value offers no value
    // interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        const Window::AccessNode* n = find();
        if (type == QAccessible::ValueInterface && n && n->info.numeric_value)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface && n && n->info.actions)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // ---- actions ----
    QStringList actionNames() const override {
        const Window::AccessNode* n = find();
        if (!n || !n->info.actions)
            return {};
        return {increaseAction(), decreaseAction()};
    }
    // The request goes to the window by key, so no node pointer is held while the action runs.
    // Names other than the two offered are ignored.
    void doAction(const QString& name) override {
        if (name == increaseAction())
            platform_.window.perform_access_action(key_, AccessAction::increment);
        else if (name == decreaseAction())
            platform_.window.perform_access_action(key_, AccessAction::decrement);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // ---- value ----
    QVariant currentValue() const override { return number(&AccessInfo::numeric_value); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return number(&AccessInfo::max_value); }
    QVariant minimumValue() const override { return number(&AccessInfo::min_value); }
    QVariant minimumStepSize() const override { return {}; }

  private:
    const std::vector<Window::AccessNode>& nodes() const { return platform_.window.access_nodes(); }
    // Scans the whole list on every call. The pointer refers into the window's own node list, so
    // use it at once and never store it: a rebuilt list would leave it dangling.
    const Window::AccessNode* find() const {
        for (const Window::AccessNode& n : nodes())
            if (n.key == key_)
                return &n;
        return nullptr;
    }
    // Takes a pointer to the member to read, so the current, maximum and minimum values share one
    // lookup. A missing node or an empty field gives an invalid QVariant instead of a misleading
    // 0.
    QVariant number(std::optional<double> AccessInfo::*field) const {
        const Window::AccessNode* n = find();
        if (!n || !(n->info.*field))
            return {};
        return *(n->info.*field);
    }
    WindowPlatform& platform_;
    std::uint64_t key_;
};

// The single place where node interfaces are made. Reusing the registered one for a known key
// keeps its identity stable, which both indexOfChild searches rely on. The key is not checked
// against the tree: an unknown one still gets an interface, which then reports itself invalid.
QAccessibleInterface* node_interface(WindowPlatform& platform, std::uint64_t key) {
    auto it = platform.access_ids.find(key);
    if (it != platform.access_ids.end())
        return QAccessible::accessibleInterface(it->second);
    auto* iface = new NodeAccessible(platform, key);
    // The registry owns the interface from here; release_accessibility deletes it.
    QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
    // Recording the id is what lets later calls find this interface and lets release_accessibility
    // delete it. The entry stays even if the node disappears from the tree.
    platform.access_ids.emplace(key, id);
    return iface;
}

// Decides by the object's actual type and ignores the class name. Returning null for other objects
// leaves them to Qt's remaining factories. Qt caches the new interface for the window and owns it.
QAccessibleInterface* window_factory(const QString&, QObject* object) {
    if (auto* w = dynamic_cast<PlatformWindow*>(object))
        return new WindowAccessible(w);
    return nullptr;
}

}  // namespace

void install_accessibility_factory() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(window_factory);
        installed = true;
    }
}

// Deleting by id also removes each interface from Qt's registry. The map is cleared afterwards so
// that node_interface can't look up an id that has already been deleted.
void release_accessibility(WindowPlatform& platform) {
    for (auto& [key, id] : platform.access_ids)
        QAccessible::deleteAccessibleInterface(id);
    platform.access_ids.clear();
}

// Does nothing without a native window or when no assistive technology is listening, which avoids
// creating interfaces nobody reads. Otherwise the focused node's interface is registered on the
// way, if it was not already, so the event has an id to carry.
void WindowPlatform::announce_focus(std::uint64_t access_key) {
    if (!qwindow || !QAccessible::isActive())
        return;
    QAccessibleEvent event(node_interface(*this, access_key), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace kui::detail
