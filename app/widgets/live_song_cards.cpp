#include "widgets/live_song_cards.h"
#include "widgets/song_preview_card.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <utility>

namespace {
// A wheel over a card is the list's: it goes to the list's viewport and, as
// long as nobody takes it, on to the list's parents, as a wheel over the
// list itself would (a profile's tab list does not scroll, the page around
// it does). A sent wheel is never passed on to the parents by Qt, so this
// does it.
void passWheel(QWidget* viewport, const QWheelEvent* w) {
    for (QWidget* to = viewport; to; to = to->parentWidget()) {
        QWheelEvent copy(to->mapFromGlobal(w->globalPosition()), w->globalPosition(), w->pixelDelta(), w->angleDelta(),
                         w->buttons(), w->modifiers(), w->phase(), w->inverted());
        // Taken: handled and accepted (a scroll area's own event() leaves
        // its wheel to its viewport and answers false).
        const bool handled = QCoreApplication::sendEvent(to, &copy);
        if ((handled && copy.isAccepted()) || to->isWindow()) return;
    }
}

// The cards' own layer, lying exactly over the list's viewport but a child
// of a plain ancestor: a list's accessible interface lists its rows, never
// widgets inside its viewport, so cards there were out of a screen
// reader's reach. A press on a card's face that the card does not take
// (its buttons, its slider, its long press, its swipe) reaches this layer;
// once it ends as a tap (released near where it began), the list below
// gets that tap as if the cards were part of it: the chat opens the shared
// item, a profile row plays its song. A drag or a long press on a face is
// the card's alone, so the list never starts its own long press under it.
class CardLayer : public QWidget {
public:
    CardLayer(QWidget* host, QWidget* viewport) : QWidget(host), m_viewport(viewport) {
        setObjectName(QStringLiteral("liveSongCards"));
    }

protected:
    bool event(QEvent* e) override {
        if (!m_viewport) return QWidget::event(e);
        switch (e->type()) {
        case QEvent::Wheel: passWheel(m_viewport, static_cast<QWheelEvent*>(e)); return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) m_pressAt = m->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove: return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const std::optional<QPoint> from = std::exchange(m_pressAt, std::nullopt);
            const QPoint at = m->globalPosition().toPoint();
            if (m->button() != Qt::LeftButton || !from ||
                (at - *from).manhattanLength() >= QApplication::startDragDistance())
                return true;
            QPointer<QWidget> viewport(m_viewport);
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                if (!viewport) break;
                const QPointF local = viewport->mapFromGlobal(m->globalPosition());
                QMouseEvent copy(type, local, local, m->globalPosition(), Qt::LeftButton,
                                 type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
                                 m->modifiers());
                QCoreApplication::sendEvent(viewport, &copy);
            }
            return true;
        }
        case QEvent::ContextMenu: {
            auto* c = static_cast<QContextMenuEvent*>(e);
            QContextMenuEvent copy(c->reason(), c->pos(), c->globalPos(), c->modifiers());
            QCoreApplication::sendEvent(m_viewport, &copy);
            return true;
        }
        default: return QWidget::event(e);
        }
    }

private:
    QPointer<QWidget> m_viewport;
    std::optional<QPoint> m_pressAt;
};

// The nearest ancestor whose accessible interface lists its child widgets
// (a stack lists its pages only, a list its rows, a scroll area its parts).
QWidget* layerHost(QWidget* view) {
    QWidget* w = view->parentWidget();
    while (w && w->parentWidget() &&
           (qobject_cast<QStackedWidget*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
            qobject_cast<QAbstractScrollArea*>(w->parentWidget())))
        w = w->parentWidget();
    return w ? w : view;
}
}  // namespace

LiveSongCards::LiveSongCards(QAbstractItemView* view, QString userId, std::optional<QColor> accent, bool compact,
                             SlotOf slotOf)
    : QObject(view), m_view(view), m_userId(std::move(userId)), m_accent(accent), m_compact(compact),
      m_slotOf(std::move(slotOf)) {
    // Scrolling moves the cards in view at once; a change of the rows or of
    // their layout is followed once the list has laid them out.
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &LiveSongCards::sync);
        connect(bar, &QScrollBar::rangeChanged, this, &LiveSongCards::scheduleSync);
    }
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
    m_layer = new CardLayer(layerHost(view), view->viewport());
    m_layer->hide();
}

LiveSongCards::~LiveSongCards() {
    if (m_layer) m_layer->deleteLater();
}

int LiveSongCards::cardHeight(bool compact) {
    static int heights[2] = {0, 0};
    int& h = heights[compact ? 1 : 0];
    if (h == 0) {
        // A title of two lines and an artist: the tallest face a card has.
        SongPreviewCard probe(QString(), Json{{"id", 1}, {"titulo", "Una canción con un título largo de dos líneas enteras"},
                                              {"artista", "Artista"}},
                              std::nullopt, compact);
        h = std::max(probe.sizeHint().height(), probe.minimumSizeHint().height());
    }
    return h;
}

SongPreviewCard* LiveSongCards::cardAt(int row) const { return m_cards.value(row).data(); }

QList<SongPreviewCard*> LiveSongCards::cards() const {
    QList<SongPreviewCard*> out;
    for (const auto& c : m_cards)
        if (c) out << c.data();
    return out;
}

void LiveSongCards::scheduleSync() {
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        sync();
    });
}

bool LiveSongCards::eventFilter(QObject* watched, QEvent* event) {
    // A wheel over a card scrolls the list under it (the card and its seek
    // bar have no use for it).
    // The viewport kept from the start is compared, never asked of the view:
    // a viewport is still filtered while its view is torn down.
    if (event->type() == QEvent::Wheel && m_viewport && watched != m_viewport.data() && watched->isWidgetType()) {
        passWheel(m_viewport.data(), static_cast<QWheelEvent*>(event));
        return true;
    }
    // The list lays its rows out late (a width change waits for its own
    // timer) without telling anyone: a paint of the rows is the sign they
    // have their places, so the cards follow after it (a sync that finds
    // them in place moves nothing and paints nothing).
    if (m_viewport && watched == m_viewport.data() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Paint || event->type() == QEvent::Show ||
         event->type() == QEvent::Hide))
        scheduleSync();
    return QObject::eventFilter(watched, event);
}

void LiveSongCards::sync() {
    if (!m_view || !m_view->model() || !m_layer) return;
    QAbstractItemModel* model = m_view->model();
    QWidget* viewport = m_viewport.data();
    if (!viewport) return;
    // The layer follows the viewport: its place in the host, shown with it.
    if (!viewport->isVisible()) {
        m_layer->hide();
        return;
    }
    const QRect over(viewport->mapTo(m_layer->parentWidget(), QPoint()), viewport->size());
    if (m_layer->geometry() != over) m_layer->setGeometry(over);
    const QRect shown = viewport->rect();
    QHash<int, QPointer<SongPreviewCard>> next;
    const int rows = model->rowCount(m_view->rootIndex());
    QModelIndex first = m_view->indexAt(QPoint(1, 1));
    for (int row = first.isValid() ? first.row() : 0; row < rows; ++row) {
        const QRect item = m_view->visualRect(model->index(row, 0, m_view->rootIndex()));
        if (item.top() > shown.bottom()) break;
        if (!item.isValid() || item.bottom() < shown.top()) continue;
        const std::optional<Slot> slot = m_slotOf(row, item);
        if (!slot) continue;
        QPointer<SongPreviewCard> card = m_cards.take(row);
        // A row that now holds another song gets a card of its own.
        if (card && card->property("vexaContent").toString() != QString::fromStdString(slot->content.dump())) {
            card->hide();
            card->deleteLater();
            card = nullptr;
        }
        if (!card) {
            card = new SongPreviewCard(m_userId, slot->content, m_accent, m_compact, m_layer);
            card->setProperty("vexaContent", QString::fromStdString(slot->content.dump()));
            card->installEventFilter(this);
            for (QWidget* part : card->findChildren<QWidget*>()) part->installEventFilter(this);
        }
        if (card->geometry() != slot->box) card->setGeometry(slot->box);
        if (!card->isVisible()) card->show();
        next.insert(row, card);
    }
    // Cards of rows gone out of view (or gone) go after this event.
    for (const auto& card : std::as_const(m_cards))
        if (card) {
            card->hide();
            card->deleteLater();
        }
    m_cards = std::move(next);
    // Only the cards catch the pointer: the rest of the layer is not there.
    QRegion cards;
    for (const auto& card : std::as_const(m_cards))
        if (card) cards += card->geometry();
    m_layer->setMask(cards.isEmpty() ? QRegion(0, 0, 1, 1) : cards);
    m_layer->setVisible(!cards.isEmpty());
    if (!cards.isEmpty() && m_layer->parentWidget()->children().constLast() != m_layer) m_layer->raise();
}
