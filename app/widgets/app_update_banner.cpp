/*
 * Asks the server for the latest version and shows a banner when it is newer than the running one.
 * _check runs at construction, on each resume and once more from a timer if no newer version is
 * known by then. It stores the version, download address and note, and rebuild turns them into
 * text and visibility; the button passes the address on through _openUpdate. Checks are coroutines
 * that can overlap and outlive the banner, hence the running counter and the QPointer.
 */
#include "widgets/app_update_banner.h"
#include "build_settings.h"
#include "core/app_lifecycle.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/app_version.h"
#include "utils/url_launcher.h"
#include "widgets/line_limited_label.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

namespace {
int g_secondCheckMs = AppUpdateBanner::kSecondCheckMs;

TopBanner::Look updateLook() {
    TopBanner::Look look;
    look.maxBoxWidth = AppUpdateBanner::kMaxWidth;
    look.cornerRadius = 18;
    look.fill = [](const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, QColor::fromRgba(0xFFFF4D2D));
        g.setColorAt(1, QColor::fromRgba(0xFFD92F68));
        return QBrush(g);
    };
    return look;
}

// The first present key of `keys`, as text: a null is no text, the next
// key is read.
std::optional<QString> firstText(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (auto text = json::textOf(map, key)) return text;
    }
    return std::nullopt;
}
}  // namespace

void AppUpdateBanner::setSecondCheckDelayForTests(int ms) { g_secondCheckMs = ms; }

AppUpdateBanner::AppUpdateBanner(QWidget* parent, QString runningVersion)
    : TopBanner(updateLook(), parent), m_runningVersion(std::move(runningVersion)) {
    setObjectName(QStringLiteral("AppUpdateBanner"));
    auto* icon = new QLabel(box());
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("update"), Qt::white, 20, devicePixelRatioF()));
    icon->setFixedSize(20, 20);
    m_text = new LineLimitedLabel(3, box());
    m_text->setFont(AppFonts::font(13, 800));
    m_update = new QPushButton(QStringLiteral("Actualizar"), box());
    m_update->setCursor(Qt::PointingHandCursor);
    m_update->setFont(AppFonts::font(13, 700));
    m_update->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                           " padding: 6px 10px; border-radius: 8px; }"
                                           "QPushButton:hover { background: rgba(255,255,255,40); }"));
    m_close = new QPushButton(box());
    m_close->setIcon(AppIcons::icon(QStringLiteral("close"), Qt::white, 18));
    m_close->setFixedSize(34, 34);
    m_close->setToolTip(QStringLiteral("Cerrar aviso"));
    m_close->setAccessibleName(QStringLiteral("Cerrar aviso"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 17px; }"
                                          "QPushButton:hover { background: rgba(255,255,255,40); }"));
    row()->addWidget(icon);
    row()->addWidget(m_text, 1);
    row()->addWidget(m_update);
    row()->addWidget(m_close);
    connect(m_update, &QPushButton::clicked, this, &AppUpdateBanner::_openUpdate);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // While this is set, rebuild keeps the banner hidden even when a later check finds a
        // version.
        m_dismissed = true;
        rebuild();
    });
    hide();

    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] { detach(_check()); });
    detach(_check());
    m_second.setSingleShot(true);
    connect(&m_second, &QTimer::timeout, this, [this] {
        if (m_latest) return;
        // The first check is still on its way: the second asks only once it
        // has told whether a newer version exists.
        if (m_checksRunning > 0) {
            m_second.start(g_secondCheckMs);
            return;
        }
        detach(_check());
    });
    m_second.start(g_secondCheckMs);
}

// Splits at the dots and keeps the digits of each piece: "v1.2.3-beta4" gives 1, 2 and 34, since
// the digits on both sides of the hyphen join.
QList<qint64> AppUpdateBanner::_parts(const QString& version) {
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    QList<qint64> parts;
    for (QString piece : version.split(QLatin1Char('.'))) {
        piece.remove(nonDigits);
        // Very long digit runs would overflow: they are read as far as they fit.
        bool ok = false;
        // 18 digits always fit a qint64. A piece without digits, as in the middle of "1..2", does
        // not parse and counts as 0, which keeps the later parts in place.
        qint64 n = piece.left(18).toLongLong(&ok);
        parts << (ok ? n : 0);
    }
    return parts;
}

bool AppUpdateBanner::_isNewer(const QString& current, const QString& latest) {
    if (latest.trimmed().isEmpty()) return false;
    // A build number after "+" names a build of the same version: it is not
    // read into the last part (1.1.23+5 is 1.1.23, not 1.1.235).
    const auto version = [](const QString& v) { return v.section(QLatin1Char('+'), 0, 0); };
    const QList<qint64> a = _parts(version(current)), b = _parts(version(latest));
    const qsizetype n = std::max(a.size(), b.size());
    // The first part that differs decides, as a number: 1.9 is older than 1.10 because 9 < 10. A
    // missing part counts as 0, so 1.2 and 1.2.0 are equal and give false.
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y;
    }
    return false;
}

// With version 1.2.0 and the note "Mejoras" this gives "Vexa Rodiz 1.2.0 ya está disponible.
// Mejoras. Puedes actualizar desde Ajustes." A note ending in a stop, even one followed by closing
// quotes, gets no second one.
QString AppUpdateBanner::_updateText() const {
    QString text = QStringLiteral("Vexa Rodiz ") + m_latest.value_or(QString()) + QStringLiteral(" ya está disponible.");
    if (m_message && !m_message->isEmpty()) {
        text += QLatin1Char(' ') + *m_message;
        // The server's note may end without a stop: the next sentence must
        // not run into it.
        static const QRegularExpression closed(QStringLiteral("[.!?…:;]['\")»]*$"));
        if (!closed.match(*m_message).hasMatch()) text += QLatin1Char('.');
    }
    return text + QStringLiteral(" Puedes actualizar desde Ajustes.");
}

QCoro::Task<void> AppUpdateBanner::_check() {
    QPointer<AppUpdateBanner> self(this);
    ++m_checksRunning;
    // The destructor takes the count back on every way out of the coroutine, early returns
    // included. A count left too high would make the second check put itself off again and again.
    struct Running {
        QPointer<AppUpdateBanner> banner;
        ~Running() {
            if (banner) --banner->m_checksRunning;
        }
    } running_{self};
    QString running = m_runningVersion.isEmpty() ? AppVersion::productVersion() : m_runningVersion;
    // Without the host's version record (the module run by another
    // program), the version it was built as.
    if (running.isEmpty()) running = QStringLiteral(VEXA_PRODUCT_VERSION);
    running = running.section(QLatin1Char('+'), 0, 0);
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/app/config"));
    request.timeoutMs = Http::scaled(kCheckTimeoutMs);
    const HttpResponse r = co_await Http::send(std::move(request));
    if (!self) co_return;
    if (r.isTransportError()) {
        VLOG << QStringLiteral("No se pudo comprobar la actualizacion: ") + r.error;
        co_return;
    }
    if (r.status != 200) co_return;
    const std::optional<Json> decoded = json::parse(r.body);
    if (!decoded) {
        VLOG << QStringLiteral("No se pudo comprobar la actualizacion: respuesta no valida");
        co_return;
    }
    Json map = Json::object();
    if (decoded->is_object()) {
        // The settings may sit under "configuracion" or be the body itself. A body that is no
        // object, such as a list, leaves the map empty, so no version is found and the check ends.
        const auto it = decoded->find("configuracion");
        map = it != decoded->end() && it->is_object() ? *it : *decoded;
    }
    const std::optional<QString> latest = firstText(map, {"latest_version", "version_actual", "versionActual"});
    // An answer that is not newer changes nothing: a version found by an earlier check stays.
    if (!latest || !_isNewer(running, *latest)) co_return;
    m_latest = *latest;
    m_download = firstText(map, {"url_descarga", "download_url", "url", "update_url"});
    const std::optional<QString> message = firstText(map, {"mensaje", "message", "changelog", "novedades"});
    // Trimming turns a blank note into an empty one, which _updateText skips, and lets the note's
    // last character be tested for a stop.
    m_message = message ? std::optional<QString>(message->trimmed()) : std::nullopt;
    rebuild();
}

void AppUpdateBanner::_openUpdate() {
    if (!m_download) return;
    const QUrl url(*m_download, QUrl::StrictMode);
    // Only a secure web address with a host: a file, a custom handler or
    // plain http from the server is never handed to the system.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        VWARN << QStringLiteral("⚠️ Dirección de descarga no abierta (solo https)");
        return;
    }
    UrlLauncher::open(url);
}

void AppUpdateBanner::rebuild() {
    if (m_dismissed || !m_latest) {
        // isHidden asks about the banner's own state; isVisible would also be false while its
        // window is not shown.
        if (!isHidden()) {
            hide();
            refit();
        }
        return;
    }
    m_text->setText(_updateText());
    m_update->setVisible(m_download && !m_download->isEmpty());
    show();
    refit();
}
