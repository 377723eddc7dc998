#include "widgets/list_keys.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {
class ListKeys : public QObject {
public:
    ListKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate)
        : QObject(view), m_view(view), m_activate(std::move(activate)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_view) return false;
        if (event->type() == QEvent::FocusIn) {
            followCurrent();
            // A click sets the current row itself: moving it here would
            // scroll the list under the pointer before the release.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) ensureCurrent();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                ensureCurrent();
                const QModelIndex current = m_view->currentIndex();
                if (!current.isValid()) return false;
                // The activation may rebuild the page holding this list:
                // act after the key event is done with the view.
                QPointer<QAbstractItemView> view(m_view);
                const QPersistentModelIndex row(current);
                auto activate = m_activate;
                QMetaObject::invokeMethod(
                    this,
                    [view, row, activate] {
                        if (view && row.isValid()) activate(row);
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }

private:
    // A list laid out at its full height inside a page that scrolls (the
    // artist's top songs, a playlist's songs) cannot scroll to its current
    // row itself: the page does, so an arrow never moves the ring out of
    // sight. The model (and so its selection model) may be set after the
    // keys, hence the late connection.
    void followCurrent() {
        QItemSelectionModel* selection = m_view->selectionModel();
        if (!selection || selection == m_followed) return;
        m_followed = selection;
        connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
            if (current.isValid() && m_view->hasFocus()) revealInPage(current);
        });
    }
    void revealInPage(const QModelIndex& current) {
        for (QWidget* w = m_view->parentWidget(); w; w = w->parentWidget()) {
            auto* page = qobject_cast<QScrollArea*>(w);
            if (!page || !page->widget() || !page->widget()->isAncestorOf(m_view)) continue;
            const QRect row = m_view->visualRect(current);
            const QPoint middle = m_view->viewport()->mapTo(page->widget(), row.center());
            page->ensureVisible(middle.x(), middle.y(), row.width() / 2, row.height() / 2 + 8);
            return;
        }
    }
    void ensureCurrent() {
        if (m_view->currentIndex().isValid() || !m_view->model() || m_view->model()->rowCount(m_view->rootIndex()) == 0)
            return;
        // The first row in sight, so taking the focus never scrolls the list.
        QModelIndex first = m_view->indexAt(QPoint(1, 1));
        if (!first.isValid()) first = m_view->model()->index(0, 0, m_view->rootIndex());
        m_view->setCurrentIndex(first);
    }
    QAbstractItemView* m_view;
    std::function<void(const QModelIndex&)> m_activate;
    QPointer<QItemSelectionModel> m_followed;
};

class DownIntoList : public QObject {
public:
    DownIntoList(QLineEdit* field, QAbstractItemView* list) : QObject(field), m_list(list) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Down) return false;
        if (!m_list || !m_list->isVisible() || !m_list->model() || m_list->model()->rowCount() == 0) return false;
        m_list->setFocus(Qt::TabFocusReason);
        if (!m_list->currentIndex().isValid()) m_list->setCurrentIndex(m_list->model()->index(0, 0));
        return true;
    }

private:
    QPointer<QAbstractItemView> m_list;
};
}  // namespace

void enableListKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate) {
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(new ListKeys(view, std::move(activate)));
}

void downMovesIntoList(QLineEdit* field, QAbstractItemView* list) {
    field->installEventFilter(new DownIntoList(field, list));
}

void paintRowFocus(QPainter* p, const QStyleOptionViewItem& option, const QRectF& rect, const QColor& accent,
                   qreal radius) {
    if (!(option.state & QStyle::State_HasFocus)) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(accent, 2));
    p->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p->restore();
}
