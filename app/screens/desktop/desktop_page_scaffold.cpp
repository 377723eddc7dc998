/*
 * Draws a desktop page's frame and arranges the widgets handed over in its Config: header,
 * optional top panel and body. The constructor builds the tree once; relayout() then sets the
 * sizes and positions, and runs again on each resize. The compact and narrow switches depend on
 * the told size, while the geometry comes from the widget's real size. The header follows the
 * app's look by itself and redraws when that changes.
 */
#include "screens/desktop/desktop_page_scaffold.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/desktop/desktop_glass_panel.h"
#include "widgets/glass_backdrop.h"
#include "widgets/told_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// The header row: with the glass look on, a translucent rounded panel over a
// blur of what lies behind it (sigma 18); with it off, nothing of its own.
class ScaffoldHeader : public QWidget {
public:
    // The backdrop and the margins depend on the look, so they are set once here and again
    // whenever the look changes.
    explicit ScaffoldHeader(QWidget* parent) : QWidget(parent), m_backdrop(new GlassBackdrop(this)) {
        apply();
        UiLook::follow(this, [this] { apply(); });
    }
    bool panelShown() const { return UiLook::enabled(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!panelShown()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
        // The order matters: the blur goes down first, then the faint white tint, then the outline
        // on top, all within the same rounded shape.
        m_backdrop->paint(p, shape, 18);
        p.fillPath(shape, QColor(255, 255, 255, int(0.055 * 255)));
        p.setPen(QPen(QColor(255, 255, 255, int(0.10 * 255)), 1));
        p.drawPath(shape);
    }

private:
    void apply() {
        // With effects reduced the blur is switched off, but the panel, its tint and its outline
        // stay, as they depend on panelShown() alone.
        m_backdrop->setActive(UiLook::enabled(this) && !UiLook::reduceEffects(this));
        // The constructor calls this before a layout is installed, hence the check. The side
        // margins of 12 keep the content off the panel's rounded edge; without a panel they are 0.
        if (auto* l = layout()) l->setContentsMargins(panelShown() ? 12 : 0, 0, panelShown() ? 12 : 0, 0);
        update();
    }
    GlassBackdrop* m_backdrop;
};

// A rounded square in the accent colour around an icon. The accent is read at each paint, not
// stored, and the size is set from outside by relayout().
class IconBox : public QWidget {
public:
    IconBox(QString icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = UiLook::accent(this);
        QColor fill = accent, line = accent;
        fill.setAlphaF(0.15f);
        line.setAlphaF(0.25f);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 15, 15);
        // Follows the two sizes relayout() gives: 26 in the box of 48, 22 in the box of 40.
        const int s = width() >= 48 ? 26 : 22;
        p.drawPixmap(QRect((width() - s) / 2, (height() - s) / 2, s, s),
                     AppIcons::pixmap(m_icon, accent, s, devicePixelRatioF()));
    }

private:
    QString m_icon;
};
}  // namespace

DesktopPageScaffold::DesktopPageScaffold(Config config, QWidget* parent) : QWidget(parent), m_config(std::move(config)) {
    m_header = new ScaffoldHeader(this);
    auto* row = new QHBoxLayout(m_header);
    row->setSpacing(12);
    m_iconBox = new IconBox(m_config.icon, m_header);
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(m_header);
    auto* col = new QVBoxLayout(texts);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // This stretch and the one below the subtitle keep the texts centred vertically, also when the
    // subtitle is hidden.
    col->addStretch();
    m_title = new QLabel(m_config.title, texts);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_title->setMinimumWidth(0);
    // An ignored width hint lets the label shrink, so a long title can't force the header wider
    // than the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = new QLabel(m_config.subtitle, texts);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(AppFonts::font(12, 600));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_title);
    col->addWidget(m_subtitle);
    col->addStretch();
    row->addWidget(texts, 1);
    // Has no parent here because the scroll area takes ownership in setWidget() below.
    m_actions = new QWidget;
    auto* actionsRow = new QHBoxLayout(m_actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(8);
    // Adding an action to this row makes it a child of m_actions, which then owns it.
    for (QWidget* a : m_config.actions) actionsRow->addWidget(a);
    m_actions->setAttribute(Qt::WA_TranslucentBackground);
    m_actionsStrip = new QScrollArea(m_header);
    m_actionsStrip->setFrameShape(QFrame::NoFrame);
    m_actionsStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_actionsStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the row at its natural size, which relayout() sets with adjustSize(), and
    // scrolls when it is wider than the strip.
    m_actionsStrip->setWidgetResizable(false);
    m_actionsStrip->setStyleSheet(QStringLiteral("background: transparent;"));
    m_actionsStrip->setWidget(m_actions);
    m_actionsStrip->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CustomScrollBehavior::apply(m_actionsStrip);
    row->addWidget(m_actionsStrip, 0);

    // m_topScroll stays null without a top panel; relayout() and topPanelGeometry() test for that.
    if (m_config.topPanel) {
        m_topScroll = new QScrollArea(this);
        m_topScroll->setFrameShape(QFrame::NoFrame);
        m_topScroll->setWidgetResizable(true);
        m_topScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_topScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_topScroll->viewport()->setAutoFillBackground(false);
        m_topScroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        m_topScroll->setWidget(m_config.topPanel);
    }
    if (m_config.body) m_config.body->setParent(this);
    relayout();
}

// The limit itself is not compact: 1159 is, 1160 is not.
bool DesktopPageScaffold::isCompact() const { return ToldSize::of(this).width() < kCompactBelow; }
bool DesktopPageScaffold::hasNarrowActions() const { return ToldSize::of(this).width() < kNarrowActionsBelow; }
// A subtitle of spaces alone counts as none.
bool DesktopPageScaffold::subtitleShown() const { return !isCompact() && !m_config.subtitle.trimmed().isEmpty(); }
int DesktopPageScaffold::topPanelMaxHeight() const { return ToldSize::of(this).height() < 760 ? 150 : 190; }

QRect DesktopPageScaffold::headerGeometry() const { return m_header->geometry(); }
QRect DesktopPageScaffold::topPanelGeometry() const { return m_topScroll ? m_topScroll->geometry() : QRect(); }
QRect DesktopPageScaffold::bodyGeometry() const { return m_config.body ? m_config.body->geometry() : QRect(); }

void DesktopPageScaffold::resizeEvent(QResizeEvent*) { relayout(); }

// Places the three parts by hand, from the top down. The fonts and the icon box are set first
// because the width left for the actions is computed from them.
void DesktopPageScaffold::relayout() {
    const bool compact = isCompact();
    const int pad = DesktopAdaptiveLayout::pagePadding(this);
    const int gap = DesktopAdaptiveLayout::panelGap(this);
    const int box = compact ? 40 : 48;
    m_iconBox->setFixedSize(box, box);
    m_title->setFont(AppFonts::font(compact ? 20 : 25, 900));
    m_subtitle->setVisible(subtitleShown());
    // The actions take the room the title leaves (narrow: 160 px for it,
    // otherwise its whole text) and scroll when they do not fit in it.
    m_actions->adjustSize();
    const int inner = width() - 2 * pad;
    // Measured with the font set above, so it follows the compact switch; the 2 px are slack
    // against clipping.
    const int titleWidth = QFontMetrics(m_title->font()).horizontalAdvance(m_title->text()) + 2;
    const int reserve = hasNarrowActions() ? 160 : titleWidth;
    const QMargins m = m_header->layout()->contentsMargins();
    // Takes from the row its margins, the icon box, the gap of 12 after it, the title's share and
    // 24 before the actions. With inner 1200, margins of 12, a box of 48 and a title of 302, 790
    // remain. It stops at 0 when the title alone fills the row.
    const int left = std::max(0, inner - m.left() - m.right() - box - 12 - reserve - 24);
    m_actionsStrip->setFixedWidth(std::min(m_actions->width(), left));
    m_actionsStrip->setFixedHeight(std::max(m_actions->height(), 1));
    // Moves to the right end, so the last actions are the ones in view when they don't fit. A
    // resize undoes a sideways scroll made by the user.
    m_actionsStrip->horizontalScrollBar()->setValue(m_actionsStrip->horizontalScrollBar()->maximum());
    int y = 16;
    m_header->setGeometry(pad, y, inner, headerHeight());
    y += headerHeight() + 10;
    const int bottom = height() - pad;
    if (m_topScroll) {
        const int want = m_config.topPanel->sizeHint().height();
        // The panel gets its preferred height up to the cap: one asking for 240 gets 190, or 150
        // on a low window.
        const int h = std::min(want, topPanelMaxHeight());
        m_topScroll->setGeometry(pad, y, inner, h);
        y += h + gap;
    }
    // The body takes the rest down to the bottom padding. Without a top panel it starts at 104, or
    // at 88 when compact; in a very low window its height ends at 0.
    if (m_config.body) m_config.body->setGeometry(pad, y, inner, std::max(0, bottom - y));
}

void DesktopPageScaffold::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Runs from the top left to the bottom right corner in opaque colours, covering the whole
    // widget.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor::fromRgba(0xFF0B1020));
    g.setColorAt(0.55, QColor::fromRgba(0xFF070A13));
    g.setColorAt(1, QColor::fromRgba(0xFF05070D));
    p.fillRect(rect(), g);
}
