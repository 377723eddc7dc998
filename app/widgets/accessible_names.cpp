#include "widgets/accessible_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextDocumentFragment>

namespace {
// The name a button was given from its tooltip, so a later tooltip renames
// it while a name its screen gave it afterwards stays (the window's close
// button is named by its tooltip first, then "Cerrar ventana" by its bar).
const char* const kNamedByTip = "vexaNamedByToolTip";

class ToolTipNames : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::Polish && t != QEvent::ToolTipChange && t != QEvent::Show) return false;
        // A text field without a name of its own reads as what it asks for.
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            if (t != QEvent::ToolTipChange && field->accessibleName().isEmpty() && !field->placeholderText().isEmpty())
                field->setAccessibleName(field->placeholderText().remove(QStringLiteral("...")).remove(QChar(0x2026)).trimmed());
            return false;
        }
        // A scroll area nobody named is no Tab stop: a reader would meet a
        // nameless box between its controls. Its controls still take Tab,
        // and the area scrolls to the one that has the focus.
        if (auto* area = qobject_cast<QScrollArea*>(watched)) {
            if (t == QEvent::Polish && area->accessibleName().isEmpty() && (area->focusPolicy() & Qt::TabFocus))
                area->setFocusPolicy(Qt::NoFocus);
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->text().isEmpty()) return false;
        const QString given = button->property(kNamedByTip).toString();
        const bool ours = !given.isEmpty() && button->accessibleName() == given;
        if (!button->accessibleName().isEmpty() && !ours) return false;
        QString tip = QTextDocumentFragment::fromHtml(button->toolTip()).toPlainText().trimmed();
        // The icons inside a text field (a magnifier, a lock) read as the
        // field they belong to.
        if (tip.isEmpty())
            if (auto* field = qobject_cast<QLineEdit*>(button->parentWidget()))
                tip = !field->accessibleName().isEmpty() ? field->accessibleName() : field->placeholderText();
        if (tip.isEmpty() || tip == button->accessibleName()) return false;
        button->setAccessibleName(tip);
        button->setProperty(kNamedByTip, tip);
        return false;
    }
};
class PopupList : public QListView {
public:
    using QListView::QListView;
    QRect visualRect(const QModelIndex& index) const override {
        return isVisible() ? QListView::visualRect(index) : QRect();
    }
};
}  // namespace

void hideClosedDropDownEntries(QComboBox* combo) {
    if (!combo || dynamic_cast<PopupList*>(combo->view())) return;
    combo->setView(new PopupList(combo));
}

void nameIconButtonsByTheirToolTips() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new ToolTipNames(qApp));
}
