/*
 * Builds the sheet for editing a playlist's texts, shows it on a navigator and converts hashtags
 * between their stored and typed forms. The coroutine pushes the form as a route and suspends; the
 * save button closes that route with true, and a copy of the fields taken at that moment is
 * written to the caller's struct. Closing with another result leaves the struct untouched. The two
 * hashtag functions keep no state and are not called by the form, so its texts come back as typed.
 */
#include "screens/playlist_metadata_editor.h"

#include "core/navigator.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The help text under the hashtags field spells this limit out as a literal, so change both
// together.
constexpr int kMaxHashtags = 20;

QLabel* fieldLabel(const QString& text) {
    return library_parts::label(text, 13, 600, QColor(255, 255, 255, 200));
}
QLabel* counter() {
    auto* l = library_parts::label(QString(), 11, 400, QColor(255, 255, 255, 120));
    l->setAlignment(Qt::AlignRight);
    return l;
}
// Measures the font the widget has at the time of the call, so set the font first.
int lineHeight(const QWidget* w) { return QFontMetrics(w->font()).lineSpacing(); }
}  // namespace

PlaylistMetadataEditor::PlaylistMetadataEditor(const PlaylistMetadataTexts& texts, QWidget* parent)
    : SurfacePanel(Shape::Sheet, parent) {
    setObjectName(QStringLiteral("playlistMetadataEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->addWidget(library_parts::dragHandle(), 0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                         "QScrollBar:vertical{background:transparent;width:8px;margin:4px 2px;}"
                                         "QScrollBar::handle:vertical{background:rgba(255,255,255,0.25);border-radius:3px;}"
                                         "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));

    auto* content = new QWidget;
    m_content = content;
    content->setAttribute(Qt::WA_NoSystemBackground);
    scroll->setWidget(content);
    // QScrollArea::setWidget turns on the widget's background fill, so the content's fill has to
    // be switched off after that call for the sheet to show through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(18, 18, 18, 22);
    col->setSpacing(6);
    col->addWidget(library_parts::label(QStringLiteral("Editar playlist"), 20, 700, Qt::white));
    col->addSpacing(8);
    const QColor iconColor(255, 255, 255, 160);

    col->addWidget(fieldLabel(QStringLiteral("Nombre")));
    m_name = new QLineEdit(texts.name);
    m_name->setObjectName(QStringLiteral("nameField"));
    // The text is already set here, so a name longer than the limit is cut to its first 255
    // characters on opening.
    m_name->setMaxLength(kNameMaxLength);
    m_name->setFont(AppFonts::font(14));
    m_name->setStyleSheet(library_parts::fieldStyle());
    m_name->addAction(AppIcons::icon(QStringLiteral("playlist-music"), iconColor, 18), QLineEdit::LeadingPosition);
    col->addWidget(m_name);
    m_nameCount = counter();
    col->addWidget(m_nameCount);

    col->addWidget(fieldLabel(QStringLiteral("Descripción")));
    m_description = new QPlainTextEdit(texts.description);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Cuenta de qué trata esta playlist"));
    m_description->setFont(AppFonts::font(14));
    m_description->setStyleSheet(library_parts::fieldStyle());
    // Tab moves to the next field instead of putting a tab character into the text.
    m_description->setTabChangesFocus(true);
    // Grows from three to six text lines plus a fixed 26 pixels: with a line spacing of 20 that is
    // 86 to 146.
    m_description->setMinimumHeight(lineHeight(m_description) * 3 + 26);
    m_description->setMaximumHeight(lineHeight(m_description) * 6 + 26);
    library_parts::limitLength(m_description, kDescriptionMaxLength);
    col->addWidget(m_description);
    m_descriptionCount = counter();
    col->addWidget(m_descriptionCount);

    auto* tagLabel = new QHBoxLayout;
    auto* tagIcon = new QLabel;
    tagIcon->setPixmap(AppIcons::pixmap(QStringLiteral("tag-outline"), iconColor, 16, devicePixelRatioF()));
    tagLabel->addWidget(tagIcon);
    tagLabel->addWidget(fieldLabel(QStringLiteral("Hashtags")), 1);
    col->addLayout(tagLabel);
    m_hashtags = new QPlainTextEdit(texts.hashtags);
    m_hashtags->setObjectName(QStringLiteral("hashtagsField"));
    m_hashtags->setPlaceholderText(QStringLiteral("#rock #entrenamiento #años90"));
    m_hashtags->setFont(AppFonts::font(14));
    m_hashtags->setStyleSheet(library_parts::fieldStyle());
    m_hashtags->setTabChangesFocus(true);
    m_hashtags->setFixedHeight(lineHeight(m_hashtags) * 2 + 26);
    col->addWidget(m_hashtags);
    auto* help = library_parts::label(QStringLiteral("Ayudan a encontrar la playlist. Máximo 20 etiquetas."), 12, 400,
                                      QColor(255, 255, 255, 130));
    help->setWordWrap(true);
    help->setMaximumHeight(QFontMetrics(help->font()).lineSpacing() * 3 + 2);
    col->addWidget(help);
    col->addSpacing(12);
    m_save = library_parts::button(QStringLiteral("Guardar cambios"), library_parts::ButtonKind::Filled,
                                   AppTheme::of(this).primary);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIcon(AppIcons::icon(QStringLiteral("content-save"), Qt::white, 20));
    m_save->setMinimumHeight(48);
    col->addWidget(m_save);
    // Takes up spare height when the sheet is taller than the form, so the fields stay packed at
    // the top.
    col->addStretch(1);

    auto updateCounts = [this] {
        m_nameCount->setText(nameCounter());
        m_descriptionCount->setText(descriptionCounter());
    };
    connect(m_name, &QLineEdit::textChanged, this, updateCounts);
    connect(m_description, &QPlainTextEdit::textChanged, this, updateCounts);
    // The action key of the name moves on to the description.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_description->setFocus(); });
    connect(m_save, &QPushButton::clicked, this, &PlaylistMetadataEditor::save);
    // The initial texts were set before the signals were connected, so the counters need this
    // first fill.
    updateCounts();
}

int PlaylistMetadataEditor::contentHeight() const {
    // The handle above the scrolled form, then the whole form.
    return 14 + m_content->sizeHint().height();
}

// Counts UTF-16 units, so "Rock" gives "4/255" and an emoji outside the basic plane counts as two.
QString PlaylistMetadataEditor::nameCounter() const {
    return QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kNameMaxLength);
}

QString PlaylistMetadataEditor::descriptionCounter() const {
    return QStringLiteral("%1/%2").arg(m_description->toPlainText().size()).arg(kDescriptionMaxLength);
}

PlaylistMetadataTexts PlaylistMetadataEditor::texts() const {
    return {m_name->text(), m_description->toPlainText(), m_hashtags->toPlainText()};
}

// A name of blanks only keeps the sheet open with a message. Otherwise the editor looks up its own
// route and removes it with the result true, which is what the waiting coroutine takes as saved.
// The name itself is not trimmed.
void PlaylistMetadataEditor::save() {
    if (m_name->text().trimmed().isEmpty()) {
        showSnackBar(this, QStringLiteral("Escribe un nombre"), 4000);
        return;
    }
    if (AppNavigator* nav = AppNavigator::of(this))
        if (Route* r = nav->routeOf(this)) nav->removeRoute(r, true);
}

// The caller's struct is written after the suspension, so it must stay alive until the task
// finishes. The result is true or nullopt, never false.
QCoro::Task<std::optional<bool>> showPlaylistMetadataEditor(QWidget* context, PlaylistMetadataTexts* texts) {
    QPointer<AppNavigator> nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    // Checked before the editor is created, so an early return leaves no widget behind.
    if (!nav || !texts) co_return std::nullopt;
    auto* editor = new PlaylistMetadataEditor(*texts);
    QPointer<PlaylistMetadataEditor> guard(editor);
    // The texts are read as the route closes, while the editor still exists.
    PlaylistMetadataTexts edited;
    Route* route = nullptr;
    RouteOptions options;
    options.name = QStringLiteral("playlist_metadata");
    // Centres the sheet at the bottom, at most 720 wide and leaving at least 24 pixels above it.
    // For an area of 1000 by 700 and a form of 560, the result is x 140, y 140, 720 by 560. The
    // 600 stands in when the editor is already gone.
    options.placement = [guard](const QSize& area) {
        const int w = std::min(area.width(), 720);
        const int wanted = guard ? guard->contentHeight() : 600;
        const int h = std::min(wanted, area.height() - 24);
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    route = nav->push(editor, RouteKind::BottomSheet, options);
    // The captured reference points into the coroutine's frame, which survives the wait below.
    // Connect before awaiting, or the copy could be missed.
    QObject::connect(route, &Route::completed, editor, [guard, &edited](const QVariant&) {
        if (guard) edited = guard->texts();
    });
    const QVariant result = co_await route->completion();
    if (!(result.isValid() && result.toBool())) co_return std::nullopt;
    *texts = edited;
    co_return true;
}

namespace playlist_metadata {
// Anything but an object with an array of tags gives an empty string, and blank tags are skipped.
// A tag stored as "#rock" becomes "##rock"; tidyHashtags takes one "#" off again.
QString hashtagsText(const Json& playlist) {
    const Json* tags = playlist.is_object() ? json::present(playlist, "hashtags") : nullptr;
    QStringList out;
    if (tags && tags->is_array())
        for (const Json& t : *tags) {
            const QString text = json::text(t).trimmed();
            if (!text.isEmpty()) out << QStringLiteral("#") + text;
        }
    return out.join(QLatin1Char(' '));
}

// For example, "#rock, rock #a años90" gives "rock" and "años90": the second "rock" is a repeat
// and "a" is too short. Comparison is case-sensitive, so "Rock" and "rock" both stay.
QStringList tidyHashtags(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QStringList out;
    for (QString piece : text.split(separators, Qt::SkipEmptyParts)) {
        piece = piece.trimmed();
        // Removes the first "#" wherever it stands, so "a#b#c" becomes "ab#c".
        if (const auto at = piece.indexOf(QLatin1Char('#')); at >= 0) piece.remove(at, 1);
        // Tested after the "#" is gone, so "#rock" and "rock" count as the same tag.
        if (piece.size() < 2 || out.contains(piece)) continue;
        out << piece;
        // Counts only kept tags; repeats and short pieces don't use up the limit.
        if (out.size() == kMaxHashtags) break;
    }
    return out;
}
}  // namespace playlist_metadata
