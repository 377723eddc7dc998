#pragma once
// The display pieces of a social profile's header: the avatar with the ring
// and ornament of the active accessory, the display name's font, the counts
// and the achievement panel. They show what they are given and call nobody.
#include "platform/json.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace profile_parts {
// Registers the bundled name fonts (once; the start-up calls it, and so
// does the first name font asked for).
void registerNameFonts();
// The family under which a bundled font was registered, for its public
// name ("Nunito"); the name itself when it is not bundled.
QString registeredFamily(const QString& publicName);
// The family a profile's font choice names; none for the app's own font
// ("clasica", an unknown value, a value in capitals).
std::optional<QString> nameFamily(const QString& choice);
// Size 26, heaviest weight, in the chosen family (emoji still fall back).
QFont nameFont(const QString& choice);
// The first user-perceived character of `name` in upper case; "♪" for none.
QString initialOf(const QString& name);

struct AvatarLook {
    bool ring = false;
    bool strongGlow = false;
    bool crown = false;
    bool flame = false;
};
AvatarLook avatarLook(const QString& accessory);

struct AchievementFigures {
    int best = 0;
    bool hasNext = false;
    double progress = 1.0;  // 0..1
    int styles = 0;
    QString nextLine;  // "Faltan ... ." when hasNext
    QString messages, songs, playlists;
};
AchievementFigures achievementFigures(const Json& rewards);

// A number read the way the header shows counts: the value as sent, "0"
// when missing.
QString countText(const Json& map, const char* key);
}  // namespace profile_parts

// The round avatar: picture (or initial), the ring that sweeps its colours
// one way for 2.2 s and back, the glow, and the crown or flame. The ring
// moves only while shown and while visual effects are not reduced.
class SocialAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 43;
    static constexpr int kHalfCycleMs = 2200;
    explicit SocialAvatar(QWidget* parent = nullptr);
    void setProfile(const QString& avatarUrl, const QString& name, const QString& accessory);
    QString accessory() const { return m_accessory; }
    QString initial() const { return profile_parts::initialOf(m_name); }
    bool isAnimating() const { return m_timer.isActive(); }
    // The sweep's value (0..1); tests and pictures fix it.
    double phase() const;
    void setPhaseForTests(std::optional<double> phase);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateRunning();
    bool effectsReduced() const;
    QString m_url, m_name, m_accessory = QStringLiteral("ninguno");
    QImage m_image;
    int m_generation = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::optional<double> m_fixedPhase;
    bool m_followingSettings = false;
};

// One count of the header: the value over its label; tappable when it
// leads somewhere, with a lock when the owner hides it.
class ProfileCount : public QAbstractButton {
    Q_OBJECT
public:
    ProfileCount(QString value, QString label, bool tappable, bool locked, QWidget* parent = nullptr);
    QString value() const { return m_value; }
    QString label() const { return m_label; }
    bool locked() const { return m_locked; }
    bool tappable() const { return m_tappable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value, m_label;
    bool m_tappable, m_locked;
};

// The rewards summary: best streak, four counters, and the progress towards
// the next accessory.
class AchievementPanel : public QWidget {
    Q_OBJECT
public:
    explicit AchievementPanel(QWidget* parent = nullptr);
    void setRewards(const Json& rewards);
    const profile_parts::AchievementFigures& figures() const { return m_figures; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    profile_parts::AchievementFigures m_figures;
};
