/*
 * Declares two panels for one song, plus the list model and row delegate for the panel that shows
 * several songs. ReportSongSheet keeps the chosen reason and a sending flag, and tells the outcome
 * of its send coroutine through sendFinished. SongAlternativesSheet is handed a task that yields
 * its songs, records when they have arrived, and holds a VersionsModel beside its list view.
 * VersionDelegate reports row buttons as a row and a button number, which line up with the per-row
 * coroutines playNextAt and queueAt.
 */
#pragma once
// The widgets behind showReportDialog and showSongAlternatives.
#include "servicios/vexa_services.h"
#include "widgets/library_parts.h"
#include "widgets/song_sheets.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

class QButtonGroup;
class QListView;
class QPlainTextEdit;
class QStackedWidget;

class ReportSongSheet : public SurfacePanel {
    Q_OBJECT
public:
    static constexpr int kDetailsMaxLength = 1000;
    static const QStringList& reasons();
    explicit ReportSongSheet(SongPtr song, QWidget* parent = nullptr);
    QString selectedReason() const { return m_reason; }
    bool isSending() const { return m_sending; }
    QPushButton* sendButton() const { return m_send; }
    QPlainTextEdit* detailsField() const { return m_details; }
    void selectReason(int index);

Q_SIGNALS:
    void sendFinished(bool ok);

private:
    QCoro::Task<void> send();
    void updateSend();
    void close();
    VexaServicePtr m_api;
    SongPtr m_song;
    QString m_reason;
    bool m_sending = false;
    QButtonGroup* m_group;
    QPlainTextEdit* m_details;
    QPushButton* m_send;
    QPushButton* m_cancel;
};

class VersionsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setSongs(SongList songs, QString currentId);
    // Returns the model's own list by reference, so copy it before a co_await or a call that can
    // lead to setSongs.
    const SongList& songs() const { return m_songs; }
    bool isCurrent(int row) const;
    QString subtitle(int row) const;
    // Takes a source string and not a row, so an image that arrives late does not depend on a row
    // number still being right.
    void setCover(const QString& source, const QImage& image);
    QImage cover(int row) const;

private:
    SongList m_songs;
    QString m_currentId;
    QHash<QString, QImage> m_covers;
};

class VersionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Button { PlayNext, AddToQueue };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Needs just the row rectangle and the button, no delegate instance, so drawing and hit
    // testing can ask for the same place.
    static QRect buttonRect(const QRect& row, Button button);

Q_SIGNALS:
    // The button argument is a Button value as a plain int: 0 is PlayNext, 1 is AddToQueue.
    void buttonClicked(int row, int button);
};

class SongAlternativesSheet : public SurfacePanel {
    Q_OBJECT
public:
    // A QCoro::Task can be moved but not copied, so the caller gives the task up here and cannot
    // await it afterwards.
    SongAlternativesSheet(SongPtr song, QCoro::Task<SongList> versions, QWidget* parent = nullptr);
    bool hasArrived() const { return m_arrived; }
    const SongList& versions() const;
    QString emptyText() const;
    QString headerLine() const;
    QPushButton* addAllButton() const { return m_addAll; }
    QListView* list() const { return m_view; }
    QCoro::Task<void> playNextAt(int row);
    QCoro::Task<void> queueAt(int row);
    QCoro::Task<void> queueAll();

Q_SIGNALS:
    void versionsArrived();
    void actionFinished();

private:
    QCoro::Task<void> wait(QCoro::Task<SongList> versions);
    QCoro::Task<void> loadCover(QString source);
    SongPtr m_song;
    bool m_arrived = false;
    VersionsModel* m_model;
    QStackedWidget* m_body;
    QLabel* m_empty;
    QLabel* m_header;
    QListView* m_view;
    QPushButton* m_addAll;
};
