#include "screens/desktop/desktop_home_experience.h"
#include "screens/desktop/desktop_adaptive_layout.h"
#include "screens/screen_placeholder.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
struct SectionEntry {
    const char* label;
    const char* icon;
};
const SectionEntry kSections[] = {{"Inicio", "home"},         {"Explorar", "compass"},  {"Buscar", "magnify"},
                                  {"Mi música", "heart"},     {"Mis listas", "playlist-play"},
                                  {"Mi perfil", "account"},   {"Ajustes", "cog"}};
constexpr int kSidebarWidth = 232;
constexpr int kPlayerPanelWidth = 300;

QString buttonStyle(const QColor& accent, bool selected) {
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                          " text-align: left; padding: 0 14px; }"
                          "QPushButton:hover { background: rgba(255,255,255,18); }")
        .arg(selected ? accent.name() : QStringLiteral("rgba(255,255,255,170)"),
             selected ? QStringLiteral("rgba(%1,%2,%3,38)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
                      : QStringLiteral("transparent"));
}
}  // namespace

DesktopHomeExperience::DesktopHomeExperience(Config config, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_search = new QPushButton(QStringLiteral("Buscar música"), this);
    m_search->setObjectName(QStringLiteral("desktopSearchBox"));
    m_search->setFont(AppFonts::font(13, 500));
    m_search->setCursor(Qt::PointingHandCursor);
    m_search->setIcon(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 140), 18));
    m_search->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,140); background: rgba(255,255,255,14);"
                                           " border: 1px solid rgba(255,255,255,20); border-radius: 14px;"
                                           " text-align: left; padding: 0 12px; }"));
    connect(m_search, &QPushButton::clicked, this, [this] {
        if (m_config.onOpenSection) m_config.onOpenSection(2);
    });
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kSections[i].label), this);
        b->setFont(AppFonts::font(14, 700));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (m_config.onOpenSection) m_config.onOpenSection(i);
        });
        m_buttons.append(b);
    }
    m_center = new QWidget(this);
    m_title = new QLabel(m_center);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(AppFonts::font(26, 900));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_subtitle = new QLabel(m_center);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(AppFonts::font(13, 600));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
    m_start = new ScreenPlaceholder(QStringLiteral("home"), QStringLiteral("Inicio"),
                                    QStringLiteral("Tus favoritos, recientes y radios personalizadas."), m_center);
    setConfig(std::move(config));
}

void DesktopHomeExperience::setConfig(Config config) {
    QWidget* oldBody = m_body;
    m_config = std::move(config);
    if (m_config.embeddedBody != oldBody) {
        delete oldBody;
        m_body = m_config.embeddedBody;
        if (m_body) {
            m_body->setParent(m_center);
            m_body->show();
        }
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool selected = i == m_config.sectionIndex;
        m_buttons[i]->setStyleSheet(buttonStyle(m_config.accentColor, selected));
        m_buttons[i]->setIcon(AppIcons::icon(QString::fromUtf8(kSections[i].icon),
                                             selected ? m_config.accentColor : QColor(255, 255, 255, 170), 20));
    }
    m_title->setText(shownTitle());
    m_subtitle->setText(shownSubtitle());
    m_start->setVisible(m_config.sectionIndex == 0 && !m_body);
    relayout();
    update();
}

QString DesktopHomeExperience::shownTitle() const { return m_config.title.value_or(QString()); }
QString DesktopHomeExperience::shownSubtitle() const { return m_config.subtitle.value_or(QString()); }

void DesktopHomeExperience::resizeEvent(QResizeEvent*) { relayout(); }

void DesktopHomeExperience::relayout() {
    const int gap = DesktopAdaptiveLayout::panelGap(this);
    const bool playerPanel = width() >= 1200;
    int y = 20;
    m_search->setGeometry(gap + 12, y, kSidebarWidth - 24, 40);
    y += 56;
    for (auto* b : m_buttons) {
        b->setGeometry(gap + 8, y, kSidebarWidth - 16, 42);
        y += 46;
    }
    const int left = gap + kSidebarWidth + gap;
    const int right = width() - gap - (playerPanel ? kPlayerPanelWidth + gap : 0);
    m_center->setGeometry(left, gap, std::max(0, right - left), std::max(0, height() - 2 * gap));
    const bool titled = m_title->text().size() > 0;
    m_title->setGeometry(22, 18, m_center->width() - 44, 34);
    m_subtitle->setGeometry(22, 54, m_center->width() - 44, 18);
    m_title->setVisible(titled);
    m_subtitle->setVisible(titled && !m_subtitle->text().isEmpty());
    const int top = titled ? 86 : 0;
    const QRect bodyRect(0, top, m_center->width(), std::max(0, m_center->height() - top));
    if (m_body) m_body->setGeometry(bodyRect);
    m_start->setGeometry(bodyRect);
}

void DesktopHomeExperience::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    QColor tint = m_config.accentColor.isValid() ? m_config.accentColor : QColor(33, 150, 243);
    g.setColorAt(0, QColor(int(tint.red() * 0.10 + 8), int(tint.green() * 0.10 + 10), int(tint.blue() * 0.10 + 18)));
    g.setColorAt(0.5, QColor::fromRgba(0xFF070A12));
    g.setColorAt(1, QColor::fromRgba(0xFF05070D));
    p.fillRect(rect(), g);
    const int gap = DesktopAdaptiveLayout::panelGap(this);
    auto panel = [&](const QRect& r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        p.fillPath(path, QColor(255, 255, 255, 14));
        p.setPen(QPen(QColor(255, 255, 255, 20), 1));
        p.drawPath(path);
    };
    panel(QRect(gap, gap, kSidebarWidth, height() - 2 * gap));
    panel(m_center->geometry());
    if (width() >= 1200) {
        const QRect player(width() - gap - kPlayerPanelWidth, gap, kPlayerPanelWidth, height() - 2 * gap);
        panel(player);
        p.setPen(QColor(255, 255, 255, 150));
        p.setFont(AppFonts::font(13, 700));
        p.drawText(player.adjusted(20, 20, -20, 0), Qt::AlignTop | Qt::AlignLeft, QStringLiteral("Reproduciendo"));
    }
}
