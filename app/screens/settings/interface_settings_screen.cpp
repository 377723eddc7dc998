/*
 * Builds the appearance page of the settings and keeps its controls in step with the services that
 * own the values. build creates the rows, the preview and the palette tiles once; refresh then
 * copies the current values into them. A click or a switch does not update the page itself: it
 * calls a notifier, whose change signal runs refresh. Rows are found again by their title and
 * tiles by their index in the palette, so the titles and the order used in build and refresh have
 * to agree.
 */
#include "screens/settings/interface_settings_screen.h"
#include "core/service_registry.h"
#include "services/liquid_glass_controller.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/accent_palette.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/text_style.h"
#include "widgets/wrap_row.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
// Compares 8-bit channels, alpha included. QColor's own == also compares the colour model, so one
// colour held as HSV and as RGB would differ there.
bool sameColor(const QColor& a, const QColor& b) { return a.rgba() == b.rgba(); }

// One palette colour: a disc with "Activo" or "Elegir" under it; the
// selected one has a check badge, a stronger border and a glow, faded in
// over 180 ms.
class ColorTile : public QAbstractButton {
public:
    // A tile starts unselected; setSelected is what later changes its state, its name for screen
    // readers and its look.
    ColorTile(QColor color, QWidget* parent) : QAbstractButton(parent), m_color(color) {
        setFixedSize(84, 102);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(accent_palette::swatchName(color, false));
        // Checked stands for the active colour, so a reader says which it
        // is; only the accent decides it, never a click by itself.
        setCheckable(true);
        m_anim.setDuration(180);
        // m_blend runs from 0 (plain) to 1 (selected), and paintEvent derives the glow, the border
        // and the badge from it, so a frame needs just this value and a repaint.
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_blend = v.toDouble();
            update();
        });
    }
    QSize sizeHint() const override { return {84, 102}; }
    void setSelected(bool selected, bool animate) {
        // refresh calls this for tiles whose state did not change, so a settled tile returns here
        // without starting an animation. While one is running the call goes on, so that a call
        // with `animate` false can still jump to the end.
        if (selected == m_selected && m_anim.state() != QAbstractAnimation::Running) {
            m_blend = selected ? 1 : 0;
            return;
        }
        m_selected = selected;
        setChecked(selected);
        setAccessibleName(accent_palette::swatchName(m_color, selected));
        setAccessibleDescription(selected ? QStringLiteral("Activo") : QStringLiteral("Elegir"));
        m_anim.stop();
        if (!animate) {
            m_blend = selected ? 1 : 0;
            update();
            return;
        }
        // Starts from the blend reached so far. A tile deselected at 0.4 fades from 0.4 down to 0
        // instead of jumping to 1 first.
        m_anim.setStartValue(m_blend);
        m_anim.setEndValue(selected ? 1.0 : 0.0);
        m_anim.start();
    }
    bool selected() const { return m_selected; }

protected:
    // Left empty so that a click does not toggle the checked state. The click signal is still
    // emitted, and the state follows through setSelected once the accent has changed.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double b = m_blend;
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (b > 0) {
            // Four translucent layers add up towards the middle. The box is inset by 2 and the
            // widest layer (i = 4) grows by 4 / 2 = 2, so the glow ends exactly at the widget's
            // edge; a wider one would be cut off.
            for (int i = 4; i >= 1; --i) {
                QPainterPath glow;
                glow.addRoundedRect(box.adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 20 + i, 20 + i);
                p.fillPath(glow, withAlpha(m_color, 0.06 * b));
            }
        }
        // From blend 0 to 1 the border goes from opacity 0.18 to 0.78 and from width 1 to 2.2. The
        // colour cannot fade this way, so it switches from white to the tile's colour past the
        // halfway point.
        p.setPen(QPen(withAlpha(b > 0.5 ? m_color : QColor(Qt::white), 0.18 + 0.6 * b), 1 + 1.2 * b));
        p.setBrush(QColor(255, 255, 255, 12 + int(10 * b)));
        p.drawRoundedRect(box, 20, 20);
        const QRectF disc(width() / 2.0 - 21, 16, 42, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(disc);
        if (b > 0) {
            // The badge overlaps the disc's upper right corner: on a tile 84 wide the disc spans x
            // 21 to 63 and the badge 51 to 73.
            const QRectF badge(disc.right() - 12, disc.top() - 6, 22, 22);
            // The opacity fades the badge and its check mark together. It is set back to 1
            // afterwards, or the label and the focus ring would fade too.
            p.setOpacity(b);
            p.setBrush(m_color);
            p.setPen(QPen(QColor(0x0B, 0x10, 0x1C), 2));
            p.drawEllipse(badge);
            p.drawPixmap(badge.adjusted(3, 3, -3, -3).toRect(),
                         AppIcons::pixmap(QStringLiteral("check"), settings_ui::contrastOn(m_color), 16, devicePixelRatioF()));
            p.setOpacity(1);
        }
        // The label follows m_selected, not the blend, so its text and weight change at once while
        // the decoration is still fading.
        p.setPen(withAlpha(Qt::white, m_selected ? 1.0 : 0.7));
        p.setFont(AppFonts::font(12, m_selected ? 800 : 600));
        p.drawText(QRectF(0, 66, width(), 24), Qt::AlignCenter, m_selected ? QStringLiteral("Activo") : QStringLiteral("Elegir"));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1.2, Qt::DashLine));
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 18, 18);
        }
    }

private:
    QColor m_color;
    bool m_selected = false;
    double m_blend = 0;
    QVariantAnimation m_anim;
};

// The mock card of the theme preview, drawn in the accent colour.
class ThemePreview : public QWidget {
public:
    // The minimum height holds the fixed layout of paintEvent, whose card ends at 70 + 112 = 182.
    // The accent is read on each paint, so a change of look needs no more than a repaint.
    explicit ThemePreview(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(190);
        setAccessibleName(QStringLiteral("Vista previa del tema"));
        settings_ui::followLook(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor a = UiLook::accent(this);
        // Text and icons laid on the accent take this contrast colour, so they stay readable on
        // light and dark accents alike.
        const QColor on = settings_ui::contrastOn(a);
        QLinearGradient tile(0, 0, 48, 48);
        tile.setColorAt(0, a);
        tile.setColorAt(1, withAlpha(a, 0.68));
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(0, 4, 48, 48), 15, 15);
        p.drawPixmap(12, 16, AppIcons::pixmap(QStringLiteral("creation"), on, 24, devicePixelRatioF()));
        p.setPen(Qt::white);
        p.setFont(AppFonts::font(17, 900));
        p.drawText(QRectF(62, 4, width() - 62, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vista previa del tema"));
        p.setPen(withAlpha(Qt::white, 0.62));
        p.setFont(AppFonts::font(12));
        p.drawText(QRectF(62, 28, width() - 62, 32), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("Asi se ve el color principal en paneles, botones y contrastes."));
        // The mock card.
        const QRectF card(0, 70, width(), 112);
        p.setPen(QPen(withAlpha(a, 0.25), 1));
        p.setBrush(QColor(0x0B, 0x11, 0x1E, 220));
        p.drawRoundedRect(card, 18, 18);
        // Panel and button share the card's width: the panel ends 86 before the right edge and the
        // button starts 70 before it, which leaves a gap of 16. Changing one offset means checking
        // the other.
        const QRectF panel(card.left() + 14, card.top() + 14, card.width() - 100, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 14));
        p.drawRoundedRect(panel, 12, 12);
        p.setBrush(a);
        p.drawRoundedRect(QRectF(panel.left() + 12, panel.top() + 10, 28, 5), 2.5, 2.5);
        p.setPen(Qt::white);
        p.setFont(AppFonts::font(13, 800));
        p.drawText(QRectF(panel.left() + 12, panel.top() + 18, panel.width() - 20, 16), Qt::AlignLeft, QStringLiteral("Panel activo"));
        p.setPen(withAlpha(Qt::white, 0.6));
        p.setFont(AppFonts::font(11));
        p.drawText(QRectF(panel.left() + 12, panel.top() + 34, panel.width() - 20, 14), Qt::AlignLeft,
                   QStringLiteral("Cristal oscuro con acento"));
        const QRectF button(card.right() - 70, card.top() + 14, 50, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        p.drawEllipse(button);
        p.drawPixmap(button.adjusted(13, 13, -13, -13).toRect(), AppIcons::pixmap(QStringLiteral("play"), on, 24, devicePixelRatioF()));
        // The track and the pill below are centred on the same height: the track covers y 152 to
        // 158 and the pill 142 to 168, both around 155.
        const QRectF track(card.left() + 14, card.bottom() - 30, card.width() - 120, 6);
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(track, 3, 3);
        p.setBrush(a);
        // The filled 62 % is a fixed sample, not the progress of a song.
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * 0.62, track.height()), 3, 3);
        const QRectF pill(card.right() - 92, card.bottom() - 40, 78, 26);
        // Drawn with the accent brush and the absent pen still set from the track, so it has to
        // stay before the pen changes for the text.
        p.drawRoundedRect(pill, 13, 13);
        p.setPen(on);
        p.setFont(AppFonts::font(12, 800));
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("Aplicado"));
    }
};
}  // namespace

// build has to come before refresh, which walks the rows and tiles that build creates. The
// notifiers are connected at the first show, and the refresh that follows picks up whatever
// changed in between. With `this` as context, the connections end with the screen.
InterfaceSettingsScreen::InterfaceSettingsScreen(QWidget* parent) : SettingsPage(QStringLiteral("Interfaz / Color"), true, parent) {
    setObjectName(QStringLiteral("interfaceSettings"));
    build();
    refresh();
    settings_ui::onFirstShow(this, [this] {
        auto& registry = ServiceRegistry::of(this);
        if (auto s = registry.get<SettingsNotifier>()) connect(s.get(), &NotifierBase::changed, this, [this] { refresh(); });
        if (auto c = registry.get<AppColorNotifier>()) connect(c.get(), &NotifierBase::changed, this, [this] { refresh(); });
        if (auto g = registry.get<LiquidGlassController>()) connect(g.get(), &NotifierBase::changed, this, [this] { refresh(); });
        refresh();
    });
}

void InterfaceSettingsScreen::build() {
    QPointer<InterfaceSettingsScreen> self(this);
    // Wraps a setter for a switch. The notifier is looked up at each toggle instead of being
    // stored, and nothing happens when the screen is gone or the registry has no notifier.
    auto settingsCall = [self](auto fn) {
        return [self, fn](bool on) {
            if (!self) return;
            if (auto s = ServiceRegistry::of(self).get<SettingsNotifier>()) fn(*s, on);
        };
    };
    // The title is also the key by which refresh finds the row, so a changed text has to be
    // changed there as well.
    auto* glass = settingsSwitchRow(QStringLiteral("blur"), QStringLiteral("Liquid Glass"),
                                    QStringLiteral("Activa paneles translúcidos, bordes suaves y reflejos de cristal en toda la app."),
                                    [self](bool on) {
                                        if (!self) return;
                                        if (auto g = ServiceRegistry::of(self).get<LiquidGlassController>()) g->setEnabled(on);
                                    });
    m_rows << glass;
    addPanel({glass});

    m_preview = new ThemePreview(nullptr);
    column()->addWidget(new SettingsSurface(m_preview, 16));

    auto* colors = new QWidget;
    auto* cl = new QVBoxLayout(colors);
    cl->setContentsMargins(4, 4, 4, 4);
    cl->setSpacing(12);
    cl->addWidget(new SettingsSectionTitle(
        QStringLiteral("Color principal"),
        QStringLiteral("Selecciona un color mas visible. Se aplica a botones, sliders, paneles y acentos."), colors));
    auto* wrap = new WrapRow(12, 12, colors);
    // Tiles are appended in palette order because refresh compares tile i with palette colour i.
    // Sorting or skipping colours here would mark the wrong tile.
    for (const QColor& c : accent_palette::colors()) {
        auto* tile = new ColorTile(c, wrap);
        // The click only asks for the colour. The mark moves when the notifier reports the change
        // and refresh runs.
        connect(tile, &QAbstractButton::clicked, this, [self, c] {
            if (!self) return;
            if (auto n = ServiceRegistry::of(self).get<AppColorNotifier>()) n->setColor(c);
        });
        wrap->add(tile);
        m_tiles << tile;
    }
    cl->addWidget(wrap);
    column()->addWidget(new SettingsSurface(colors, 16));

    auto* economy = settingsSwitchRow(
        QStringLiteral("speedometer"), QStringLiteral("Modo directo y ahorro"),
        QStringLiteral("Usa una interfaz horizontal ligera, limita la caché de imágenes y apaga efectos costosos. Se recuerda "
                       "al volver a abrir."),
        settingsCall([](SettingsNotifier& s, bool on) { s.setDesktopEconomyMode(on); }));
    auto* light = settingsSwitchRow(QStringLiteral("battery-heart-variant"), QStringLiteral("Modo visual ligero"),
                                    QStringLiteral("Detiene animaciones continuas, blur y efectos pesados en todas las skins."),
                                    settingsCall([](SettingsNotifier& s, bool on) { s.setReduceVisualEffects(on); }));
    auto* mini = settingsSwitchRow(QString(), QStringLiteral("Efectos mini reproductor"),
                                   QStringLiteral("Blur y fondo dinamico en el mini reproductor."),
                                   settingsCall([](SettingsNotifier& s, bool on) { s.setMiniEffects(on); }));
    auto* full = settingsSwitchRow(QString(), QStringLiteral("Efectos full player"),
                                   QStringLiteral("Fondo borroso y atmosfera visual en el reproductor grande."),
                                   settingsCall([](SettingsNotifier& s, bool on) { s.setFullEffects(on); }));
    auto* details = settingsSwitchRow(
        QStringLiteral("high-definition"), QStringLiteral("Ver detalles de calidad"),
        QStringLiteral("Activado muestra todos los datos técnicos. Desactivado deja una insignia como MP3 · 320 kbps o FLAC · "
                       "LOSSLESS."),
        settingsCall([](SettingsNotifier& s, bool on) { s.setShowFullPlayerAudioDetails(on); }));
    m_rows << economy << light << mini << full << details;
    addPanel({economy, light, mini, full, details});
    column()->addStretch(1);
}

// Works without the services too: a missing notifier shows its switches as off, except the light
// visual mode, which then follows the economy mode.
void InterfaceSettingsScreen::refresh() {
    auto& registry = ServiceRegistry::of(this);
    auto settings = registry.get<SettingsNotifier>();
    auto glass = registry.get<LiquidGlassController>();
    const QColor accent = UiLook::accent(this);
    const auto set = [this](const char* title, bool on) {
        // A title that matches no row is skipped silently, so a mistyped one leaves its switch
        // unchanged.
        if (SettingsOptionTile* r = row(QString::fromUtf8(title))) switchOf(r)->showValue(on);
    };
    set("Liquid Glass", glass && glass->enabled());
    set("Modo directo y ahorro", WindowLayoutModeController::currentMode() == AppDisplayMode::economy);
    set("Modo visual ligero", settings ? settings->reduceVisualEffects() : WindowLayoutModeController::isEconomyMode());
    set("Efectos mini reproductor", settings && settings->enableMiniEffects);
    set("Efectos full player", settings && settings->enableFullEffects);
    set("Ver detalles de calidad", settings && settings->showFullPlayerAudioDetails);
    const QList<QColor>& palette = accent_palette::colors();
    // The cast holds because build puts nothing but ColorTile objects into m_tiles. The fade is
    // used only while the page is visible; the call from the constructor sets the state directly.
    // An accent outside the palette deselects every tile.
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<ColorTile*>(m_tiles[i])->setSelected(sameColor(palette[i], accent), isVisible());
    update();
}

int InterfaceSettingsScreen::selectedTile() const {
    for (int i = 0; i < m_tiles.size(); ++i)
        if (static_cast<ColorTile*>(m_tiles[i])->selected()) return i;
    return -1;
}

// Matches the whole title, case included, and returns the first hit or null, so callers have to
// check the result.
SettingsOptionTile* InterfaceSettingsScreen::row(const QString& title) const {
    for (SettingsOptionTile* t : m_rows)
        if (t->title() == title) return t;
    return nullptr;
}
