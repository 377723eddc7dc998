#pragma once
// The messages of a conversation as painted bubbles in one list view: the
// model holds the server's message maps, the delegate measures and draws
// each bubble (quote, image, text, shared song or item, reaction chips) and
// tells which part lies under a point. No widget per message: a shared
// song's card is a real song card laid only over the bubbles in view
// (LiveSongCards).
#include "platform/json.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <vector>

class QAbstractItemView;

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_messages.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    void setMessages(std::vector<Json> messages);
    void append(Json message);
    const Json& at(int row) const { return m_messages.at(size_t(row)); }
    // Replaces one message's reaction counters in place.
    void setReactions(int row, const Json& reactions);
    // The row of the message with this id, or -1.
    int rowOfId(qint64 id) const;
    // Rows showing this image address.
    QList<int> rowsWithImage(const QString& url) const;
    // Heights measured for one width, kept until the width or a message changes.
    int cachedHeight(int row, int width) const;
    void storeHeight(int row, int width, int height) const;
    void forgetHeights(int row = -1);

private:
    std::vector<Json> m_messages;
    mutable std::vector<int> m_heights;
    mutable int m_heightWidth = -1;
};

// Chat pictures: web addresses only, at most kMaxBytes and kMaxDecodedBytes,
// through the artwork cache; scaled once to the bubble's width.
class ChatImages : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 8LL * 1024 * 1024;
    static constexpr qint64 kMaxDecodedBytes = 48LL * 1024 * 1024;
    enum class State { Loading, Ready, Failed };
    explicit ChatImages(QWidget* owner);
    State state(const QString& url) const;
    // The picture at `width` (null until ready); starts the load on a miss.
    QImage image(const QString& url, int width, qreal dpr);
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void finished(const QString& url, bool ok);

private:
    void start(const QString& url);
    QPointer<QWidget> m_owner;
    QHash<QString, QImage> m_full;
    QCache<QString, QImage> m_scaled{40};
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

class MessageBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kBubbleWidth = 330;
    static constexpr int kPad = 12;

    enum class Part { None, Bubble, Chip, Link };
    struct Hit {
        Part part = Part::None;
        QString kind;  // the chip's reaction kind
    };
    // Where each part of one bubble lies, in the item's coordinates.
    struct Layout {
        // `song` is the box a song card (LiveSongCards) lies over.
        QRect bubble, quote, image, text, interno, song, other;
        QList<QPair<QRect, QString>> chips;
        int height = 0;
    };

    MessageBubbleDelegate(QAbstractItemView* view, MessageListModel* model);
    void setAccent(const QColor& accent) { m_accent = accent; }

    Layout layoutFor(const Json& message, const QRect& item) const;
    Hit hitAt(const QModelIndex& index, const QRect& item, QPoint point) const;
    ChatImages* images() const { return m_images; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont textFont();
    static QFont smallFont(int px, bool bold = false);

private:
    QPointer<QAbstractItemView> m_view;
    MessageListModel* m_model = nullptr;
    ChatImages* m_images = nullptr;
    QColor m_accent;
};
