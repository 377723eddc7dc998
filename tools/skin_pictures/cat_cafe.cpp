// Draws the cat-café look's background: a pastel café with striped walls,
// an arched window onto a pale sky, shelves of cups and jars, hanging lamps,
// plants and a counter with cakes where a cat sleeps, and writes it as a
// JPEG. Our own picture, so it is ours to ship.
//   g++ -std=c++20 -fPIC cat_cafe.cpp $(pkg-config --cflags --libs Qt6Gui) -o cat_cafe
//   QT_QPA_PLATFORM=offscreen ./cat_cafe fondo.jpg
#include "picture_tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {
// Places are mostly fractions of these two, but many lengths are plain pixels, so another size
// would move things apart without enlarging them.
const int W = 1440, H = 1440;
const QColor kPink(0xFF, 0xC8, 0xDD), kPinkDeep(0xF4, 0x8F, 0xB8), kMint(0xBF, 0xEB, 0xDC), kCream(0xFF, 0xF4, 0xE6),
    kLilac(0xD9, 0xC8, 0xFF), kWood(0xE0, 0xB0, 0x8A), kWoodDark(0xB9, 0x85, 0x62), kPlum(0x7A, 0x4A, 0x6E);

// base is the middle of the cup's bottom edge, so a caller passes the shelf's top directly. s
// scales the shape but not the outline, which stays 2 wide. The unfilled handle starts 4 units
// inside the body's right edge, which joins the two.
void cup(QPainter& p, QPointF base, double s, QColor body) {
    p.setPen(QPen(kPlum.lighter(150), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(base.x() - 18 * s, base.y() - 30 * s, 36 * s, 30 * s), 6 * s, 6 * s);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(base.x() + 14 * s, base.y() - 24 * s, 14 * s, 14 * s));
}

// Stands on base as the cup does. The order matters: translucent glass, then the contents, which
// stop 4 units above the bottom, then the lid, which overlaps the top of the glass by 2 units.
void jar(QPainter& p, QPointF base, double s, QColor fill) {
    p.setPen(QPen(kPlum.lighter(160), 2));
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(base.x() - 20 * s, base.y() - 56 * s, 40 * s, 56 * s), 10 * s, 10 * s);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(base.x() - 16 * s, base.y() - 34 * s, 32 * s, 30 * s), 7 * s, 7 * s);
    p.setBrush(kPinkDeep);
    p.drawRoundedRect(QRectF(base.x() - 22 * s, base.y() - 64 * s, 44 * s, 10 * s), 4 * s, 4 * s);
}

void plant(QPainter& p, QPointF base, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8f, 0xd1, 0xa8));
    // Seven leaves fan out from -75 to 75 degrees in steps of 25; the fourth, i = 3, stands
    // upright.
    for (int i = 0; i < 7; ++i) {
        // Without the save and restore, each leaf's shift and turn would add to those of the leaf
        // before.
        p.save();
        p.translate(base + QPointF(0, -40 * s));
        p.rotate(-75 + i * 25);
        // The ellipse ends at the origin, so the leaf turns about its foot and not its middle.
        p.drawEllipse(QRectF(-10 * s, -70 * s, 20 * s, 70 * s));
        p.restore();
    }
    // Painted after the leaves to hide their feet, which meet 6 units below the pot's rim.
    p.setBrush(QColor(0xf7, 0xa9, 0x8b));
    QPainterPath pot;
    pot.moveTo(base + QPointF(-34 * s, -46 * s));
    pot.lineTo(base + QPointF(34 * s, -46 * s));
    pot.lineTo(base + QPointF(24 * s, 0));
    pot.lineTo(base + QPointF(-24 * s, 0));
    pot.closeSubpath();
    p.drawPath(pot);
}

// Hangs from the top edge at x; len is the cord's length, and all other sizes are fixed pixels.
// The glow goes down before the shade and bulb, so it does not wash over them.
void lamp(QPainter& p, double x, double len, QColor shade) {
    p.setPen(QPen(kPlum.lighter(140), 2));
    p.drawLine(QPointF(x, 0), QPointF(x, len));
    QRadialGradient glow(QPointF(x, len + 40), 160);
    glow.setColorAt(0, QColor(255, 240, 200, 120));
    // Fully transparent at radius 160, the same as the circle drawn with it, so the glow has no
    // visible rim.
    glow.setColorAt(1, QColor(255, 240, 200, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(x, len + 40), 160, 160);
    QPainterPath dome;
    dome.moveTo(x - 52, len + 44);
    dome.cubicTo(x - 50, len - 6, x + 50, len - 6, x + 52, len + 44);
    dome.closeSubpath();
    p.setBrush(shade);
    p.drawPath(dome);
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(QPointF(x, len + 46), 14, 9);
}

// c lies 12 units above the body's lowest point, not at its centre. With s = 1.4 and c 10 above
// the counter, the body reaches about 7 pixels below the counter's top edge, so the cat rests on
// it.
void sleepingCat(QPainter& p, QPointF c, double s) {
    const QColor fur(0xFF, 0xFF, 0xFF), line = kPlum.lighter(130);
    p.setPen(QPen(line, 3));
    p.setBrush(fur);
    p.drawEllipse(QRectF(c.x() - 90 * s, c.y() - 50 * s, 180 * s, 62 * s));  // body
    QPainterPath tail;
    tail.moveTo(c + QPointF(86 * s, -4 * s));
    tail.cubicTo(c + QPointF(130 * s, -10 * s), c + QPointF(120 * s, 26 * s), c + QPointF(70 * s, 14 * s));
    p.setBrush(Qt::NoBrush);
    // The tail is stroked twice along one path: 12 units in the line colour, then 7 in white,
    // which leaves a 2.5 unit outline on each side.
    p.setPen(QPen(line, 12 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tail);
    p.setPen(QPen(fur, 7 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tail);
    p.setPen(QPen(line, 3));
    p.setBrush(fur);
    const QPointF head = c + QPointF(-70 * s, -34 * s);
    // Ears come before the head, so its ellipse covers their inner corners; side mirrors the
    // offsets.
    for (int side : {-1, 1})
        p.drawPath(picture_tools::triangle(head + QPointF(side * 16 * s, -26 * s), head + QPointF(side * 36 * s, -50 * s),
                                           head + QPointF(side * 42 * s, -14 * s)));
    p.drawEllipse(head, 46 * s, 38 * s);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise. From 200 over 140 degrees
    // runs through 270, the bottom of the ellipse, so the eyes are closed, downward curves.
    for (int side : {-1, 1}) p.drawArc(QRectF(head.x() + side * 18 * s - 9 * s, head.y() - 6 * s, 18 * s, 12 * s), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xB7, 0xD8, 160));
    for (int side : {-1, 1}) p.drawEllipse(head + QPointF(side * 28 * s, 12 * s), 8 * s, 5 * s);
}

// Built upwards from base: plate, body, then icing 2 units wider on each side and overlapping the
// body's top, and a red ball above it.
void cake(QPainter& p, QPointF base, double s) {
    p.setPen(QPen(kPlum.lighter(150), 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(base.x() - 60 * s, base.y() - 8 * s, 120 * s, 8 * s), 3, 3);
    p.setBrush(kCream);
    p.drawRoundedRect(QRectF(base.x() - 44 * s, base.y() - 58 * s, 88 * s, 50 * s), 8 * s, 8 * s);
    p.setBrush(kPink);
    p.drawRoundedRect(QRectF(base.x() - 46 * s, base.y() - 64 * s, 92 * s, 18 * s), 8 * s, 8 * s);
    p.setBrush(QColor(0xE8, 0x4A, 0x6A));
    p.drawEllipse(QPointF(base.x(), base.y() - 74 * s), 9 * s, 9 * s);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // A new QImage holds undefined pixels. The wall and wainscot fills below cover its whole area,
    // so no separate clearing is needed.
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Walls: pink stripes above, mint wainscot below a cream rail.
    const double rail = H * 0.62;
    p.fillRect(QRectF(0, 0, W, rail), kPink.lighter(108));
    // 1440 / 72 gives exactly 20 stripes, so the pattern ends on a full period at the right edge.
    for (int x = 0; x < W; x += 72) p.fillRect(QRectF(x, 0, 30, rail), QColor(255, 255, 255, 70));
    p.fillRect(QRectF(0, rail, W, H - rail), kMint);
    for (int x = 20; x < W; x += 120) {
        p.setPen(QPen(QColor(255, 255, 255, 140), 3));
        p.setBrush(Qt::NoBrush);
        // The panels end 80 above the picture's bottom, behind the counter painted later, so only
        // their upper parts show.
        p.drawRoundedRect(QRectF(x, rail + 40, 90, H - rail - 120), 10, 10);
    }
    // Also covers the seam between the two fills, which falls at a fractional y of 892.8.
    p.fillRect(QRectF(0, rail - 10, W, 22), kCream);
    // The arched window with a pale sky and clouds.
    const QRectF win(W * 0.32, H * 0.12, W * 0.36, H * 0.4);
    QPainterPath arch;
    arch.moveTo(win.bottomLeft());
    arch.lineTo(win.left(), win.top() + win.width() / 2);
    // The box is a square as wide as the window, so the arc is a half circle. It starts at 180
    // degrees, where the left side ends, and the negative sweep takes it clockwise over the top.
    arch.arcTo(QRectF(win.left(), win.top(), win.width(), win.width()), 180, -180);
    arch.lineTo(win.bottomRight());
    arch.closeSubpath();
    QLinearGradient sky(0, win.top(), 0, win.bottom());
    sky.setColorAt(0, QColor(0xB8, 0xE2, 0xFF));
    sky.setColorAt(1, QColor(0xFF, 0xE8, 0xF2));
    p.setPen(QPen(Qt::white, 18));
    p.setBrush(sky);
    p.drawPath(arch);
    p.save();
    // Keeps the clouds inside the arch; the restore after them lifts the clip again.
    p.setClipPath(arch);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    for (const QPointF c : {QPointF(W * 0.40, H * 0.26), QPointF(W * 0.58, H * 0.36), QPointF(W * 0.46, H * 0.44)}) {
        // Five overlapping puffs, smaller and lower towards the ends: the middle one has radii 34
        // and 24, the outer ones 24 and 18, set 52 aside and 12 down.
        for (int k = -2; k <= 2; ++k) p.drawEllipse(c + QPointF(k * 26, std::abs(k) * 6), 34 - std::abs(k) * 5, 24 - std::abs(k) * 3);
    }
    p.restore();
    p.setPen(QPen(Qt::white, 10));
    p.drawLine(QPointF(win.center().x(), win.top() + 8), QPointF(win.center().x(), win.bottom()));
    p.drawLine(QPointF(win.left(), win.top() + win.height() * 0.55), QPointF(win.right(), win.top() + win.height() * 0.55));
    // Curtains with bows.
    for (int side : {-1, 1}) {
        // x lies 30 outside the window, and adding side * n moves outwards on either side, so one
        // path draws both curtains.
        const double x = side < 0 ? win.left() - 30 : win.right() + 30;
        QPainterPath c;
        c.moveTo(x - side * 10, win.top() - 30);
        c.cubicTo(x + side * 80, win.top() + 120, x - side * 40, win.top() + 260, x + side * 50, win.bottom() + 20);
        c.lineTo(x + side * 110, win.bottom() + 20);
        c.lineTo(x + side * 110, win.top() - 30);
        c.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kLilac);
        p.drawPath(c);
        p.setBrush(kPinkDeep);
        p.drawEllipse(QPointF(x + side * 40, win.top() + win.height() * 0.55), 16, 11);
    }
    // Shelves on both sides with cups and jars.
    for (double top : {H * 0.2, H * 0.4}) {
        for (double left : {W * 0.04, W * 0.76}) {
            p.fillRect(QRectF(left, top, W * 0.2, 14), kWood);
            p.fillRect(QRectF(left, top + 14, W * 0.2, 6), kWoodDark);
            const QColor tones[3] = {kPinkDeep.lighter(120), kLilac, kMint.darker(110)};
            for (int i = 0; i < 4; ++i) {
                // Spreads four pieces over the shelf: (288 - 60) / 3 = 76 apart, at 36, 112, 188
                // and 264 from its left end.
                const QPointF base(left + 36 + i * (W * 0.2 - 60) / 3, top);
                if ((i + int(top)) % 2) cup(p, base, 1.1, tones[i % 3]);
                else jar(p, base, 1.0, tones[(i + 1) % 3]);
            }
        }
    }
    // Hanging lamps.
    lamp(p, W * 0.16, 70, kPinkDeep.lighter(115));
    lamp(p, W * 0.84, 90, kLilac.darker(105));
    lamp(p, W * 0.5, 30, kMint.darker(108));
    // The counter along the bottom with cakes and the sleeping cat.
    const double counter = H * 0.8;
    p.setPen(Qt::NoPen);
    // Hides the lower wainscot, so it must come after the walls and before whatever stands on it.
    p.fillRect(QRectF(0, counter, W, H - counter), kWood);
    p.fillRect(QRectF(0, counter, W, 22), kCream);
    for (int x = 0; x < W; x += 160) p.fillRect(QRectF(x, counter + 40, 6, H - counter - 40), kWoodDark);
    cake(p, QPointF(W * 0.2, counter), 1.3);
    cake(p, QPointF(W * 0.8, counter), 1.1);
    sleepingCat(p, QPointF(W * 0.52, counter - 10), 1.4);
    plant(p, QPointF(W * 0.06, counter), 1.2);
    plant(p, QPointF(W * 0.95, counter), 1.0);
    // Soft light over it all, as through the window.
    QRadialGradient light(QPointF(W / 2.0, H * 0.3), W * 0.7);
    // Fades out 1008 pixels from a centre at (720, 432); the bottom corners, about 1239 away, get
    // no light.
    light.setColorAt(0, QColor(255, 255, 255, 70));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), light);
    // The painter must let go of the image before img is replaced below.
    p.end();
    // A light blur: the café is a backdrop behind the cards, not a detail.
    img = picture_tools::blurred(img, 2);
    // JPEG has no alpha channel, hence RGB32. A failed save makes the exit code 1.
    return img.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "fondo.jpg"), "JPG", 82) ? 0 : 1;
}
