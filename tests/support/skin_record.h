#pragma once
// A record for skin tests: every callback counts its calls and the builders
// make plain widgets (counted too, to see what a skin builds per update),
// with the contract-click helpers shared by the skin tests.
#include "interfaces/player_skins.h"
#include "interfaces/skin_kit.h"
#include "reproductores/player_skin_data.h"

#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace skin_record {
inline SongPtr fixtureSong(const QString& id, bool withArtists = true) {
    Song::Init i;
    i.id = id;
    i.title = QStringLiteral("Una canción con un título bastante largo para cortar en dos líneas y más");
    if (withArtists) i.artist_es = QStringList{QStringLiteral("Ana Sol"), QStringLiteral("Río Norte")};
    i.artist = QStringLiteral("Ana Sol, Río Norte");
    i.album = QStringLiteral("Álbum de prueba");
    return Song::make(i);
}

// A record whose every callback counts its calls, and whose builders make
// plain widgets (counted too, to see what a skin builds per update).
struct FakeRecord {
    QMap<QString, int> calls;
    int panelsBuilt = 0, coversBuilt = 0, artistsBuilt = 0;
    QList<double> volumes;
    PlayerSkinData data;

    FakeRecord() {
        data.song = fixtureSong(QStringLiteral("77"));
        data.isPlaying = true;
        data.repeatMode = RepeatMode::one;
        data.isFavorite = true;
        data.position = 42000;
        data.duration = 200000;
        data.userId = QStringLiteral("1");
        auto count = [this](const char* name) { return [this, name] { ++calls[QString::fromLatin1(name)]; }; };
        data.onPlayPause = count("playPause");
        data.onNext = count("next");
        data.onPrevious = count("previous");
        data.onShuffle = count("shuffle");
        data.onRepeat = count("repeat");
        data.onToggleFavorite = count("favorite");
        data.onClose = count("close");
        data.onToggleVolumeSlider = count("volumeToggle");
        data.onClearGif = count("clearGif");
        data.onLoadRandomGif = [this]() -> QCoro::Task<void> {
            ++calls[QStringLiteral("loadGif")];
            co_return;
        };
        data.onSeek = [this](qint64) { ++calls[QStringLiteral("seek")]; };
        data.onVolumeChanged = [this](double v) {
            ++calls[QStringLiteral("volume")];
            volumes << v;
        };
        data.buildCover = [this](std::optional<double> size) -> QWidget* {
            ++coversBuilt;
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("cover"));
            const int s = int(size.value_or(150));
            w->resize(s, s);
            return w;
        };
        data.buildArtists = [this](const QStringList& names, const TextStyle&) -> QWidget* {
            ++artistsBuilt;
            auto* l = new QLabel(names.join(QStringLiteral(", ")));
            l->setTextFormat(Qt::PlainText);
            return l;
        };
        auto panel = [this](const char* name) {
            return [this, name]() -> QWidget* {
                ++panelsBuilt;
                auto* w = new QWidget;
                w->setObjectName(QString::fromLatin1(name));
                return w;
            };
        };
        data.buildQueueList = panel("queuePanel");
        data.buildHistoryList = panel("historyPanel");
        data.buildLyricsTab = panel("lyricsPanel");
    }
    int total() const {
        int n = 0;
        for (int v : calls) n += v;
        return n;
    }
};

// Builds `member`'s view in a window of `size` and clicks the control that
// `find` picks: exactly `callback` must run, once.
inline void click(QWidget* w) {
    QVERIFY(w);
    QVERIFY2(w->isVisible(), qPrintable(w->objectName() + QStringLiteral(" is hidden")));
    QVERIFY2(w->width() > 0 && w->height() > 0, qPrintable(w->accessibleName()));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
// `member`'s view of `data`, filling `window` shown at `size`.
// The largest difference of a colour channel between what `window` shows
// now (after partial repaints) and a fresh drawing of it.
inline int shownAgainstFresh(QWidget& window) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size()) return 255;
    int worst = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < fresh.width(); ++x)
            worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
    }
    return worst;
}

inline SkinView* shownView(PlayerSkin member, const PlayerSkinData& data, QWidget& window, QSize size) {
    window.resize(size);
    SkinView* view = player_skins::buildView(member, data, SkinFlags::forWindow(size), &window);
    view->setGeometry(window.rect());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
    return view;
}
inline void clickOnce(PlayerSkin member, QSize size, const QString& control, const QString& callback,
               const std::function<QWidget*(SkinView*, const QString&)>& find) {
    FakeRecord rec;
    QWidget window;
    SkinView* view = shownView(member, rec.data, window, size);
    QVERIFY(view);
    QCOMPARE(view->member(), member);
    QWidget* target = find(view, control);
    QVERIFY(target);
    QVERIFY(!target->accessibleName().isEmpty());
    // Inside the view, not off its edges.
    const QRect inView(target->mapTo(view, QPoint(0, 0)), target->size());
    QVERIFY2(view->rect().contains(inView), qPrintable(control));
    click(target);
    QCOMPARE(rec.calls.value(callback), 1);
    QCOMPARE(rec.total(), 1);
}
// The rows of a contract-click table: each control at each window size.
inline void addClickRows(const QList<QPair<QString, QString>>& controls) {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("callback");
    for (QSize s : {QSize(430, 932), QSize(600, 640), QSize(880, 600)})
        for (const auto& c : controls)
            QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3").arg(s.width()).arg(s.height()).arg(c.first)))
                << s << c.first << c.second;
}
}  // namespace skin_record
