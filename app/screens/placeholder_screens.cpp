/*
 * Builds a dark page with the user's id in the middle and a button that signs out. The constructor
 * does the whole job, with two helpers in the unnamed namespace that make the styled labels and
 * the button.
 */
#include "screens/placeholder_screens.h"
#include "screens/tessu_music_app.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* plain(const QString& text, int size, int weight, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Plain text keeps a user id that holds something like "<b>" from being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(AppFonts::font(size, weight));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(AppFonts::font(14, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #FF572F; border: none;"
                                    " border-radius: 14px; padding: 10px 22px; }"
                                    "QPushButton:hover { background: #FF6A3D; }"));
    return b;
}
}  // namespace

SignedInPlaceholder::SignedInPlaceholder(const QString& userId, QWidget* parent) : QWidget(parent), m_userId(userId) {
    // A bare QWidget paints no background of its own; this flag makes Qt fill it with the
    // palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFF0B0D12));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->addStretch();
    col->addWidget(plain(QStringLiteral("Sesión iniciada"), 24, 800, this));
    col->addWidget(plain(QStringLiteral("Usuario ") + userId, 14, 400, this));
    col->addSpacing(16);
    auto* out = button(QStringLiteral("Cerrar sesión"), this);
    connect(out, &QPushButton::clicked, this, [this] { signOut(this); });
    col->addWidget(out, 0, Qt::AlignHCenter);
    col->addStretch();
}
