#pragma once
#include "widgets/top_banner.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <optional>

class LineLimitedLabel;
class QPushButton;

// The notice over every screen that a newer version of the app exists: the
// server's app configuration names the current version; when it is newer
// than the running one, the notice shows it with the server's note, a button
// that opens the download address and a close button (closed for the rest
// of the process). Checks run at creation, 3 s later while nothing newer was
// found, and at every return to the foreground.
class AppUpdateBanner : public TopBanner {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr int kCheckTimeoutMs = 8000;
    static constexpr int kSecondCheckMs = 3000;

    // `runningVersion` empty: the host's product version.
    explicit AppUpdateBanner(QWidget* parent = nullptr, QString runningVersion = QString());

    // One check against the server; never fails.
    QCoro::Task<void> _check();
    static bool _isNewer(const QString& current, const QString& latest);
    static QList<qint64> _parts(const QString& version);
    QString _updateText() const;
    // Opens the download address in the browser: only an https address with
    // a host is opened.
    void _openUpdate();

    std::optional<QString> latestVersion() const { return m_latest; }
    std::optional<QString> downloadUrl() const { return m_download; }
    std::optional<QString> message() const { return m_message; }
    bool dismissed() const { return m_dismissed; }
    bool noticeShown() const { return !isHidden(); }
    bool secondCheckPending() const { return m_second.isActive(); }
    LineLimitedLabel* textLabel() const { return m_text; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* closeButton() const { return m_close; }
    // Tests: the delay of the second check.
    static void setSecondCheckDelayForTests(int ms);

private:
    void rebuild();
    QString m_runningVersion;
    std::optional<QString> m_latest, m_download, m_message;
    bool m_dismissed = false;
    int m_checksRunning = 0;
    LineLimitedLabel* m_text;
    QPushButton* m_update;
    QPushButton* m_close;
    QTimer m_second;
};
