// The profile editor against the stand-in: the save (uploads in order, the
// twenty keys, failures that send nothing), framing, options, the song
// picker with its preview hand-over, the compact sheet, and the way in
// from the user's own profile.
#include "reproductores/playback_controller.h"
#include "screens/profile_editor.h"
#include "screens/social/profile_image.h"
#include "screens/social_profile_screen.h"
#include "support/library_frame.h"
#include "support/picture_bytes.h"
#include "support/playback_rig.h"
#include "support/standin_songs.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>

namespace {
const QString kUser = QStringLiteral("1");
// The two upload paths lie below this one, so a single pattern in `savePaths` catches a whole
// save.
const QString kPut = QStringLiteral("/api/v3/social/mi-perfil");
const QString kAvatarUpload = QStringLiteral("/api/v3/social/mi-perfil/media/avatar");
const QString kCoverUpload = QStringLiteral("/api/v3/social/mi-perfil/media/portada");

// Writes a small PNG into the test's directory and returns its path. The format is given
// explicitly, so it does not follow from the name, and using a name again overwrites the earlier
// file.
QString imageFile(const QString& name) {
    const QString path = TestEnv::dir() + QLatin1Char('/') + name;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

// The smallest profile the tests share. It leaves out the style, the framing and the switches, so
// that tests can see the defaults; those that need a value add it. The two image addresses serve
// as markers: finding one in a save means that the old address was kept.
Json baseProfile() {
    return *json::parse(QByteArray(R"({"userId":"1","username":"ana","nombre":"Ana","biografia":"Hola",
        "avatarUrl":"http://127.0.0.1:1/viejo-avatar.jpg","portadaUrl":"http://127.0.0.1:1/vieja-portada.jpg"})"));
}

// The social requests of a save, in the order they came.
QStringList savePaths() {
    // The trailing star takes in the uploads as well as the PUT. The order shows that the images
    // go first, because the PUT needs their new addresses.
    QStringList out;
    for (const auto& r : TestEnv::server().requestsTo(QStringLiteral("/api/v3/social/mi-perfil*"))) out << r.path;
    return out;
}

// Follows the map's own order. The lists it is compared with are not alphabetical, so the tests
// fix the order in which the keys are written and not just which ones there are.
QStringList keysOf(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}
}  // namespace

// Every test gets a fresh playback rig as well as a reset server, although only the preview tests
// look at playback. Full editors are mostly driven through `pick`, `saveButton` and `saveFields`,
// the last of which gives the body of a save without sending it. The compact sheet is tested
// apart, through `openFallbackProfileEditor`.
class TstProfileEditor : public QObject {
    Q_OBJECT
    PlaybackRig rig;

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        TestEnv::server().restoreDefaultRoutes();
        // If this fails, Qt Test leaves out the test function and goes on with the next.
        QVERIFY(rig.setUp());
    }
    // Runs after each test and data row, also when a check has failed and the test returned early,
    // so the next `setUp` starts from a rig that was taken down.
    void cleanup() { rig.tearDown(); }

    // `paths` lists the requests expected, in order. When the cover fails, the avatar has already
    // gone up, but no PUT may follow. An upload that succeeds without giving an address stops the
    // save too. " a " has a single character once trimmed, so it is refused before even the chosen
    // avatar is sent, while "  Ana María " is long enough and is sent with its spaces.
    void theSaveUploadsInOrderThenSendsTheTwentyKeys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QString>("fault");  // "", "cover-fails", "avatar-no-address"
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("both images") << "Ana" << true << true << "" << QStringList{kAvatarUpload, kCoverUpload, kPut};
        QTest::newRow("no image") << "Ana" << false << false << "" << QStringList{kPut};
        QTest::newRow("spaces kept") << "  Ana María " << false << false << "" << QStringList{kPut};
        QTest::newRow("cover upload fails") << "Ana" << true << true << "cover-fails" << QStringList{kAvatarUpload, kCoverUpload};
        QTest::newRow("upload without address") << "Ana" << true << false << "avatar-no-address" << QStringList{kAvatarUpload};
        QTest::newRow("one character") << " a " << true << false << "" << QStringList{};
    }
    void theSaveUploadsInOrderThenSendsTheTwentyKeys() {
        QFETCH(QString, name);
        QFETCH(bool, avatar);
        QFETCH(bool, cover);
        QFETCH(QString, fault);
        QFETCH(QStringList, paths);
        if (fault == QLatin1String("cover-fails")) {
            StandinBehaviour fail;
            fail.status = 500;
            TestEnv::server().setBehaviour(kCoverUpload, fail);
        } else if (fault == QLatin1String("avatar-no-address")) {
            // The request succeeds as far as HTTP goes; just the address is absent from the
            // answer. The editor must treat that as a failure and not save an empty address.
            TestEnv::server().on("POST", kAvatarUpload, [](StandinRequest&) { return StandinReply::json(Json{{"success", true}}); });
        }
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        if (avatar) {
            frame.picker->path = imageFile(QStringLiteral("yo.png"));
            // The picture must be held by the editor before the save button is pressed, so the
            // pick is waited for.
            await(editor->pick(QStringLiteral("avatar")));
        }
        if (cover) {
            frame.picker->path = imageFile(QStringLiteral("portada.png"));
            await(editor->pick(QStringLiteral("portada")));
        }
        editor->nameField()->setText(name);
        // From here on the record holds only what the save itself sends.
        TestEnv::server().clearRequests();
        // A successful save closes the editor and so deletes it. The guarded pointer turns null
        // then, where `editor` would be left dangling; the plain pointer is used after this only
        // to compare addresses or where `alive` has been checked.
        QPointer<ProfileEditorScreen> alive(editor);
        QSignalSpy finished(editor, &ProfileEditorScreen::saveFinished);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // A refusal on account of the name happens within the click, so nothing has to be waited
        // for. No request, no running save and no `saveFinished` are expected.
        if (paths.isEmpty()) {
            QVERIFY(!editor->isSaving());
            QCOMPARE(finished.count(), 0);
            QCOMPARE(savePaths(), QStringList());
            return;
        }
        // A second press while saving does nothing.
        QVERIFY(editor->isSaving());
        QVERIFY(!editor->saveButton()->isEnabled());
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The save may end with the signal or with the editor gone, so either one ends the wait.
        QVERIFY(waitUntil([&] { return !alive || finished.count() > 0; }));
        QCOMPARE(savePaths(), paths);
        const bool sent = paths.contains(kPut);
        if (!sent) {
            QVERIFY(alive);
            QCOMPARE(finished[0][0].toBool(), false);
            QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo guardar el perfil. Inténtalo de nuevo.")) ||
                    !frame.snacks()->currentText().isEmpty());
            // After a failure the editor stays on top with what was entered, so the user can try
            // again.
            QCOMPARE(frame.nav()->top()->content(), editor);
            return;
        }
        QVERIFY(waitUntil([&] { return !alive || frame.nav()->top()->content() != editor; }));
        // Safe to index because `kPut` was found among the paths above, which were compared with
        // the requests received.
        const Json body = *TestEnv::server().requestsTo(kPut).first().json();
        // `userId` comes first, followed by the twenty profile keys.
        QCOMPARE(keysOf(body), (QStringList{"userId", "nombreVisible", "biografia", "avatarUrl", "portadaUrl",
                                             "cancionIdentidadId", "estilo", "fuentePerfil", "entradaPerfil", "accesorioPerfil",
                                             "perfilPublico", "aparecerBusquedas", "portadaPosX", "portadaPosY", "portadaZoom",
                                             "avatarPosX", "avatarPosY", "avatarZoom", "favoritosPublicos",
                                             "playlistsPublicas", "mostrarSeguidos"}));
        // The name is compared as typed, spaces included: trimming serves the length check and
        // does not change what is sent.
        QCOMPARE(QString::fromStdString(body["nombreVisible"].get<std::string>()), name);
        const QString avatarUrl = QString::fromStdString(body["avatarUrl"].get<std::string>());
        // A new picture is saved under the address the upload answered with. Without one the old
        // address is sent back, since leaving it out or empty could lose the picture the user has.
        if (avatar) QVERIFY(avatarUrl.contains(QStringLiteral("/media/social/avatar_1_")));
        else QCOMPARE(avatarUrl, QStringLiteral("http://127.0.0.1:1/viejo-avatar.jpg"));
        if (cover) QVERIFY(QString::fromStdString(body["portadaUrl"].get<std::string>()).contains(QStringLiteral("portada_1_")));
        // The profile has no song, and the key is still sent, with null. This is also how a song
        // that was removed is reported.
        QVERIFY(body["cancionIdentidadId"].is_null());
    }

    // The picture is checked when it is picked and those bytes are what the
    // save sends: a file swapped in afterwards (a link to a private file) is
    // never read, and a file that is not a picture is refused at the pick.
    void theSaveSendsWhatWasCheckedAtThePick() {
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        const QString picked = imageFile(QStringLiteral("yo.png"));
        frame.picker->path = picked;
        // By the end of this wait the editor must have read the file, because the next steps
        // replace it.
        await(editor->pick(QStringLiteral("avatar")));
        const QString secret = TestEnv::dir() + QStringLiteral("/secreto.txt");
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CLAVE-PRIVADA-123");
        file.close();
        QVERIFY(QFile::remove(picked));
        // The path the editor was given now leads to the text file. Reading the path again during
        // the save would upload that text.
        QVERIFY(QFile::link(secret, picked));
        TestEnv::server().clearRequests();
        QSignalSpy finished(editor, &ProfileEditorScreen::saveFinished);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return finished.count() > 0; }));
        const auto uploads = TestEnv::server().requestsTo(kAvatarUpload);
        QCOMPARE(uploads.size(), 1);
        QVERIFY(!uploads[0].body.contains("CLAVE-PRIVADA-123"));
        // These bytes begin the signature of every PNG file, so they show that the picture picked
        // at first was sent, and not merely that the text was left out.
        QVERIFY(uploads[0].body.contains("\x89PNG"));

        // Not a picture: refused when picked, with the editor's own words.
        auto* again = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(again);
        // The text file itself is offered this time, so the refusal has to come from its content.
        frame.picker->path = secret;
        // The signal comes while the pick is being awaited, so the spy has to be in place before.
        QSignalSpy pickedSpy(again, &ProfileEditorScreen::picked);
        await(again->pick(QStringLiteral("avatar")));
        QCOMPARE(pickedSpy.count(), 1);
        QCOMPARE(pickedSpy[0][0].toBool(), false);
        QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo abrir la imagen. Verifica el archivo.")));
    }

    void optionsFallBackAndRewardsMergeById() {
        // "neon" is also a built-in style, here with a new name, and "galaxia" is not. The pair
        // shows the two ways of merging: replace the name or add an entry.
        const Json rewards = *json::parse(QByteArray(R"({"estilos":[{"id":"neon","nombre":"Neón Plus"},{"id":"galaxia","nombre":"Galaxia"}],
            "desbloqueados":[{"id":"corona","nombre":"Corona"}]})"));
        QStringList styles;
        for (const ProfileOption& o : ProfileEditorScreen::options(rewards, "estilos")) styles << o.id + QLatin1Char('=') + o.name;
        // "neon" stays in its fourth place and takes the name from the rewards; "galaxia" goes to
        // the end. Nothing is listed twice.
        QCOMPARE(styles, (QStringList{"aurora=Aurora", "minimal=Minimal", "vinilo=Vinilo", "neon=Neón Plus", "galaxia=Galaxia"}));
        // The unlocked "corona" and one that needs no unlocking.
        QCOMPARE(ProfileEditorScreen::accessories(rewards).size(), 2);
        Json profile = baseProfile();
        profile["estilo"] = "retirado";
        profile["fuentePerfil"] = "perdida";
        profile["accesorioPerfil"] = "corona";
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, profile, rewards);
        frame.nav()->push(editor);
        // The two arguments stand for newly uploaded addresses and are empty here. The other
        // fields come from the profile and the controls.
        const Json f = editor->saveFields(QString(), QString());
        // A stored style or font the offered lists leave out is kept (a save
        // must not reset the owner's choice); a missing one is the default.
        QCOMPARE(f["estilo"].get<std::string>(), std::string("retirado"));
        QCOMPARE(f["fuentePerfil"].get<std::string>(), std::string("perdida"));
        QCOMPARE(f["entradaPerfil"].get<std::string>(), std::string("suave"));
        QCOMPARE(f["accesorioPerfil"].get<std::string>(), std::string("corona"));
        // The box can only have this as its current data if the stored style was added as an entry
        // of its own.
        QCOMPARE(editor->dropdown(0)->currentData().toString(), QStringLiteral("retirado"));
        QCOMPARE(editor->dropdown(1)->currentData().toString(), QStringLiteral("perdida"));
        // Index 3 is still "neon", so the entry added for the stored style did not push the
        // offered ones down.
        QCOMPARE(editor->dropdown(0)->itemText(3), QStringLiteral("Neón Plus"));
        // An accessory that is not unlocked is not worn.
        Json other = baseProfile();
        other["accesorioPerfil"] = "perdido";
        auto* second = new ProfileEditorScreen(kUser, other, rewards);
        frame.nav()->push(second);
        // Unlike a style, an unknown accessory is not kept by the full editor: one that is not
        // among the rewards falls back to the automatic choice.
        QCOMPARE(second->saveFields(QString(), QString())["accesorioPerfil"].get<std::string>(), std::string("automatico"));
        // Missing switches: the first three off, the last two on.
        QCOMPARE(f["perfilPublico"].get<bool>(), false);
        QCOMPARE(f["favoritosPublicos"].get<bool>(), false);
        QCOMPARE(f["playlistsPublicas"].get<bool>(), true);
        QCOMPARE(f["mostrarSeguidos"].get<bool>(), true);
    }

    // The position runs up to 1 and the zoom from 1 to 2.5. A drag of 180 pixels already reaches
    // 1, so 360 would give 2 if it were not held there. The pinch by 10 and by 0.1 goes past both
    // ends of the zoom, and the slider and the wheel have to stop at the same limits.
    void framing_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<double>("coverX");
        QTest::addColumn<double>("coverZoom");
        QTest::newRow("drag 180 right") << "drag180" << 1.0 << 1.0;
        QTest::newRow("drag 360 stops at 1") << "drag360" << 1.0 << 1.0;
        QTest::newRow("pinch far out") << "pinch10" << 0.0 << 2.5;
        QTest::newRow("pinch far in") << "pinch01" << 0.0 << 1.0;
        QTest::newRow("slider below") << "slider0" << 0.0 << 1.0;
        QTest::newRow("slider top") << "slider300" << 0.0 << 2.5;
        QTest::newRow("ctrl wheel") << "ctrlwheel" << 0.0 << 2.5;
    }
    void framing() {
        QFETCH(QString, gesture);
        QFETCH(double, coverX);
        QFETCH(double, coverZoom);
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        QWidget* surface = editor->coverSurface();
        // How far a drag moves the picture can only be judged once the surface has its final size,
        // so the test waits for the layout.
        QVERIFY(waitUntil([&] { return surface->isVisible() && surface->width() > 300; }));
        if (gesture.startsWith(QLatin1String("drag"))) {
            const int distance = gesture == QLatin1String("drag180") ? 180 : 360;
            const QPoint start(40, 100);
            QTest::mousePress(surface, Qt::LeftButton, {}, start);
            // Six even moves: 30 pixels each for 180 and 60 each for 360. Small parts must add up
            // to the whole distance.
            for (int step = 1; step <= 6; ++step) {
                // Built by hand so that the left button is reported as held during the move, which
                // is what makes it a drag.
                QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(distance * step / 6, 0)),
                                 surface->mapToGlobal(QPointF(start + QPoint(distance * step / 6, 0))), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(surface, &move);
            }
            QTest::mouseRelease(surface, Qt::LeftButton, {}, start + QPoint(distance, 0));
        } else if (gesture == QLatin1String("pinch10")) {
            // The scale is passed in directly, as there is no touch device to pinch on. The empty
            // point means no shift, so the position must stay at 0.
            editor->scaleCover(10, QPointF());
        } else if (gesture == QLatin1String("pinch01")) {
            editor->scaleCover(0.1, QPointF());
        } else if (gesture == QLatin1String("slider0")) {
            editor->zoomSlider()->setValue(0);
        } else if (gesture == QLatin1String("slider300")) {
            editor->zoomSlider()->setValue(300);
        } else {
            // Ten notches with Ctrl held are more than it takes to reach the upper limit, so the
            // result does not depend on how much a single notch adds.
            for (int i = 0; i < 10; ++i) {
                QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(surface, &wheel);
            }
        }
        // `QCOMPARE` allows doubles a small relative error, but next to 0.0 that leaves none: in
        // the zoom rows the position must be exactly 0.
        QCOMPARE(editor->coverX(), coverX);
        QCOMPARE(editor->coverZoom(), coverZoom);
        QCOMPARE(frame.picker->calls, 0);  // a drag is not a tap
    }

    void aNewAvatarResetsItsFramingOnly() {
        // Both pictures start with a framing other than the default. Otherwise a reset of the
        // avatar, or a cover reset by mistake, would not show.
        Json profile = baseProfile();
        profile["avatarPosX"] = 0.5;
        profile["avatarZoom"] = 2.0;
        profile["portadaPosX"] = -0.5;
        profile["portadaZoom"] = 1.5;
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, profile, Json::object());
        frame.nav()->push(editor);
        QCOMPARE(editor->avatarX(), 0.5);
        frame.picker->path = imageFile(QStringLiteral("nuevo.png"));
        QSignalSpy picked(editor, &ProfileEditorScreen::picked);
        QTest::mouseClick(editor->avatarSurface(), Qt::LeftButton);  // a tap picks
        QVERIFY(picked.wait(5000));
        QCOMPARE(picked[0][0].toBool(), true);
        // The old framing was chosen for the old picture, so the new one starts centred and
        // unzoomed.
        QCOMPARE(editor->avatarX(), 0.0);
        QCOMPARE(editor->avatarZoom(), 1.0);
        // The cover was not changed and keeps its own values.
        QCOMPARE(editor->coverX(), -0.5);
        QCOMPARE(editor->coverZoom(), 1.5);
    }

    void theSearchSwitchIsDisabledYetSent() {
        Json profile = baseProfile();
        profile["aparecerBusquedas"] = true;
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, profile, Json::object());
        frame.nav()->push(editor);
        // The profile does not say it is public, so switch 0 is off, and switch 1, which is about
        // searches, depends on it.
        QVERIFY(!editor->privacySwitch(1)->isEnabled());
        // Being disabled does not change the stored choice: it is sent as true, and is there again
        // when the profile is made public.
        QCOMPARE(editor->saveFields(QString(), QString())["aparecerBusquedas"].get<bool>(), true);
        editor->privacySwitch(0)->setChecked(true);
        QVERIFY(editor->privacySwitch(1)->isEnabled());
    }

    void theSongSearchWaitsAndAsksForTwenty() {
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        TestEnv::server().clearRequests();
        // A space and one letter: the length is counted after trimming, so this is still too short
        // for a search.
        QTest::keyClicks(editor->songSearch(), QStringLiteral(" a"));
        QVERIFY(!editor->songSearchTimer()->isActive());  // one character: no search
        QSignalSpy found(editor, &ProfileEditorScreen::songSearchFinished);
        QTest::keyClicks(editor->songSearch(), QStringLiteral("m"));
        QVERIFY(editor->songSearchTimer()->isActive());
        QCOMPARE(editor->songSearchTimer()->interval(), 350);
        QVERIFY(found.wait(5000));
        const auto asked = TestEnv::server().requestsTo(QStringLiteral("/api/v3/buscar/canciones"));
        // The three keystrokes lead to one request, for the text as it stood after the pause.
        QCOMPARE(asked.size(), 1);
        // The field holds " am"; the leading space is not sent.
        QCOMPARE(asked[0].queryValue(QStringLiteral("q")), QStringLiteral("am"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("limite")), QStringLiteral("20"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("offset")), QStringLiteral("0"));
        QVERIFY(!editor->songResultList().empty());
        // Artists read as their names, never as the JSON of the list.
        const QString artist = editor->songResults()->model()->index(0, 0).data(Qt::UserRole + 1).toString();
        QVERIFY2(!artist.isEmpty() && !artist.contains(QLatin1Char('[')) && !artist.contains(QLatin1Char('{')), qPrintable(artist));
        // The index refers to the result list, which was checked above not to be empty.
        editor->chooseSong(0);
        QVERIFY(editor->identitySong());
        QVERIFY(editor->selectedSongCard()->isVisible());
        const Json f = editor->saveFields(QString(), QString());
        // Compared as JSON values, so the id keeps the type it came with: a number is not turned
        // into a string.
        QCOMPARE(f["cancionIdentidadId"], (*editor->identitySong())["id"]);
        editor->clearSong();
        QVERIFY(editor->saveFields(QString(), QString())["cancionIdentidadId"].is_null());
        editor->songSearch()->setText(QStringLiteral("x"));
        // One letter empties the results at once, without the pause, as there is no search to wait
        // for that would replace them.
        QVERIFY(editor->songResultList().empty());
    }

    // Both rows end at two toggles, for different reasons. In the first, the preview pauses and
    // closing the editor resumes. In the second, the preview pauses and the user resumes, so
    // closing must add none: a third toggle would pause the music again.
    void thePreviewHandsMainPlaybackBack_data() {
        QTest::addColumn<bool>("userResumes");
        QTest::addColumn<int>("toggles");
        QTest::newRow("resumed at close") << false << 2;
        QTest::newRow("user already resumed") << true << 2;
    }
    void thePreviewHandsMainPlaybackBack() {
        QFETCH(bool, userResumes);
        QFETCH(int, toggles);
        auto& pc = PlaybackController::instance();
        await(pc.playSong(catalogueSong(1), 0, SongList{catalogueSong(1)}));
        // The main playback must really be running, or the preview would have nothing to pause and
        // nothing to give back.
        QVERIFY(waitUntil([&] { return pc.isPlayingNotifier.value(); }));
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        const Json song = *TestEnv::server().catalogue().song(2);
        await(editor->previewSong(song));
        QVERIFY(!pc.isPlayingNotifier.value());  // the preview paused the main playback
        QVERIFY(editor->owesMainResume());
        // Exactly one toggle so far, the pause made by the preview. The totals in the data rows
        // count from here.
        QCOMPARE(rig.engine->ops.count(QStringLiteral("togglePlayPause")), 1);
        if (userResumes) {
            await(pc.togglePlayPause());
            QVERIFY(pc.isPlayingNotifier.value());
        }
        frame.nav()->maybePop();  // closing the editor
        QVERIFY(waitUntil([&] { return rig.engine->ops.count(QStringLiteral("togglePlayPause")) == toggles; }));
        // Lets events that are already queued run, so that a toggle too many coming just after the
        // expected count would still be seen by the next check.
        QTest::qWait(0);
        QCOMPARE(rig.engine->ops.count(QStringLiteral("togglePlayPause")), toggles);
        QVERIFY(pc.isPlayingNotifier.value());
    }

    void aPreviewWithNothingPlayingResumesNothing() {
        auto& pc = PlaybackController::instance();
        // The opposite starting point to the test before: with nothing playing, the preview must
        // not note down a debt, or closing the editor would start music nobody asked for.
        QVERIFY(!pc.isPlayingNotifier.value());
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* editor = new ProfileEditorScreen(kUser, baseProfile(), Json::object());
        frame.nav()->push(editor);
        await(editor->previewSong(*TestEnv::server().catalogue().song(2)));
        QVERIFY(!editor->owesMainResume());
        QVERIFY(editor->previewPlaying());
        QVERIFY(editor->identitySong());  // starting a preview chooses the song
        // Asking again for the song being previewed stops it and does not start it over.
        await(editor->previewSong(*TestEnv::server().catalogue().song(2)));  // the same: stop
        QVERIFY(!editor->previewPlaying());
        // The preview plays apart from the main player, so the engine's toggle must not have been
        // used for starting or for stopping it.
        QCOMPARE(rig.engine->ops.count(QStringLiteral("togglePlayPause")), 0);
    }

    // Of the addresses with a scheme, only http and https pass. A path without one passes if it is
    // a media path of the server, such as "/media/covers/1.jpg"; any other path, for example
    // "/home/someone/.bashrc", would name a local file and is refused.
    void profileImagesLoadOnlyOverHttp_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loadable");
        QTest::newRow("http") << "http://127.0.0.1/a.jpg" << true;
        QTest::newRow("https") << "https://cdn.example.org/a.jpg" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("path") << "/etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.jpg" << false;
        QTest::newRow("qrc") << "qrc:/icons/a.svg" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative media path") << "/media/covers/1.jpg" << true;
        QTest::newRow("home path") << "/home/someone/.bashrc" << false;
    }
    void profileImagesLoadOnlyOverHttp() {
        QFETCH(QString, address);
        QFETCH(bool, loadable);
        QCOMPARE(profile_image::isLoadableAddress(address), loadable);
        if (!loadable) QVERIFY(await(profile_image::load(address)).isNull());
    }

    void aProfileImageLargerThanTheCapIsNotLoaded() {
        const QString path = QStringLiteral("/media/social/enorme.jpg");
        StandinBehaviour huge;
        huge.status = 200;
        huge.contentType = "image/jpeg";
        huge.generatedBodyBytes = profile_image::kMaxBytes + 1024;
        TestEnv::server().setBehaviour(path, huge);
        QVERIFY(await(profile_image::load(TestEnv::server().baseUrl() + path)).isNull());
        // One that fits loads.
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        StandinBehaviour fits;
        fits.status = 200;
        fits.body = png;
        fits.contentType = "image/png";
        TestEnv::server().setBehaviour(QStringLiteral("/media/social/pequena.png"), fits);
        // The second half guards the first: a loader that returned null for everything would pass
        // the check above.
        QCOMPARE(await(profile_image::load(TestEnv::server().baseUrl() + QStringLiteral("/media/social/pequena.png"))).size(),
                 QSize(8, 8));
    }

    // A small file from another person may declare a huge picture: it is
    // decoded at most at the size covers are, or refused past the pixel bound.
    void aProfileImageIsDecodedWithinThePixelBound_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded");
        QImage big(5600, 5600, QImage::Format_RGB32);
        big.fill(QColor(30, 90, 160));
        // 5600 by 5600 is over 31 million pixels, which is accepted but must come out reduced to
        // 2048 a side.
        QTest::newRow("5600 square") << picture_bytes::encoded(big, "JPEG", 60) << QSize(2048, 2048);
        // 40000 by 40000 is 1600 million pixels, or 6.4 GB at four bytes each, so it must be
        // refused by its declared size, before memory is set aside. The invalid `QSize()` stands
        // for "no image" in this table.
        QTest::newRow("claims 40000 square") << picture_bytes::claimedPng(40000, 40000) << QSize();
    }
    void aProfileImageIsDecodedWithinThePixelBound() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        // An empty body would also give a null image, and the row that expects a refusal would
        // then pass for the wrong reason.
        QVERIFY(!bytes.isEmpty());
        StandinBehaviour answer;
        answer.status = 200;
        answer.body = bytes;
        answer.contentType = "image/jpeg";
        const QString path = QStringLiteral("/media/social/grande.jpg");
        TestEnv::server().setBehaviour(path, answer);
        const QImage image = await(profile_image::load(TestEnv::server().baseUrl() + path));
        if (decoded.isValid()) QCOMPARE(image.size(), decoded);
        else QVERIFY(image.isNull());
    }

    // The song is typed as free text. Only a number is sent, as a number; letters and an empty
    // field both become null.
    void theFallbackSheetSendsItsElevenKeys_data() {
        QTest::addColumn<QString>("song");
        QTest::addColumn<bool>("nullSong");
        QTest::newRow("number") << "42" << false;
        QTest::newRow("letters") << "abc" << true;
        QTest::newRow("empty") << "" << true;
    }
    void theFallbackSheetSendsItsElevenKeys() {
        QFETCH(QString, song);
        QFETCH(bool, nullSong);
        Json profile = baseProfile();
        // Not among the rewards, so the box has no entry for it. The full editor replaces such a
        // value, while this sheet is expected to leave it as stored.
        profile["accesorioPerfil"] = "retirado";
        LibraryFrame frame(QSize(430, 932), kUser);
        openFallbackProfileEditor(frame.nav(), kUser, profile, Json{{"desbloqueados", Json::array({Json{{"id", "corona"}, {"nombre", "Corona"}}})}});
        auto* sheet = frame.top<FallbackProfileEditorSheet>();
        QVERIFY(sheet);
        // The box shows the automatic choice for lack of a matching entry, yet the save at the end
        // must still send "retirado": what is shown only counts once the user changes it.
        QCOMPARE(sheet->accessoryBox()->currentText(), QStringLiteral("Usar el mejor automáticamente"));
        sheet->field(QStringLiteral("song"))->setText(song);
        QSignalSpy saved(sheet, &FallbackProfileEditorSheet::saveFinished);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(saved.wait(5000));
        QCOMPARE(saved[0][0].toBool(), true);
        const Json body = *TestEnv::server().requestsTo(kPut).last().json();
        // `userId` followed by the eleven keys the sheet edits. The framing, the font, the
        // entrance and `perfilPublico` are not among them, so this sheet says nothing about them.
        QCOMPARE(keysOf(body), (QStringList{"userId", "nombreVisible", "biografia", "avatarUrl", "portadaUrl",
                                             "cancionIdentidadId", "estilo", "accesorioPerfil", "favoritosPublicos",
                                             "playlistsPublicas", "mostrarSeguidos", "aparecerBusquedas"}));
        QCOMPARE(body["cancionIdentidadId"].is_null(), nullSong);
        // Read as an integer, so sending the text "42" would fail.
        if (!nullSong) QCOMPARE(body["cancionIdentidadId"].get<qint64>(), 42);
        QCOMPARE(body["accesorioPerfil"].get<std::string>(), std::string("retirado"));
    }

    // A save the server refuses leaves the sheet open with what was typed
    // and says so.
    void aFailedFallbackSaveSaysSoAndKeepsTheSheet() {
        LibraryFrame frame(QSize(430, 932), kUser);
        openFallbackProfileEditor(frame.nav(), kUser, baseProfile(), Json::object());
        auto* sheet = frame.top<FallbackProfileEditorSheet>();
        QVERIFY(sheet);
        sheet->field(QStringLiteral("name"))->setText(QStringLiteral("Nombre nuevo"));
        StandinBehaviour down;
        down.status = 500;
        // Limited to PUT, so that just the save is refused and other methods on the path keep
        // their answer.
        TestEnv::server().setBehaviour(kPut, down, "PUT");
        QSignalSpy saved(sheet, &FallbackProfileEditorSheet::saveFinished);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(saved.wait(5000));
        TestEnv::server().clearBehaviours();
        QCOMPARE(saved[0][0].toBool(), false);
        QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo guardar el perfil. Inténtalo de nuevo.")) ||
                !frame.snacks()->currentText().isEmpty());
        // The same sheet must still be on top, not a new one filled from the old profile; the name
        // checked next would be lost with it.
        QCOMPARE(frame.top<FallbackProfileEditorSheet>(), sheet);
        QCOMPARE(sheet->field(QStringLiteral("name"))->text(), QStringLiteral("Nombre nuevo"));
    }

    void aFallbackUploadWithoutAddressKeepsTheField() {
        TestEnv::server().on("POST", kAvatarUpload, [](StandinRequest&) { return StandinReply::json(Json{{"success", true}}); });
        LibraryFrame frame(QSize(430, 932), kUser);
        openFallbackProfileEditor(frame.nav(), kUser, baseProfile(), Json::object());
        auto* sheet = frame.top<FallbackProfileEditorSheet>();
        QVERIFY(sheet);
        frame.picker->path = imageFile(QStringLiteral("icono.png"));
        // The sheet uploads as soon as a picture is picked and puts the address in its field,
        // whereas the full editor keeps the bytes until the save. Waiting for the pick therefore
        // covers the upload too.
        await(sheet->pickAndUpload(QStringLiteral("avatar")));
        // The old address must stay. Clearing the field would make the next save remove the
        // avatar.
        QCOMPARE(sheet->field(QStringLiteral("avatar"))->text(), QStringLiteral("http://127.0.0.1:1/viejo-avatar.jpg"));
        // The same pick is repeated with an upload that does give an address, which shows that the
        // field was kept because of the answer and not because it cannot change. The picker still
        // holds the path set above.
        TestEnv::server().restoreDefaultRoutes();
        await(sheet->pickAndUpload(QStringLiteral("avatar")));
        QVERIFY(sheet->field(QStringLiteral("avatar"))->text().contains(QStringLiteral("/media/social/avatar_1_")));
    }

    // The way in: the edit button of the user's own profile.
    void theOwnProfileOpensTheEditorAndEscapeCloses() {
        LibraryFrame frame(QSize(430, 932), kUser);
        auto* profile = new SocialProfileScreen(kUser);
        frame.nav()->push(profile);
        // The button may not exist yet when the screen has just been pushed, so the pointer is
        // checked on each turn before its visibility.
        QVERIFY(waitUntil([&] { return profile->editProfileButton() && profile->editProfileButton()->isVisible(); }));
        QTest::mouseClick(profile->editProfileButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<ProfileEditorScreen>() != nullptr; }));
        auto* editor = frame.top<ProfileEditorScreen>();
        // The name field takes the focus when the editor opens, so Escape is pressed there: it has
        // to get past the field and close the screen.
        QVERIFY(waitUntil([&] { return editor->nameField()->hasFocus(); }));
        QTest::keyClick(editor->nameField(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return frame.top<ProfileEditorScreen>() == nullptr; }));
        // Somebody else's profile has no edit button.
        SocialProfileScreen other(kUser, QStringLiteral("2"));
        // The second argument names the person shown. The button depends on that alone, so it can
        // be checked without pushing the screen or loading the profile.
        QVERIFY(!other.editProfileButton());
    }
};

// Creates the application the widgets need and runs the slots in the order they are declared. The
// include below brings in the moc output for the class in this .cpp file.
QTEST_MAIN(TstProfileEditor)
#include "tst_profile_editor.moc"
