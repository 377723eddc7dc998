/*
 * Drives the playlist metadata editor through a simulated library window, then checks the hashtag
 * helpers on plain values. The widget tests fill an Opened, pass it to open(), act on the fields
 * and read the outcome back from the same struct. Saving has to return the texts as typed, while
 * dismissal leaves them untouched. Tidying and prefilling of hashtags are tested without a window.
 */
#include "platform/detach.h"
#include "screens/playlist_metadata_editor.h"
#include "support/library_frame.h"
#include "support/screenshots.h"
#include "support/test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
struct Opened {
    PlaylistMetadataTexts texts;
    // Empty both while the editor is open and after a dismissal; finished tells the two apart.
    std::optional<bool> result;
    bool finished = false;
    PlaylistMetadataEditor* editor = nullptr;
};

void open(LibraryFrame& f, Opened& o) {
    // Captures nothing on purpose: parameters are copied into the coroutine frame, whereas
    // captures would live in the closure, which ends when open() returns.
    auto run = [](QWidget* context, Opened* o) -> QCoro::Task<void> {
        o->result = co_await showPlaylistMetadataEditor(context, &o->texts);
        o->finished = true;
    };
    detach(run(f.nav(), &o));
    // Read straight after detach(), so this relies on the editor being shown before the coroutine
    // first suspends.
    o.editor = f.top<PlaylistMetadataEditor>();
}
}  // namespace

class TestPlaylistMetadataEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and again for each data row, so rows start
    // from a reset environment.
    void init() { TestEnv::resetAll(); }

    void savingNeedsAName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("only spaces") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a name") << QStringLiteral(" Domingo ") << true;
    }
    void savingNeedsAName() {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        LibraryFrame f(QSize(1280, 720), QString());
        Opened o;
        // The double space and repeated #rock would vanish if the form tidied its hashtags on
        // save.
        o.texts = {QStringLiteral("Antes"), QString(), QStringLiteral("#rock, pop  #rock")};
        open(f, o);
        QVERIFY(o.editor);
        QCOMPARE(o.editor->nameField()->text(), QStringLiteral("Antes"));
        o.editor->nameField()->setText(name);
        QTest::mouseClick(o.editor->saveButton(), Qt::LeftButton);
        // A refused save shows the message, keeps the same editor on top and leaves the coroutine
        // pending.
        if (!saved) {
            QCOMPARE(f.snacks()->currentText(), QStringLiteral("Escribe un nombre"));
            QCOMPARE(f.top<PlaylistMetadataEditor>(), o.editor);
            QVERIFY(!o.finished);
            return;
        }
        QVERIFY(waitUntil([&] { return o.finished; }));
        QCOMPARE(o.result, std::optional<bool>(true));
        // The form hands back exactly what was typed; tidying is the caller's.
        QCOMPARE(o.texts.name, name);
        QCOMPARE(o.texts.hashtags, QStringLiteral("#rock, pop  #rock"));
    }

    void closingAnyOtherWayGivesNoResult() {
        LibraryFrame f(QSize(1280, 720), QString());
        Opened o;
        o.texts = {QStringLiteral("Antes"), QStringLiteral("desc"), QString()};
        open(f, o);
        QVERIFY(o.editor);
        o.editor->nameField()->setText(QStringLiteral("Cambiado"));
        // Clicks near the host's top-left corner instead of a button, which must dismiss the
        // editor.
        QTest::mouseClick(f.nav()->top()->host(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(waitUntil([&] { return o.finished; }));
        QCOMPARE(o.result, std::nullopt);
        // The edit to "Cambiado" is dropped: the caller's texts change only on a save.
        QCOMPARE(o.texts.name, QStringLiteral("Antes"));
    }

    void theFieldsKeepTheirLimits() {
        LibraryFrame f(QSize(430, 932), QString());
        Opened o;
        open(f, o);
        QVERIFY(o.editor);
        Screenshots::saveAtModeSizes(&f.frame, QStringLiteral("playlist_metadata_editor"));
        const int nameMax = PlaylistMetadataEditor::kNameMaxLength;
        const int descMax = PlaylistMetadataEditor::kDescriptionMaxLength;
        // One key too many: the name stops at nameMax and the extra character is ignored.
        QTest::keyClicks(o.editor->nameField(), QString(nameMax + 1, QLatin1Char('n')));
        QCOMPARE(o.editor->nameField()->text().size(), nameMax);
        // The counter texts are literal, so changing either limit constant means updating them
        // too.
        QCOMPARE(o.editor->nameCounter(), QStringLiteral("255/255"));
        // A paste into the description stops at its limit.
        QApplication::clipboard()->setText(QString(descMax + 50, QLatin1Char('d')));
        o.editor->descriptionField()->setFocus();
        o.editor->descriptionField()->paste();
        QCOMPARE(o.editor->descriptionField()->toPlainText().size(), descMax);
        QCOMPARE(o.editor->descriptionCounter(), QStringLiteral("4000/4000"));
        // With the field already full, further typing must add nothing.
        QTest::keyClicks(o.editor->descriptionField(), QStringLiteral("xyz"));
        QCOMPARE(o.editor->descriptionField()->toPlainText().size(), descMax);
        // The hashtags have no limit.
        const QString many = QString(5000, QLatin1Char('h'));
        o.editor->hashtagsField()->setPlainText(many);
        QCOMPARE(o.editor->hashtagsField()->toPlainText(), many);
    }

    void hashtagsAreTidied_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("blanks and commas") << QStringLiteral("#rock, pop\t#jazz\n,,  #años90") << QStringList{"rock", "pop", "jazz", "años90"};
        // Comparison is case-sensitive: the second rock goes, but Rock stays as its own tag.
        QTest::newRow("repeats keep the first") << QStringLiteral("#rock rock #Rock") << QStringList{"rock", "Rock"};
        // Length is judged without the mark: "#a" leaves "a", one character, and is dropped, while
        // "ab" is kept.
        QTest::newRow("too short pieces dropped") << QStringLiteral("# #a ab a") << QStringList{"ab"};
        // One mark is removed per piece, wherever it stands: "##dos" keeps its second, and "a#b"
        // closes up to "ab".
        QTest::newRow("only the first mark goes") << QStringLiteral("##dos a#b") << QStringList{"#dos", "ab"};
        QTest::newRow("empty") << QStringLiteral("  ,, ") << QStringList{};
        QStringList twentyFive, twenty;
        for (int i = 0; i < 25; ++i) twentyFive << QStringLiteral("#t%1").arg(i);
        for (int i = 0; i < 20; ++i) twenty << QStringLiteral("t%1").arg(i);
        // Of t0 to t24, the first twenty survive in typed order, ending at t19.
        QTest::newRow("at most twenty") << twentyFive.join(' ') << twenty;
    }
    void hashtagsAreTidied() {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QCOMPARE(playlist_metadata::tidyHashtags(typed), tags);
    }

    void hashtagsArePrefilledWithMarks() {
        // The empty tag must yield neither a lone mark nor a trailing space; an object with no
        // hashtags key gives empty text.
        const Json playlist = {{"hashtags", Json::array({"rock", "años90", ""})}};
        QCOMPARE(playlist_metadata::hashtagsText(playlist), QStringLiteral("#rock #años90"));
        QCOMPARE(playlist_metadata::hashtagsText(Json::object()), QString());
    }
};

// Supplies main() with the application object; the .moc include below is needed because a Q_OBJECT
// class is defined in a .cpp.
QTEST_MAIN(TestPlaylistMetadataEditor)
#include "tst_playlist_metadata_editor.moc"
