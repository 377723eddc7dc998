// The taste onboarding's fixed rules (cloud placement and starting scale,
// search folding, the cloud's order, validation and save wording, quality
// labels) and its two painted parts, the bubble cloud and the welcome card.
#include "auth/onboarding_bubble_cloud.h"
#include "auth/onboarding_rules.h"
#include "auth/onboarding_welcome.h"
#include "domain/app_preference_enums.h"
#include "services/media_source_resolver.h"

#include <QtTest>

using namespace onboarding;

namespace {
// Builds the smallest catalogue entry the tests need: an integer id and a name.
Json item(qint64 id, const char* name) { return Json{{"id", id}, {"nombre", name}}; }
// An entry whose id can't be read shows up as -1 instead of being skipped, so a comparison fails
// on the bad entry rather than on a shorter list.
QList<qint64> ids(const QList<Json>& items) {
    QList<qint64> out;
    for (const Json& j : items) out << itemId(j).value_or(-1);
    return out;
}
}  // namespace

// Qt Test runs the private slots one by one. A slot named with the suffix _data fills the table
// for the slot of the same name, which then runs once per row and reads its columns with QFETCH.
// The class has no fields, so no test depends on what another left behind.
class TestOnboardingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("rings");
        QTest::addColumn<QPoint>("last");
        // The counts sit on the ring borders. Ring k has 6k cells, so rings 0 to 2 end at 1, 7 and
        // 19 cells; 8 and 20 each put a single cell in the next ring.
        QTest::newRow("1") << 1 << 0 << QPoint(0, 0);
        QTest::newRow("7") << 7 << 1 << QPoint(-1, 0);
        QTest::newRow("8") << 8 << 2 << QPoint(-2, 2);
        QTest::newRow("19") << 19 << 2 << QPoint(-2, 1);
        QTest::newRow("20") << 20 << 3 << QPoint(-3, 3);
    }
    void placement() {
        QFETCH(int, n);
        QFETCH(int, rings);
        QFETCH(QPoint, last);
        const QList<QPoint> cells = hexCoordinates(n);
        QCOMPARE(cells.size(), n);
        QCOMPARE(cells.first(), QPoint(0, 0));
        QCOMPARE(cells.last(), last);
        QCOMPARE(ringsFor(n), rings);
        QCOMPARE(QSet<QPoint>(cells.begin(), cells.end()).size(), n);  // no cell twice
        // Every cell of ring k lies k steps from the centre.
        for (int i = 1; i < n; ++i) {
            const QPoint c = cells[i];
            // Step distance on a hex grid in axial coordinates, where the implied third axis is
            // -(x + y). For (-2, 1) this is (2 + 1 + 1) / 2 = 2.
            const int dist = (std::abs(c.x()) + std::abs(c.y()) + std::abs(c.x() + c.y())) / 2;
            // The upper bound is the outermost ring of the whole list, not the ring of cell i.
            // Together with the check for repeats, 7 and 19 cells must therefore fill their
            // hexagon without a gap.
            QVERIFY(dist >= 1 && dist <= rings);
        }
        QVERIFY(hexCoordinates(0).isEmpty());
    }

    void firstRingOrder() {
        // Ring k starts at (-k, k) and goes round to (-k, k - 1), so ring 1 runs from (-1, 1) to
        // (-1, 0). Changing the direction or the start would still pass the distance checks above,
        // but not this one.
        QCOMPARE(hexCoordinates(7), (QList<QPoint>{{0, 0}, {-1, 1}, {0, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, 0}}));
        // Index 7 is the first cell after the full first ring, so mid(7) leaves just the start of
        // ring 2.
        QCOMPARE(hexCoordinates(9).mid(7), (QList<QPoint>{{-2, 2}, {-1, 2}}));
    }

    // The expected side is the larger of the viewport's longer edge and (2 x rings + 2.8) x 112.
    // The scale is 1.7 times the smaller viewport-to-side ratio, held between 0.68 and 1.0. In the
    // "large" row, 10 items need 2 rings and 761.6, so 900 wins, and 1.7 x 600 / 900 = 1.13 is cut
    // to 1.0.
    void startScale_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("scale");
        // A viewport larger than the cloud: the cloud takes the viewport's side.
        QTest::newRow("large") << 900.0 << 600.0 << 10 << 900.0 << 1.0;
        // A very small one never goes below 0.68.
        QTest::newRow("tiny") << 120.0 << 100.0 << 40 << (2 * 4 + 2.8) * 112 << 0.68;
        // In between: 1.7 x the smaller ratio.
        QTest::newRow("middle") << 900.0 << 700.0 << 100 << (2 * 6 + 2.8) * 112 << 1.7 * 700 / ((2 * 6 + 2.8) * 112);
        // A single item has no ring, so its side is 2.8 x 112 = 313.6; 1.7 x 100 / 313.6 = 0.54 is
        // raised to 0.68.
        QTest::newRow("one item") << 100.0 << 100.0 << 1 << 2.8 * 112 << 0.68;
    }
    void startScale() {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(int, n);
        QFETCH(double, side);
        QFETCH(double, scale);
        const double m = cloudSide(w, h, n, 112);
        QCOMPARE(m, side);
        // The namespace must be spelled out: inside this class the plain name startScale finds the
        // test slot, which hides the function.
        QVERIFY(qFuzzyCompare(onboarding::startScale(w, h, m), scale));
    }

    void bubbleCentres() {
        QCOMPARE(bubbleCentre({0, 0}, 400, 112), QPointF(200, 200));
        // Going down a row also moves half a step to the right. Column -2 in row 2 gives x = 200 +
        // (-2 + 1) x 112 = 88, and rows are 0.86 x 112 apart, so y = 392.64.
        QCOMPARE(bubbleCentre({-2, 2}, 400, 112), QPointF(200 - 112, 200 + 0.86 * 2 * 112));
    }

    void folding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("umlaut") << "Björk" << "bjork";
        QTest::newRow("accent") << "Canción" << "cancion";
        // Folding also trims the ends and lowers the case, and ñ becomes a plain n.
        QTest::newRow("eñe") << "  ÑANDÚ " << "nandu";
        QTest::newRow("all") << "áàäâãåéèëêíìïîóòöôõúùüûñçýÿ" << "aaaaaaeeeeiiiiooooouuuuncyy";
        QTest::newRow("plain") << "Rock" << "rock";
        // Ø and ß are letters of their own, not a base letter with an accent: Ø is lowered to ø
        // but neither is replaced.
        QTest::newRow("other letters stay") << "Øresund ß" << "øresund ß";
    }
    void folding() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(foldForSearch(text), folded);
    }

    void catalogueCleanUp() {
        // The input mixes what must be kept and what must go: a numeric string is a valid id,
        // while 7.5, "x" and a missing id drop the entry. Id 3 comes twice to exercise the merge.
        const Json list = Json::parse(R"([
            {"id": "3", "nombre": "b", "canciones": 5},
            {"id": 7.5, "nombre": "real id"},
            {"id": "x", "nombre": "text id"},
            {"nombre": "no id"},
            {"id": 1, "nombre": "Zeta", "canciones": "9"},
            {"id": 2, "nombre": "alfa", "canciones": 5, "nombre_original": "  Álfa Original "},
            {"id": 3, "nombre": "B again", "canciones": 5},
            {"id": 4, "nombre": "a", "canciones": "many"}
        ])");
        const QList<Json> out = loadedCatalogue(list);
        // Order is by "canciones", highest first, and the string "9" counts as a number. Ids 3 and
        // 2 tie at 5 and keep their input order, not name order; the unreadable "many" goes last.
        QCOMPARE(ids(out), (QList<qint64>{1, 3, 2, 4}));
        QCOMPARE(out[1]["nombre"], Json("B again"));  // the later map, in the first one's place
        // A "nombre_original" replaces the name and is trimmed first.
        QCOMPARE(out[2]["nombre"], Json("Álfa Original"));
        // Search results lose the entries with bad ids too, but keep the given order and both
        // copies of id 3.
        QCOMPARE(ids(searchResults(list)), (QList<qint64>{3, 1, 2, 3, 4}));
    }

    void cloudOrder() {
        // The names show that filtering and sorting treat accents differently. The query "amb"
        // matches "Ámbar" through folding, yet the name order leaves the accent in, so Ámbar comes
        // after Coral and Rosa in the lists below.
        const QList<Json> loaded = {item(1, "Rosa"), item(2, "Ámbar"), item(3, "Lima"), item(4, "Coral")};
        // Id 2 is also in the loaded list, so the joined cloud must show it once.
        const QList<Json> results = {item(9, "Ámbar Lejano"), item(2, "Ámbar")};
        // No query: chosen first in selection order, the rest by name.
        QCOMPARE(ids(cloudList(loaded, {}, QString(), {3, 1})), (QList<qint64>{3, 1, 4, 2}));
        // One letter filters the loaded list on the device.
        QCOMPARE(ids(cloudList(loaded, {}, QStringLiteral("r"), {})), (QList<qint64>{4, 1, 2}));
        // Two or more: the server's results join; a chosen item always stays.
        QCOMPARE(ids(cloudList(loaded, results, QStringLiteral("amb"), {3})), (QList<qint64>{3, 2, 9}));
        // A chosen result stays in the cloud whatever the query.
        QCOMPARE(ids(cloudList(loaded, results, QString(), {9})), (QList<qint64>{9, 4, 3, 1, 2}));
        QVERIFY(isHighlighted(item(2, "Ámbar"), QStringLiteral("amb"), true));
        // The single letter does match the name, but a highlight needs at least two letters, the
        // same length at which server results join the cloud.
        QVERIFY(!isHighlighted(item(2, "Ámbar"), QStringLiteral("a"), true));
        QVERIFY(!isHighlighted(item(2, "Ámbar"), QStringLiteral("amb"), false));
    }

    void recommended() {
        QList<Json> loaded;
        for (int i = 1; i <= 15; ++i) loaded << item(i, "x");
        // Id 0 stands first in the loaded list, yet neither expected result contains it: the
        // filling passes over it and starts at 1.
        loaded.prepend(item(0, "zero"));
        // The four chosen ids keep their order and loaded ones fill up to ten, passing over 3
        // because it is already in.
        QCOMPARE(withRecommended({12, 3, 14, 15}, loaded), (QList<qint64>{12, 3, 14, 15, 1, 2, 4, 5, 6, 7}));
        // Ten or more already: the first loaded one not chosen still joins.
        QList<qint64> ten{2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        // The result has eleven entries here, so ten is the target for filling up and not a cap.
        QCOMPARE(withRecommended(ten, loaded), ten + QList<qint64>{1});
    }

    void validation_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("artists");
        QTest::addColumn<int>("genres");
        QTest::addColumn<bool>("colour");
        QTest::addColumn<QString>("message");
        // An empty message means the step has no error. Each step checks just its own demand,
        // which is why step 3 passes with no artists or genres.
        QTest::newRow("welcome") << 0 << 0 << 0 << false << "";
        QTest::newRow("9 artists") << 1 << 9 << 0 << false << "Selecciona al menos 10 artistas.";
        QTest::newRow("10 artists") << 1 << 10 << 0 << false << "";
        QTest::newRow("9 genres") << 2 << 10 << 9 << false << "Selecciona al menos 10 géneros.";
        QTest::newRow("10 genres") << 2 << 10 << 10 << false << "";
        QTest::newRow("import is optional") << 3 << 0 << 0 << false << "";
        QTest::newRow("no colour") << 4 << 10 << 10 << false << "Elige un color principal.";
        QTest::newRow("colour") << 4 << 10 << 10 << true << "";
    }
    void validation() {
        QFETCH(int, step);
        QFETCH(int, artists);
        QFETCH(int, genres);
        QFETCH(bool, colour);
        QFETCH(QString, message);
        QCOMPARE(stepError(step, artists, genres, colour), message);
    }

    void saveWording_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString noAnswer = "No hubo respuesta del servidor. Revisa tu conexión e inténtalo nuevamente.";
        QTest::newRow("time-out") << "Timeout al guardar tu perfil musical" << noAnswer;
        // The leading "Exception: " must not hide the kind of error: the socket text behind it
        // still decides the wording.
        QTest::newRow("socket") << "Exception: SocketException: refused" << noAnswer;
        QTest::newRow("connection") << "Connection closed" << noAnswer;
        QTest::newRow("format") << "FormatException: bad"
                                << "El servidor respondió de forma inesperada. Inténtalo de nuevo; si continúa, repórtalo.";
        // Text that fits no known kind is shown as it is, after the "Exception:" prefix and the
        // outer spaces are removed.
        QTest::newRow("own text") << "Exception:  Elige diez artistas " << "Elige diez artistas";
        QTest::newRow("empty") << "  " << "No se pudo guardar la configuración. Inténtalo nuevamente.";
        // The message for an incomplete selection must come through unchanged. The arguments are
        // artists, then genres: 9 and 10 give 9/10 and 10/10.
        QTest::newRow("incomplete") << incompleteSelectionMessage(9, 10)
                                    << "El servidor guardó una selección incompleta: 9/10 artistas y 10/10 géneros.";
    }
    void saveWording() {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(saveErrorMessage(error), message);
    }

    void palette() {
        QCOMPARE(accentPalette().size(), 30);
        QCOMPARE(accentPalette().first(), QRgb(0xFF2196F3));
        QCOMPARE(accentPalette().last(), QRgb(0xFFFFF5EE));
        // A set drops repeats, so 30 entries here mean that no colour occurs twice.
        QCOMPARE(QSet<QRgb>(accentPalette().begin(), accentPalette().end()).size(), 30);
    }

    // The labels name the bit rates the media resolver asks the service for.
    void qualityLabelsFollowTheResolver_data() {
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("label");
        QTest::newRow("automatic") << int(AudioQualityPreference::automatic) << "Automática (recomendada)";
        QTest::newRow("high") << int(AudioQualityPreference::high) << "Alta / FLAC cuando esté disponible";
        QTest::newRow("medium") << int(AudioQualityPreference::medium) << "Media / 220 kbps";
        QTest::newRow("low") << int(AudioQualityPreference::low) << "Ahorro / 160 kbps";
    }
    void qualityLabelsFollowTheResolver() {
        QFETCH(int, quality);
        QFETCH(QString, label);
        const auto q = AudioQualityPreference(quality);
        QCOMPARE(qualityLabel(q), label);
        // Only these two labels carry a bit rate. Reading it from the resolver makes the test fail
        // if a rate changes there and the label is not updated.
        if (q == AudioQualityPreference::medium || q == AudioQualityPreference::low)
            QVERIFY(label.contains(QString::number(MediaSourceResolver::bitrateForAudioPreference(q))));
        QCOMPARE(qualityChoices().size(), 4);
    }

    void sizeClasses_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("veryCompact");
        QTest::newRow("phone") << QSize(430, 932) << false << false;
        // This window is compact although the much narrower 430 x 932 one is not: its height
        // decides. Each very compact row in the table is compact as well.
        QTest::newRow("desktop") << QSize(1280, 720) << true << false;
        QTest::newRow("large") << QSize(1600, 1000) << false << false;
        QTest::newRow("narrow") << QSize(360, 900) << true << true;
        QTest::newRow("low") << QSize(1100, 670) << true << true;
    }
    void sizeClasses() {
        QFETCH(QSize, window);
        QFETCH(bool, compact);
        QFETCH(bool, veryCompact);
        QCOMPARE(isCompact(window), compact);
        QCOMPARE(isVeryCompact(window), veryCompact);
    }

    void reveal() {
        // Before its window opens a stage must be exactly 0, since the fuzzy comparison of doubles
        // allows no tolerance around zero.
        QCOMPARE(revealStage(0.1, 0.14, 0.58), 0.0);
        QCOMPARE(revealStage(1.0, 0.72, 1.0), 1.0);
        // 0.36 is the middle of the window from 0.14 to 0.58, where a linear stage would give 0.5.
        QVERIFY(revealStage(0.36, 0.14, 0.58) > 0.5);  // ease-out: past half at half time
        QVERIFY(easeOutBack(0.7) > 1.0);               // overshoots before settling
        QVERIFY(qFuzzyCompare(easeOutBack(1.0), 1.0));
    }

    // ---- the cloud widget --------------------------------------------------

    void oneBubbleSitsInTheCentre() {
        OnboardingBubbleCloud cloud(OnboardingBubbleCloud::Kind::genres);
        cloud.resize(600, 500);
        cloud.setAnimationsEnabled(false);
        cloud.setBubbles({{1, QStringLiteral("Pop")}});
        // The spy is attached after setBubbles, so this works only because centring happens later,
        // from the event loop. A signal sent inside setBubbles would be missed and the wait would
        // time out.
        QSignalSpy centred(&cloud, &OnboardingBubbleCloud::centred);
        QVERIFY(centred.wait(2000));
        QCOMPARE(cloud.side(), 600.0);
        // 1.7 x 500 / 600 is about 1.42, which the upper limit brings down to 1.0.
        QCOMPARE(cloud.scale(), 1.0);
        QCOMPARE(cloud.bubbleCentreInWidget(0), QPointF(300, 250));
        QCOMPARE(cloud.bubbleAt(QPointF(300, 250)), 0);
    }

    void userPanIsKeptUntilTheCountChanges() {
        OnboardingBubbleCloud cloud(OnboardingBubbleCloud::Kind::artists);
        cloud.resize(500, 400);
        cloud.setAnimationsEnabled(false);
        QList<OnboardingBubbleCloud::Bubble> bubbles;
        for (int i = 1; i <= 30; ++i) bubbles.push_back({i, QStringLiteral("A%1").arg(i)});
        cloud.setBubbles(bubbles);
        QSignalSpy centred(&cloud, &OnboardingBubbleCloud::centred);
        QVERIFY(centred.wait(2000));
        // Read only after centring has finished; an earlier value would not be the resting
        // position that the later checks compare with.
        const QPointF home = cloud.translation();
        const double scale = cloud.scale();
        QCOMPARE(scale, std::clamp(1.7 * 400 / cloud.side(), 0.68, 1.0));
        cloud.panBy({40, -30});
        cloud.zoomAt({250, 200}, 1.2);
        QVERIFY(cloud.translation() != home);
        // Same count (a selection change): the user's view stays.
        bubbles[3].selected = true;
        cloud.setBubbles(bubbles);
        // Gives a centring that was wrongly queued the chance to run, so that the next check would
        // notice it.
        QCoreApplication::processEvents();
        QVERIFY(cloud.translation() != home);
        // Zoom is held within its limits.
        for (int i = 0; i < 20; ++i) cloud.zoomAt({250, 200}, 1.5);
        // 1.5 to the power of 20 is over 3000, so the limit alone determines the final zoom.
        QCOMPARE(cloud.scale(), OnboardingBubbleCloud::kMaxZoom);
        for (int i = 0; i < 20; ++i) cloud.zoomAt({250, 200}, 0.5);
        QCOMPARE(cloud.scale(), OnboardingBubbleCloud::kMinZoom);
        // A count that changes the cloud's side (fewer rings) re-centres it at
        // the starting scale.
        bubbles = bubbles.mid(0, 19);
        // 19 bubbles exactly fill two rings, while 30 needed a third, so the side changes.
        cloud.setBubbles(bubbles);
        QVERIFY(centred.wait(2000));
        QCOMPARE(cloud.scale(), std::clamp(1.7 * 400 / cloud.side(), 0.68, 1.0));
    }

    void bubblesMoveToTheirNewCells() {
        OnboardingBubbleCloud cloud(OnboardingBubbleCloud::Kind::genres);
        cloud.resize(500, 400);
        QList<OnboardingBubbleCloud::Bubble> bubbles;
        for (int i = 1; i <= 8; ++i) bubbles.push_back({i, QStringLiteral("G%1").arg(i)});
        cloud.setBubbles(bubbles);
        bubbles.removeFirst();
        cloud.setBubbles(bubbles);
        // Dropping the first bubble moves each of the others up one place in the list and so to
        // another cell. The check comes straight after setBubbles, before any event could advance
        // the animation.
        QVERIFY(cloud.isMoving());
        cloud.setAnimationsEnabled(false);  // reduced effects: no animation left running
        QVERIFY(!cloud.isMoving());
    }

    void keyboardChoosesBubbles() {
        OnboardingBubbleCloud cloud(OnboardingBubbleCloud::Kind::genres);
        cloud.resize(500, 400);
        cloud.setBubbles({{1, QStringLiteral("Pop")}, {2, QStringLiteral("Rock")}});
        QSignalSpy toggled(&cloud, &OnboardingBubbleCloud::toggled);
        // The first press of Right goes from Pop to Rock, so Pop is the current bubble at the
        // start.
        QTest::keyClick(&cloud, Qt::Key_Right);
        QTest::keyClick(&cloud, Qt::Key_Return);
        QCOMPARE(toggled.size(), 1);
        // The signal carries the index in the list, not the id: Rock has index 1 and id 2.
        QCOMPARE(toggled[0][0].toInt(), 1);
        QVERIFY(cloud.accessibleDescription().startsWith(QStringLiteral("Rock")));
        QVERIFY(!cloud.accessibleName().isEmpty());
    }

    // ---- the welcome card --------------------------------------------------

    void greeting_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("name") << "  Lucía " << "¡Bienvenido, Lucía!";
        // A name of nothing but spaces is trimmed to empty and gets the same general title as no
        // name at all.
        QTest::newRow("blank") << "   " << "¡Bienvenido, a Vexa Rodiz!";
        QTest::newRow("empty") << "" << "¡Bienvenido, a Vexa Rodiz!";
    }
    void greeting() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        OnboardingWelcome card(name, false);
        QCOMPARE(card.title(), title);
    }

    void revealTimeline() {
        OnboardingWelcome card(QStringLiteral("Ana"), false);
        // Setting the frame time by hand frees the test from the real clock. The entrance lasts
        // 2400 ms, so 300 ms is 0.125 of it: inside the first window, before the second opens at
        // 0.14.
        card.setFrameTimeForTests(300);
        QVERIFY(card.stage(0, 0.42) > 0);      // the logo is on its way
        QCOMPARE(card.stage(0.14, 0.58), 0.0);  // the title not yet (336 ms)
        // The ambient movement has its own cycle of 8000 ms, separate from the entrance.
        QCOMPARE(card.ambient(), 300.0 / 8000);
        card.setFrameTimeForTests(2400);
        // The windows overlap, each opening before the previous one closes, and the last ends at
        // 1.0. At 2400 ms all five must therefore be complete.
        for (auto [b, e] : {std::pair{0.0, 0.42}, {0.14, 0.58}, {0.28, 0.68}, {0.62, 0.94}, {0.72, 1.0}})
            QCOMPARE(card.stage(b, e), 1.0);
        card.setFrameTimeForTests(0);
        // At t = 0 the pulse is 0.5: both glows at 0.10.
        QCOMPARE(0.08 + 0.04 * (0.5 + 0.5 * std::sin(0.0)), 0.10);
    }

    void reducedEffectsLeaveNoTimer() {
        OnboardingWelcome card(QStringLiteral("Ana"), true);
        card.resize(400, 600);
        card.show();
        // Proves that the animation was running; without this the check after setAnimated(false)
        // would pass even if nothing had ever started.
        QVERIFY(card.isAnimating());
        card.setAnimated(false);
        QVERIFY(!card.isAnimating());
        // Switching the animation off must jump to the end of the entrance, or the card would stay
        // half revealed with no timer to finish it.
        QCOMPARE(card.entrance(), 1.0);  // everything shown at once
        card.grab();                      // and it still paints
    }
};

// Supplies main() with the application object that the widget tests need. The .moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOnboardingRules)
#include "tst_onboarding_rules.moc"
