#pragma once
// Real song cards over the painted rows of a list that show a shared song.
// The rows stay painted (a long chat measures and paints thousands of
// them); only the rows in view get a SongPreviewCard laid over their card
// box, so a shared song offers wherever it shows what the feed's card
// offers: the preview, "Siguiente", "Cola", the song menu and the swipe
// actions, each a named control that takes the focus.
#include "platform/json.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

class QAbstractItemView;
class SongPreviewCard;

class LiveSongCards : public QObject {
    Q_OBJECT
public:
    // Where a row's card goes (in the viewport's coordinates) and the song
    // it shows; none for a row without a card.
    struct Slot {
        QRect box;
        Json content;
    };
    using SlotOf = std::function<std::optional<Slot>(int row, const QRect& item)>;

    LiveSongCards(QAbstractItemView* view, QString userId, std::optional<QColor> accent, bool compact, SlotOf slotOf);
    ~LiveSongCards() override;

    // The height every card of that kind takes (a title of two lines).
    static int cardHeight(bool compact);
    // The signed-in user the song menus act for (cards made from now on).
    void setUserId(const QString& userId) { m_userId = userId; }
    // The card over a row, or null when the row is out of view or has none.
    SongPreviewCard* cardAt(int row) const;
    QList<SongPreviewCard*> cards() const;
    // Lays the cards over the rows in view now; `scheduleSync` after the
    // events in hand (the list lays its rows out late).
    void sync();
    void scheduleSync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> m_view;
    QPointer<QWidget> m_viewport;
    QString m_userId;
    std::optional<QColor> m_accent;
    bool m_compact;
    SlotOf m_slotOf;
    QHash<int, QPointer<SongPreviewCard>> m_cards;
    // A child of the host, not of the view: it goes with this object.
    QPointer<QWidget> m_layer;
    bool m_scheduled = false;
};
