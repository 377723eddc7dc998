#pragma once
// One content tab of a social profile: publications, favourite songs or
// public playlists, as a painted list. The page only shows and reports
// taps; the profile screen does the work.
#include "platform/json.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

namespace profile_content {
enum class Page { posts = 0, favorites = 1, playlists = 2 };

// What one row shows, derived from the server's map.
struct ItemView {
    QString kind;      // "cancion", "playlist", ...
    Json content;      // the shared item (the item itself off the posts page)
    bool songForm = false;  // a song with an id: the song card form
    QString text;      // the sender's words (posts page, song form)
    QString title, subtitle, secondLine;
    QString comments;  // "N comentarios" (posts page, song form)
    bool commentsButton = false, deleteButton = false;
    bool playlistLikes = false;
    QString likes;
    QString cover;
};
ItemView viewOf(const Json& item, Page page, bool ownProfile);
// Most liked first (`pulgares_arriba`, else `likes`, else 0); ties keep the
// server's order.
QList<Json> sortedByLikes(QList<Json> list);
QString emptyText(Page page);
// The received-content dialog's share for a tapped row.
Json shareOf(const Json& item, Page page, const Json& profile);
// A value read as text and parsed as an integer; none otherwise.
std::optional<qint64> integerOf(const Json& map, const char* key);
}  // namespace profile_content

class ProfileContentModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ViewRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setItems(const QList<Json>& items, profile_content::Page page, bool ownProfile);
    void setPlaceholders(bool on);
    bool placeholders() const { return m_placeholders; }
    const QList<Json>& items() const { return m_items; }
    const profile_content::ItemView& view(int row) const { return m_views.at(row); }
    profile_content::Page page() const { return m_page; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Json> m_items;
    QList<profile_content::ItemView> m_views;
    profile_content::Page m_page = profile_content::Page::posts;
    bool m_placeholders = false;
};

class LiveSongCards;
class SongPreviewCard;

class ProfileContentPage : public QListView {
    Q_OBJECT
public:
    enum class Part { row, comments, remove };
    explicit ProfileContentPage(profile_content::Page page, QWidget* parent = nullptr);
    ProfileContentModel* model() const { return m_model; }
    profile_content::Page page() const { return m_page; }
    // Every row's height: the list is as tall as its content (the profile
    // page scrolls as a whole).
    int contentHeight() const;
    QSize sizeHint() const override;
    // As narrow as the column it sits in (the rows elide their texts).
    QSize minimumSizeHint() const override { return QSize(kMinimumWidth, contentHeight()); }
    static constexpr int kMinimumWidth = 200;
    // The rectangle of a row's part, in viewport coordinates (empty: none).
    QRect partRect(int row, Part part) const;
    void refit();
    const QHash<QString, QImage>& covers() const { return m_covers; }
    // The song card over a song row (null for other rows).
    SongPreviewCard* songCard(int row) const;
    // The signed-in user the cards' song menus act for.
    void setUserId(const QString& userId);

Q_SIGNALS:
    void partActivated(int row, ProfileContentPage::Part part);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void activateRow(int row);
    profile_content::Page m_page;
    ProfileContentModel* m_model;
    QHash<QString, QImage> m_covers;
    LiveSongCards* m_cards = nullptr;
};
