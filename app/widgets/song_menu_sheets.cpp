#include "widgets/song_menu_sheets.h"
#include "core/navigator.h"
#include "theme/app_theme.h"
#include "widgets/playlist_dialogs.h"
#include "widgets/share_content_sheet.h"
#include "widgets/song_sheets.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
class PendingFeatureSheet : public QWidget {
public:
    PendingFeatureSheet(const QString& title, const QString& text, const QString& button) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 22);
        layout->setSpacing(10);
        auto* heading = new QLabel(title, this);
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(AppFonts::font(18, 800));
        heading->setStyleSheet(QStringLiteral("color: white;"));
        auto* body = new QLabel(text, this);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(AppFonts::font(14));
        body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));
        auto* close = new QPushButton(button, this);
        close->setObjectName(QStringLiteral("pendingSheetButton"));
        close->setFont(AppFonts::font(14, 700));
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: rgba(255,255,255,28); border: none; border-radius: 10px; "
            "padding: 10px 18px; }"));
        layout->addWidget(heading);
        layout->addWidget(body);
        layout->addSpacing(6);
        layout->addWidget(close, 0, Qt::AlignRight);
        QObject::connect(close, &QPushButton::clicked, this, [this] {
            if (auto* nav = AppNavigator::of(this)) nav->removeRoute(nav->routeOf(this), false);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF1E1F24));
        p.drawRoundedRect(rect().adjusted(0, 0, 0, 20), 20, 20);
    }
};

QCoro::Task<bool> defaultCreate(QWidget* context, SongList songs, QString userId) {
    auto shown = showCreatePlaylistDialog(context, std::move(songs), std::move(userId));
    co_return co_await std::move(shown);
}
QCoro::Task<void> defaultAdd(QWidget* context, SongPtr song, QString userId, std::function<void()> onUpdated) {
    auto shown = showAddToPlaylistDialog(context, std::move(song), std::move(userId), std::move(onUpdated));
    co_await std::move(shown);
}
QCoro::Task<void> defaultAlternatives(QWidget* context, SongPtr song, QString) {
    auto shown = showSongAlternatives(context, std::move(song));
    co_await std::move(shown);
}
QCoro::Task<void> defaultReport(QWidget* context, SongPtr song, QString) {
    auto shown = showReportDialog(context, std::move(song));
    co_await std::move(shown);
}
QCoro::Task<void> defaultShare(QWidget* context, QString id, QString title, QString kind, QString userId,
                               std::optional<qint64> durationMs) {
    auto shown = showShareContentSheet(context, std::move(id), std::move(title), std::move(kind), std::move(userId),
                                       durationMs);
    co_await std::move(shown);
}
}  // namespace

decltype(SongMenuSheets::createPlaylist) SongMenuSheets::createPlaylist = defaultCreate;
decltype(SongMenuSheets::addToPlaylist) SongMenuSheets::addToPlaylist = defaultAdd;
decltype(SongMenuSheets::alternatives) SongMenuSheets::alternatives = defaultAlternatives;
decltype(SongMenuSheets::report) SongMenuSheets::report = defaultReport;
decltype(SongMenuSheets::share) SongMenuSheets::share = defaultShare;

void SongMenuSheets::resetForTests() {
    createPlaylist = defaultCreate;
    addToPlaylist = defaultAdd;
    alternatives = defaultAlternatives;
    report = defaultReport;
    share = defaultShare;
}

QCoro::Task<bool> showPendingFeatureSheet(QWidget* context, QString title, QString text, QString button) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return false;
    auto* sheet = new PendingFeatureSheet(title, text, button);
    const QVariant result = co_await nav->pushForResult(sheet, RouteKind::BottomSheet);
    co_return result.toBool();
}
