#pragma once
#include "widgets/top_banner.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;
class SettingsNotifier;
class ConnectivityService;

// The banner over every screen while the offline-only mode is on: why the
// client is offline (switched on by the user, by a slow link, or by a
// missing or slow server) and one button that probes the server and leaves
// the mode when it answers. Hidden while the mode is off.
class GlobalOfflineBannerOverlay : public TopBanner {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;
    static inline const QString kManualText = QStringLiteral("Modo offline activado manualmente.");
    static inline const QString kSlowText = QStringLiteral("Modo offline activado por internet lento.");
    static inline const QString kNoServerText =
        QStringLiteral("Modo offline activado por falta de conexion o respuesta lenta.");
    static inline const QString kStillOfflineText = QStringLiteral("Todavía no hay conexión con Vexa Rodiz.");

    // Reads the settings and the connectivity service from the registry of
    // `parent` (or the process-wide one) when they are not given.
    explicit GlobalOfflineBannerOverlay(QWidget* parent = nullptr);

    QString text() const;
    QPushButton* button() const { return m_button; }
    // The button's routine: one forced probe; reachable leaves the mode,
    // unreachable says so for 4 s.
    QCoro::Task<void> disableOfflineMode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectSources();
    void rebuild();
    std::shared_ptr<SettingsNotifier> m_settings;
    std::shared_ptr<ConnectivityService> m_connectivity;
    QLabel* m_text;
    QPushButton* m_button;
    bool m_connected = false;
};
