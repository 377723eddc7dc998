/*
 * Lets the user pick the player's skin from a list of rows, with a preview of the choice above
 * them. The constructor builds the widgets while m_loading is true, so at first a progress bar
 * stands alone; a zero timer then runs _load(), which reads the stored name and reveals the page.
 * A tap on a row or on its radio button ends in _select(), which changes m_selected, redraws and
 * stores. refresh() derives what is shown from m_selected and m_loading, so a change to either
 * must be followed by a call to it.
 */
#include "screens/settings/player_skin_settings_screen.h"
#include "platform/preferences_store.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/text_style.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The preview box: an accent gradient into a near-black blue under the
// chosen skin's icon.
class SkinPreviewBox : public QLabel {
public:
    explicit SkinPreviewBox(QWidget* parent) : QLabel(parent) {
        setFixedHeight(150);
        setAlignment(Qt::AlignCenter);
        // The accent is read while painting, so a change of look needs no more than a repaint.
        settings_ui::followLook(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, withAlpha(UiLook::accent(this), 0.8));
        g.setColorAt(1, QColor(0x0A, 0x10, 0x22));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 22, 22);
        // The painter has to end here: QLabel::paintEvent opens its own on the same widget, and Qt
        // does not allow two at once. The label then draws the icon over the gradient.
        p.end();
        QLabel::paintEvent(e);
    }
};
}  // namespace

// The list is built on the first call and lives until the process ends, so references to it and
// its entries stay valid. Its order is the order of the rows on the page.
const QList<PlayerSkinSettingsScreen::SkinEntry>& PlayerSkinSettingsScreen::skins() {
    static const QString style = QStringLiteral("palette-swatch-variant");
    static const QList<SkinEntry> list = {
        {PlayerSkin::modern, QStringLiteral("Normal"), style},
        {PlayerSkin::wmp, QStringLiteral("WMP"), QStringLiteral("window-maximize")},
        {PlayerSkin::aero, QStringLiteral("Aero"), QStringLiteral("blur")},
        {PlayerSkin::w7a, QStringLiteral("W7"), style},
        {PlayerSkin::cyber, QStringLiteral("Cyberpunk"), QStringLiteral("lightning-bolt")},
        {PlayerSkin::mys, QStringLiteral("Mystic"), style},
        {PlayerSkin::medieval, QStringLiteral("Medieval"), QStringLiteral("shield-outline")},
        {PlayerSkin::noventas, QStringLiteral("90s"), style},
        {PlayerSkin::gd, QStringLiteral("GD"), style},
        {PlayerSkin::gatos, QStringLiteral("Kawaii"), QStringLiteral("paw")},
        {PlayerSkin::mobileFocus, QStringLiteral("Seccion"), QStringLiteral("cellphone")},
    };
    return list;
}

// A skin that is not in the list gives an empty string.
QString PlayerSkinSettingsScreen::labelOf(PlayerSkin skin) {
    for (const SkinEntry& e : skins())
        if (e.skin == skin) return e.label;
    return QString();
}

PlayerSkinSettingsScreen::PlayerSkinSettingsScreen(QWidget* parent)
    : SettingsPage(QStringLiteral("Skin del reproductor"), true, parent) {
    setObjectName(QStringLiteral("playerSkinSettings"));
    build();
    // m_loading is still true here, so this call hides the page's content and shows the progress
    // bar.
    refresh();
    QPointer<PlayerSkinSettingsScreen> self(this);
    // The stored choice arrives after opening; a page closed before then
    // is left alone.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_load();
    });
    settings_ui::followLook(this, [this] { refresh(); });
}

void PlayerSkinSettingsScreen::build() {
    // The bar is a child of the page but in no layout, so refresh() and resizeEvent() centre it by
    // hand. The range 0 to 0 makes it a busy indicator without a percentage.
    auto* spinner = new QProgressBar(this);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinner->setAccessibleName(QStringLiteral("Cargando"));
    m_spinner = spinner;

    auto* preview = new QWidget;
    auto* pl = new QVBoxLayout(preview);
    pl->setContentsMargins(4, 4, 4, 4);
    pl->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Vista previa"), preview);
    heading->setFont(AppFonts::font(17, 900));
    heading->setStyleSheet(QStringLiteral("color:white;"));
    pl->addWidget(heading);
    m_previewIcon = new SkinPreviewBox(preview);
    pl->addWidget(m_previewIcon);
    m_previewLabel = new QLabel(preview);
    m_previewLabel->setObjectName(QStringLiteral("skinPreviewLabel"));
    m_previewLabel->setFont(AppFonts::font(16, 800));
    m_previewLabel->setStyleSheet(QStringLiteral("color:white;"));
    pl->addWidget(m_previewLabel);
    auto* note = new QLabel(QStringLiteral("Solo se carga la skin seleccionada al abrir el reproductor."), preview);
    note->setWordWrap(true);
    note->setFont(AppFonts::font(12));
    note->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.62);"));
    pl->addWidget(note);
    column()->addWidget(new SettingsSurface(preview, 16));
    column()->addWidget(new SettingsSectionTitle(QStringLiteral("Seleccionar skin"), QStringLiteral("Cambia el estilo del reproductor.")));

    QList<QWidget*> rows;
    QPointer<PlayerSkinSettingsScreen> self(this);
    for (const SkinEntry& e : skins()) {
        auto* radio = new QRadioButton;
        // Qt groups auto-exclusive radio buttons by parent, and here each one sits in a row of its
        // own. The page keeps the choice single instead: refresh() sets each button from
        // m_selected.
        radio->setAutoExclusive(false);
        radio->setAccessibleName(e.label);
        const PlayerSkin skin = e.skin;
        auto* row = new SettingsOptionTile({.icon = e.icon, .title = e.label, .subtitle = QString(), .trailing = radio,
                                            .onTap = [self, skin] {
                                                if (self) self->_select(skin);
                                            }});
        row->subtitleLabel()->hide();
        // By the time clicked arrives the button has already flipped itself. It is first put back
        // to what m_selected says, then _select() decides. Clicking the chosen skin would
        // otherwise clear its dot, since _select() returns early for it and never reaches
        // refresh().
        connect(radio, &QRadioButton::clicked, this, [this, radio, skin] {
            radio->setChecked(m_selected == skin);
            _select(skin);
        });
        m_rows << qMakePair(skin, row);
        rows << row;
    }
    addPanel(rows);
    column()->addStretch(1);
}

void PlayerSkinSettingsScreen::refresh() {
    // While the stored choice is read only the progress indicator shows.
    scrollArea()->setVisible(!m_loading);
    titleLabel()->setVisible(!m_loading);
    if (backButton()) backButton()->setVisible(!m_loading);
    m_spinner->setVisible(m_loading);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // The preview and the rows keep their old state until loading ends; _load() calls again with
    // m_loading false and fills them.
    if (m_loading) return;
    // The accent is written into the style sheets as numbers, so the rows take a new accent only
    // when this method runs again. The followLook() call in the constructor sees to that.
    const QColor accent = UiLook::accent(this);
    QString icon;
    for (const SkinEntry& e : skins())
        if (e.skin == m_selected) icon = e.icon;
    m_previewIcon->setPixmap(AppIcons::pixmap(icon, Qt::white, 56, devicePixelRatioF()));
    m_previewLabel->setText(labelOf(m_selected));
    for (const auto& [skin, row] : m_rows) {
        const bool on = skin == m_selected;
        // The cast is unchecked: it relies on build() giving each row in m_rows a QRadioButton as
        // its trailing widget.
        auto* radio = static_cast<QRadioButton*>(row->trailing());
        radio->setChecked(on);
        // An unchosen dot is a light ring of the chosen one's size: the
        // toolkit's own dot hardly shows on the dark panel.
        radio->setStyleSheet(on ? QStringLiteral("QRadioButton::indicator{background:rgb(%1,%2,%3);border-radius:8px;"
                                                 "border:2px solid white;width:12px;height:12px;}")
                                      .arg(accent.red())
                                      .arg(accent.green())
                                      .arg(accent.blue())
                                : QStringLiteral("QRadioButton::indicator{background:transparent;border-radius:8px;"
                                                 "border:2px solid rgba(255,255,255,0.72);width:12px;height:12px;}"));
        row->titleLabel()->setStyleSheet(on ? QStringLiteral("color:rgb(%1,%2,%3);").arg(accent.red()).arg(accent.green()).arg(accent.blue())
                                            : QStringLiteral("color:white;"));
        // The empty text matters too, as it clears the mark from the row that was chosen before.
        row->setAccessibleDescription(on ? QStringLiteral("Seleccionada") : QString());
    }
}

// A missing value is read as "modern". m_loading must be cleared before refresh(), which would
// otherwise return early and leave the progress bar up.
void PlayerSkinSettingsScreen::_load() {
    const std::optional<QString> stored = PreferencesStore::instance().getString(QString::fromLatin1(kPreferenceKey));
    m_selected = player_skins::parsePlayerSkin(stored.value_or(QStringLiteral("modern")));
    m_loading = false;
    refresh();
}

// Does nothing while loading, so a tap cannot be overwritten by the stored value that _load() is
// about to set. Picking the current skin again writes nothing.
void PlayerSkinSettingsScreen::_select(PlayerSkin skin) {
    if (m_loading || skin == m_selected) return;
    m_selected = skin;
    refresh();
    // The name written here is what _load() later hands to parsePlayerSkin(), so the two functions
    // must agree on the spelling of each member.
    PreferencesStore::instance().setString(QString::fromLatin1(kPreferenceKey), player_skins::memberName(skin));
}

// Returns null for a skin that has no row.
SettingsOptionTile* PlayerSkinSettingsScreen::rowOf(PlayerSkin skin) const {
    for (const auto& [s, row] : m_rows)
        if (s == skin) return row;
    return nullptr;
}

void PlayerSkinSettingsScreen::resizeEvent(QResizeEvent* event) {
    SettingsPage::resizeEvent(event);
    // Centres the bar for the new size: on a page 800 wide, the 120 wide bar goes to x = (800 -
    // 120) / 2 = 340.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}
