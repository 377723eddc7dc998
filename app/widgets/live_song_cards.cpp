#include "widgets/live_song_cards.h"
#include "widgets/song_preview_card.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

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
    view->viewport()->installEventFilter(this);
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
    // The list lays its rows out late (a width change waits for its own
    // timer) without telling anyone: a paint of the rows is the sign they
    // have their places, so the cards follow after it (a sync that finds
    // them in place moves nothing and paints nothing).
    if (m_view && watched == m_view->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Paint || event->type() == QEvent::Show))
        scheduleSync();
    return QObject::eventFilter(watched, event);
}

void LiveSongCards::sync() {
    if (!m_view || !m_view->model()) return;
    QAbstractItemModel* model = m_view->model();
    QWidget* viewport = m_view->viewport();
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
            card = new SongPreviewCard(m_userId, slot->content, m_accent, m_compact, viewport);
            card->setProperty("vexaContent", QString::fromStdString(slot->content.dump()));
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
}
