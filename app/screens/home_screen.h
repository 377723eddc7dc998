#pragma once
#include "platform/json.h"
#include "widgets/accent_followers.h"
#include "widgets/song.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class HomeData;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class HorizontalStripView;
struct HomeCarousel;
struct HomeRadioSection;

// The start page of a signed-in user: the greeting with the two quick
// radios and the messaging entry, the yearly-review card, the most played
// and recent carousels and the artist and genre radios. Phone layout below
// a told width of 980 (compact sizes up to 430), the desktop page from 980.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactUpTo = 430;
    explicit HomeScreen(QString userId, QWidget* parent = nullptr);
    ~HomeScreen() override;
    QString userId() const { return m_userId; }
    HomeData* data() const { return m_data; }

    bool isWideLayout() const { return m_wide; }
    bool isCompact() const { return m_compact; }
    // The badge over the messaging button: empty when hidden.
    QString badgeText() const;
    QAbstractButton* messagingButton() const { return m_messaging; }
    QAbstractButton* annualButton() const { return m_annualButton; }
    QWidget* annualCard() const { return m_annualCard; }
    // The radio grid of a kind ("artista" or "genero"), or null.
    HorizontalStripView* radioView(const QString& kind) const;
    // The song carousel of "most" or "recent" (phone layout), or null.
    HorizontalStripView* carouselView(const QString& which) const;
    bool carouselShowsPlaceholder(const QString& which) const;

    void _openAnnualSummary();
    void _openMessaging();
    QCoro::Task<void> _startRelationRadio(Json seed, QString kind);
    QCoro::Task<void> _playMyRadio();
    QCoro::Task<void> _playSurprise();

Q_SIGNALS:
    void radioFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refresh();
    QColor accent() const;
    QWidget* buildGreeting(bool compact);
    QWidget* buildAnnualCard();
    QWidget* buildPhone();
    QWidget* buildWide();
    QScrollArea* pullToReload(QScrollArea* scroll);
    void openIdentify();
    void placeMicButton();
    void fitGrids();

    QString m_userId;
    HomeData* m_data;
    bool m_wide = false;
    bool m_compact = false;
    bool m_built = false;
    QWidget* m_root = nullptr;
    QPointer<QAbstractButton> m_mic;
    QPointer<QLabel> m_greeting;
    QPointer<QAbstractButton> m_messaging;
    QPointer<QAbstractButton> m_annualButton;
    QPointer<QAbstractButton> m_headerAnnual;
    QPointer<QWidget> m_annualCard;
    QPointer<QLabel> m_annualTitle;
    QPointer<QVBoxLayout> m_gridHost;
    QPointer<QWidget> m_mostGrid;
    QPointer<QWidget> m_recentGrid;
    SongList m_gridMost;
    SongList m_gridRecent;
    HomeCarousel* m_most = nullptr;
    HomeCarousel* m_recent = nullptr;
    HomeRadioSection* m_artists = nullptr;
    HomeRadioSection* m_genres = nullptr;
    // What is drawn in the accent, recoloured when it changes.
    AccentFollowers m_followers;
};
