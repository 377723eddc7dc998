/*
 * Gives a screen reader an object tree for bubbles that exist only as paint. Qt asks the factory
 * about a cloud widget and gets a list interface, which makes an item for a bubble when it is
 * first asked for and keeps it by index. Items store no bubble data: they read the cloud's current
 * list on every query, so a replaced list needs no update here. Actions run the other way, from an
 * item into the cloud.
 */
#include "auth/onboarding_bubble_access.h"

#include "auth/onboarding_bubble_cloud.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {
// One painted bubble.
class BubbleItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BubbleItem(OnboardingBubbleCloud* cloud, int index) : m_cloud(cloud), m_index(index) {}

    // An item can outlive its bubble: when the list shrinks from 8 to 5, items 5 to 7 stay
    // registered but turn invalid, and they turn valid again if the list grows back.
    bool isValid() const override { return m_cloud && m_index < m_cloud->bubbles().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_cloud && m_cloud->window() ? m_cloud->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_cloud.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const OnboardingBubbleCloud::Bubble& b = m_cloud->bubbles()[m_index];
        if (t == QAccessible::Name) return b.name;
        if (t == QAccessible::Description) return b.selected ? QStringLiteral("Elegido") : QStringLiteral("Sin elegir");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // bubbleRect is in widget coordinates while Qt wants screen ones; only the corner needs
        // mapping, the size carries over.
        const QRect r = m_cloud->bubbleRect(m_index);
        return QRect(m_cloud->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // Returning here also keeps the lines below from indexing past the end of the bubble list.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = m_cloud->bubbles()[m_index].selected;
        s.focusable = true;
        s.focused = m_cloud->hasFocus() && m_cloud->focusedIndex() == m_index;
        if (!m_cloud->isVisible()) s.invisible = true;
        else if (!m_cloud->rect().intersects(m_cloud->bubbleRect(m_index))) s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is the second base, at another address than
        // `this`, and a void pointer cannot correct that later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        // Press is accepted too, though actionNames does not list it. The checked state changes
        // only once the cloud is given a new list.
        if (name == toggleAction() || name == pressAction()) m_cloud->toggleFromReader(m_index);
        else if (name == setFocusAction()) m_cloud->focusBubble(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<OnboardingBubbleCloud> m_cloud;
    int m_index;
};

// The cloud: a list of its bubbles.
class CloudList : public QAccessibleWidget {
public:
    explicit CloudList(OnboardingBubbleCloud* cloud) : QAccessibleWidget(cloud, QAccessible::List) {}
    ~CloudList() override {
        // The items have no QObject whose destruction would make Qt drop them, so the list removes
        // them itself.
        for (QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(cloud()->bubbles().size()); }
    QAccessibleInterface* child(int index) const override {
        // Callers rely on this check: bubbleAt gives -1 between bubbles, and the focused index is
        // 0 even in an empty cloud.
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto it = m_items.constFind(index); it != m_items.cend()) return QAccessible::accessibleInterface(*it);
        auto* item = new BubbleItem(cloud(), index);
        // Registering hands the item to Qt's cache, which owns it from then on; only its id is
        // kept here.
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* item) const override {
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == item) return it.key() < childCount() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        return cloud()->hasFocus() ? child(cloud()->focusedIndex()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(cloud()->bubbleAt(QPointF(cloud()->mapFromGlobal(QPoint(x, y)))));
    }

private:
    OnboardingBubbleCloud* cloud() const { return static_cast<OnboardingBubbleCloud*>(widget()); }
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* cloudFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("OnboardingBubbleCloud"))
        if (auto* cloud = qobject_cast<OnboardingBubbleCloud*>(object)) return new CloudList(cloud);
    return nullptr;
}
}  // namespace

void installBubbleCloudAccessibility() {
    // Every cloud's constructor calls this, and only the first call gets through.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(cloudFactory);
}

void tellReaderBubbleFocused(OnboardingBubbleCloud* cloud, int index) {
    // With no reader active, no interfaces are built at all.
    if (!QAccessible::isActive() || !cloud->hasFocus()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cloud);
    if (QAccessibleInterface* item = list ? list->child(index) : nullptr) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void tellReaderBubbleChecked(OnboardingBubbleCloud* cloud, int index) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cloud);
    if (QAccessibleInterface* item = list ? list->child(index) : nullptr) {
        QAccessible::State changed;
        // The event's state marks which flags changed, not their new values, so this is true for a
        // bubble let go as well. The reader gets the value from the item, so the cloud must hold
        // its new list before this call.
        changed.checked = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    }
}
