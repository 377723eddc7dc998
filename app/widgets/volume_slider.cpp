/*
 * Maps a pointer position to a value through the style's own groove and handle rectangles, and
 * applies it on a left press beside the handle of a horizontal slider. QSlider then gets the press
 * in every case, so vertical sliders and other buttons keep its usual behaviour.
 */
#include "widgets/volume_slider.h"

#include <QMouseEvent>
#include <algorithm>
#include <QStyle>
#include <QStyleOptionSlider>

VolumeSlider::VolumeSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    setAccessibleName(QStringLiteral("Volumen"));
}

int VolumeSlider::valueAtX(int x) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = std::max(1, groove.width() - handle.width());
    // Measured to the handle's centre: with a groove of 100 at x 0 and a handle of 20, the span is
    // 80 and a press at 50 gives 40, the middle of the range.
    const int at = x - groove.x() - handle.width() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(at, 0, span), span, opt.upsideDown);
}

void VolumeSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && orientation() == Qt::Horizontal) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // On the track: the handle comes under the pointer first, so the
        // press below takes hold of it and a drag goes on from there.
        if (!handle.contains(e->position().toPoint())) {
            // While marked as down, the slider also emits sliderMoved for the jump, framed by
            // sliderPressed and sliderReleased, so code listening for drags hears of it.
            setSliderDown(true);
            setValue(valueAtX(int(e->position().x())));
            setSliderDown(false);
        }
    }
    QSlider::mousePressEvent(e);
}
