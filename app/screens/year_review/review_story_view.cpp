/*
 * Shows one page of the review at a time and, after a page change, slides the old page out while
 * the new one comes in. Motion is derived from stored start times: showPage stamps them, tick asks
 * for a repaint of what moves, and paintEvent draws that moment and notes what it painted for the
 * next tick. Const paint methods fill caches of layouts, gradients and page layers, keyed by page
 * index. They notice a new widget size themselves, but changes to stories, insets or loaded images
 * must clear the caches they affect.
 */
#include "screens/year_review/review_story_view.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "screens/year_review/review_motion.h"
#include "services/app_api_config.h"
#include "services/artwork_cache.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace review_motion;

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Replaces the colour's own alpha rather than scaling it.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}
// The size is rounded to whole pixels, halves upwards, so 13.5 gives 14 and 12.5 gives 13. The
// floor of 1 is there because QFont takes no pixel size of zero or less.
QFont reviewFont(double pixelSize, int weight, double letterSpacing = 0) {
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Draws `text` wrapped into `width`, centred, at most `maxLines` lines (the
// last one cut with an ellipsis); answers the height used.
double drawWrapped(QPainter& p, const QString& text, const QFont& f, QRectF box, int maxLines, bool draw = true) {
    // With `draw` false the painter is left untouched and only the height is worked out, which is
    // how measure() sizes the text block. The height of `box` is ignored, so callers pass a huge
    // one.
    QTextLayout layout(text, f);
    QTextOption option(Qt::AlignHCenter);
    // Breaks inside a word when the word alone is wider than the line, so a long title cannot run
    // out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    QList<QTextLine> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines.push_back(line);
        // Lays out one line more than allowed, just to learn that text is left over: with
        // `maxLines` 3, a fourth line in the list means the third must be cut, while exactly three
        // means the text fits.
        if (int(lines.size()) > maxLines) break;
    }
    layout.endLayout();
    const int shown = std::min<int>(int(lines.size()), maxLines);
    double height = 0;
    for (int i = 0; i < shown; ++i) height += lines[i].height();
    if (!draw) return height;
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (int i = 0; i < shown; ++i) {
        const QTextLine& line = lines[i];
        // Trimmed because a wrapped line keeps the space it broke at, which would push the centred
        // text off the middle.
        QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        // The ellipsis is appended first, so the cut shows even when the line itself is short; if
        // line and ellipsis together are too wide, elidedText shortens them to fit.
        if (i == shown - 1 && int(lines.size()) > maxLines) part = fm.elidedText(part + QStringLiteral(" …"), Qt::ElideRight, box.width());
        p.drawText(QRectF(box.left(), box.top() + line.y(), box.width(), line.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   part);
    }
    return height;
}
}  // namespace

ReviewStoryView::ReviewStoryView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintFrame has to cover the region
    // itself, with a page's gradient or with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(kFrameMs);
    // A coarse timer may be off by some percent of its interval, which would show as uneven
    // motion.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReviewStoryView::tick);
    m_finalButton = new QPushButton(AppIcons::icon(QStringLiteral("share-variant"), QColor(0x11, 0x11, 0x11), 20),
                                    QStringLiteral("Compartir mi año"), this);
    m_finalButton->setObjectName(QStringLiteral("reviewFinalShare"));
    m_finalButton->setAccessibleName(QStringLiteral("Compartir mi año"));
    m_finalButton->setCursor(Qt::PointingHandCursor);
    m_finalButton->setFixedHeight(46);
    m_finalButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:white;color:#111;border:2px solid transparent;border-radius:23px;padding:0 22px;font-weight:800;font-size:15px;}"
        "QPushButton:focus{border:2px solid #ffbe0b;}"));
    m_finalButton->hide();
    connect(m_finalButton, &QPushButton::clicked, this, &ReviewStoryView::finalButtonClicked);
    const qint64 now = Clock::nowMs();
    m_entryStart = m_ambientStart = m_sceneStart = now;
    // Starts the slide one full duration in the past, so slideValue() is already 1 and the first
    // page appears in place.
    m_slideStart = now - kPageMs;
}

// Keeps the current index where it still exists and leaves the animation clocks alone. The layout,
// layer and gradient caches go by page index, so they must be dropped here, or a new page would be
// drawn with what was stored for the old page at its position. Loaded images go by URL and stay.
void ReviewStoryView::setStories(QList<ReviewStory> stories) {
    m_stories = std::move(stories);
    m_layouts.clear();
    m_pageLayers.clear();
    m_backdrop = Backdrop();
    m_previousBackdrop = Backdrop();
    // With index 7 and five new pages this gives 4; with no pages it gives 0. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow.
    m_index = std::clamp(m_index, 0, std::max(0, int(m_stories.size()) - 1));
    // The old index refers to the list just replaced, so a slide under way ends here.
    m_previous = -1;
    placeFinalButton();
    update();
}

// An index out of range or equal to the current one is ignored, so asking again for the page on
// show does not replay its fly-in. During a slide, the page that was coming in becomes the one
// going out and the slide starts over.
void ReviewStoryView::showPage(int index) {
    if (index < 0 || index >= int(m_stories.size()) || index == m_index) return;
    const qint64 now = Clock::nowMs();
    // Must be read before m_ambientStart is reset below: the page going out stays frozen at this
    // point of its drift.
    m_previousAmbient = ambientValue();
    // The page it leaves slides out over the gradient it showed last.
    m_previousBackdrop = std::move(m_backdrop);
    m_backdrop = Backdrop();
    m_previous = m_index;
    m_index = index;
    m_slideStart = now;
    m_entryStart = now;
    m_ambientStart = now;
    placeFinalButton();
    startTimer();
    update();
}

// Restarts the clock of the sparks alone; the page's fly-in, drift and slide carry on.
void ReviewStoryView::restartScene() {
    m_sceneStart = Clock::nowMs();
    startTimer();
}

// While reduced, the time functions answer their resting values (entry 1, drift 0, slide 1), so a
// page is drawn finished and still. The start times are kept, so switching effects back on
// continues from where the clock has got to, not from where the motion stopped.
void ReviewStoryView::setReducedEffects(bool reduced) {
    m_reduced = reduced;
    if (reduced) m_timer.stop();
    else startTimer();
    // With the timer stopped, tick no longer moves the button, so it is put at its resting place
    // here.
    placeFinalButton();
    update();
}

void ReviewStoryView::setInsets(int top, int bottom) {
    if (top == m_topInset && bottom == m_bottomInset) return;
    m_topInset = top;
    m_bottomInset = bottom;
    // Layouts are checked against the widget size but not against the insets, and layers hold
    // positions taken from those layouts, so both must be cleared by hand.
    m_layouts.clear();
    m_pageLayers.clear();
    placeFinalButton();
    update();
}

// The forms without a time read the clock at each call. paintFrame instead hands one `now` to the
// forms ending in At, so that entry, drift and slide belong to the same moment.
double ReviewStoryView::entryValue() const { return entryAt(Clock::nowMs()); }
double ReviewStoryView::ambientValue() const { return ambientAt(Clock::nowMs()); }
double ReviewStoryView::sceneValue() const {
    if (m_reduced) return 1;
    return clamp01(double(Clock::nowMs() - m_sceneStart) / kSceneMs);
}
double ReviewStoryView::slideValue() const { return slideAt(Clock::nowMs()); }

double ReviewStoryView::entryAt(qint64 now) const {
    if (m_reduced) return 1;
    return clamp01(double(now - m_entryStart) / kEntryMs);
}
// Runs from 0 up to 1 and starts again: one and a quarter periods after the start it gives 0.25.
// The max guards against a clock set back, since % keeps the sign of a negative number.
double ReviewStoryView::ambientAt(qint64 now) const {
    if (m_reduced) return 0;
    const qint64 d = std::max<qint64>(0, now - m_ambientStart);
    return double(d % kAmbientMs) / kAmbientMs;
}
double ReviewStoryView::slideAt(qint64 now) const {
    if (m_reduced) return 1;
    return clamp01(double(now - m_slideStart) / kPageMs);
}
// m_previous keeps its value after a slide, so it is the elapsed time that ends one. The eased
// value is tested because paintFrame places the pages by it.
bool ReviewStoryView::slidingAt(qint64 now) const {
    return m_previous >= 0 && m_previous < int(m_stories.size()) && easeOutCubic(slideAt(now)) < 1;
}

// May be called at any time: it does nothing while effects are reduced or the widget is hidden. A
// running timer is left alone, because starting it again would restart its interval and delay the
// next frame.
void ReviewStoryView::startTimer() {
    if (m_reduced || !isVisible()) return;
    if (!m_timer.isActive()) m_timer.start();
}

// Prepares one frame: moves the button, fixes the frame's time and requests either the whole
// widget or the moving part. The drawing itself follows in paintEvent.
void ReviewStoryView::tick() {
    if (m_reduced) {
        m_timer.stop();
        return;
    }
    placeFinalButton();
    const qint64 now = Clock::nowMs();
    // Kept for a partial paint, which must draw this same moment. Painted at a later time, shapes
    // could lie outside the rectangle requested for them and be clipped.
    m_frameAt = now;
    // The whole widget when the gradient is due, during a slide and the
    // frame after it, and after a whole repaint that may not have reached
    // the screen (a grab); else the rectangle of what moves, where it was
    // and where it is now.
    const bool whole = m_stories.isEmpty() || m_nextWhole || m_paintedSliding || slidingAt(now) ||
                       backdropStale(ambientAt(now));
    if (whole) {
        m_wholeRequested = true;
        update();
    } else {
        // Last frame's bounds are joined in so that the old positions are painted over. Testing
        // m_paintedEntry as well keeps the content in for one frame after the fly-in ends: if 0.98
        // was painted last and entry is now 1, the resting position still has to be drawn.
        const QRectF moving = movingBounds(now, entryAt(now) < 1 || m_paintedEntry < 1) | m_paintedMoving;
        update(moving.toAlignedRect() & rect());
    }
    // The active page drifts for as long as it is shown.
    if (isVisible()) startTimer();
    else m_timer.stop();
}

// The layout, layer and gradient caches compare sizes when they are next used, so only the button,
// a real child widget, needs moving here.
void ReviewStoryView::resizeEvent(QResizeEvent*) { placeFinalButton(); }

// Caches by the story's place in m_stories; a story from elsewhere is measured anew each time. One
// size holds for the whole cache, so the first request at another size drops the layouts of all
// pages.
ReviewStoryView::Layout ReviewStoryView::layoutFor(const ReviewStory& s, QSizeF size) const {
    const int index = indexOf(s);
    if (index < 0) return measure(s, size);
    if (m_layoutSize != size.toSize()) {
        m_layouts.clear();
        m_layoutSize = size.toSize();
    }
    auto it = m_layouts.constFind(int(index));
    if (it != m_layouts.constEnd()) return *it;
    const Layout l = measure(s, size);
    m_layouts.insert(int(index), l);
    return l;
}

// Stacks visual, gap and text block and centres the stack between the insets, in a column of at
// most 720 px. For a widget 1000 px wide the column starts at 140, and the text, limited to 640
// px, starts at 180.
ReviewStoryView::Layout ReviewStoryView::measure(const ReviewStory& s, QSizeF size) const {
    const QRectF area(std::max(0.0, (size.width() - 720) / 2), m_topInset, std::min(720.0, size.width()),
                      std::max(0.0, size.height() - m_topInset - m_bottomInset));
    QSizeF visual;
    const double d = visualDiameter(size);
    // A ranking with rows gets a panel sized for them, a ranking without rows a low panel for the
    // notice, and the other pages a square for the circle or cover.
    if (s.ranking && !s.ranking->isEmpty())
        visual = rankingPanelSize(size, int(s.ranking->size()));
    else if (s.ranking)
        visual = QSizeF(std::min(0.88 * size.width(), 620.0), 90);
    else
        visual = QSizeF(d, d);
    // True for an empty ranking too, so such a page also gets the smaller gap and fonts, by the
    // same test as in paintTexts.
    const bool ranking = s.ranking.has_value();
    const double gap = ranking ? 16 : 30;
    const double textWidth = std::min(area.width() - 24, 640.0);
    // Text block height: kicker, title, body, and the final button.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Needed only as an argument: with `draw` false nothing is painted on it.
    QPainter measure(&scratch);
    const int titleSize = titlePixelSize(size.width(), ranking);
    // The 18 px kicker line and the 8 px below it are the 26 px that paintTexts steps down. Font
    // sizes, line limits and gaps must be changed in both places together, or the text will not
    // fit the box reserved for it.
    double textHeight = 18 + 8;
    textHeight += drawWrapped(measure, s.title, reviewFont(titleSize, 900), QRectF(0, 0, textWidth, 1e6), 3, false) + 10;
    textHeight += drawWrapped(measure, s.body, reviewFont(ranking ? 14 : 17, 400), QRectF(0, 0, textWidth, 1e6), ranking ? 4 : 6, false);
    // A gap of 18 px and the button's height of 46 px; placeFinalButton puts the button in the
    // last 46 px of this box.
    if (s.isFinal) textHeight += 18 + 46;
    const double total = visual.height() + gap + textHeight;
    // A stack taller than the space starts at the top inset and runs on below, instead of moving
    // up under the inset.
    const double top = area.top() + std::max(0.0, (area.height() - total) / 2);
    Layout l;
    l.visual = QRectF(size.width() / 2 - visual.width() / 2, top, visual.width(), visual.height());
    l.text = QRectF(size.width() / 2 - textWidth / 2, top + visual.height() + gap, textWidth, textHeight);
    return l;
}

// The visual's place at rest, without the offset, turn or scale of its fly-in.
QRectF ReviewStoryView::visualRect() const {
    if (m_stories.isEmpty()) return {};
    return layoutFor(m_stories[m_index], size()).visual;
}

// The button is a child widget and not part of the painted page, so it must be moved in step with
// the texts: it takes the same vertical offset from textPose. That is why tick calls this for each
// frame, besides the calls on a change of page, size or insets.
void ReviewStoryView::placeFinalButton() {
    const bool final = !m_stories.isEmpty() && m_stories[m_index].isFinal;
    if (!final) {
        m_finalButton->hide();
        return;
    }
    const Layout l = layoutFor(m_stories[m_index], size());
    const TextPose tp = textPose(entryValue());
    m_finalButton->adjustSize();
    const int w = std::max(200, m_finalButton->sizeHint().width());
    m_finalButton->setGeometry(int(width() / 2 - w / 2), int(l.text.bottom() - 46 + tp.dy), w, 46);
    // Hidden during a slide, because it does not follow the page sideways. A negative m_previous
    // means there is no page to slide from.
    m_finalButton->setVisible(slideValue() >= 1 || m_previous < 0);
}

// Answers the picture if it is loaded, else null, starting the load on the first request. The
// pointer leads into m_images, so callers draw from it at once and do not keep it.
const QImage* ReviewStoryView::image(const QString& url) const {
    auto it = m_images.constFind(url);
    if (it != m_images.constEnd()) return &*it;
    // A failed URL is not tried again, and one under way is not requested twice, although painting
    // asks for the same picture frame after frame.
    if (m_failed.contains(url) || m_loading.contains(url)) return nullptr;
    m_loading.insert(url);
    QPointer<const ReviewStoryView> self(this);
    // View and URL are passed as parameters, not captured: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which may be gone when the load
    // resumes.
    detach([](QPointer<const ReviewStoryView> self, QString url) -> QCoro::Task<void> {
        const QImage img = co_await ArtworkCacheManager::balanced().loadImage(AppApiConfig::normalizeMediaUrl(url));
        // The view may have been destroyed during the load; the QPointer is null then and no
        // member may be touched.
        if (!self) co_return;
        auto* me = const_cast<ReviewStoryView*>(self.data());
        // The bookkeeping uses the URL as the story gives it, not the normalised one, because
        // lookups are made with the story's string.
        me->m_loading.remove(url);
        if (img.isNull()) me->m_failed.insert(url);
        else me->m_images.insert(url, img);
        me->m_pageLayers.clear();  // a cover or a thumbnail is now drawn
        me->update();
    }(self, url));
    return nullptr;
}

void ReviewStoryView::paintEvent(QPaintEvent* event) {
    ++m_frames;
    QElapsedTimer took;
    took.start();
    // A whole repaint takes the time afresh and may renew the gradient; a partial one does
    // neither.
    const bool whole = event->region().boundingRect().contains(rect());
    // A part is painted at the moment its rectangle was worked out for, over
    // the gradient image already on screen around it.
    const qint64 now = whole ? Clock::nowMs() : m_frameAt;
    if (whole) {
        ++m_fullRepaints;
        m_frameAt = now;
        // A whole repaint that tick did not ask for makes the next tick repaint everything once
        // more; one that tick asked for clears the flag.
        m_nextWhole = !m_wholeRequested;
        m_wholeRequested = false;
    } else {
        ++m_partialRepaints;
        m_lastPartialRect = event->region().boundingRect();
    }
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFrame(p, now, whole);
    }
    // Notes what this frame showed, for tick to compare with the next. During a slide the bounds
    // stay empty, since the following tick repaints the whole widget anyway.
    m_paintedSliding = !m_stories.isEmpty() && slidingAt(now);
    m_paintedEntry = entryAt(now);
    m_paintedMoving = m_stories.isEmpty() || m_paintedSliding ? QRectF() : movingBounds(now, m_paintedEntry < 1);
    if (m_recordPaintTimes) m_paintTimesMs.push_back(took.nsecsElapsed() / 1e6);
}

void ReviewStoryView::paintFrame(QPainter& p, qint64 now, bool whole) {
    const QSizeF sz = size();
    const double slide = easeOutCubic(slideAt(now));
    const bool sliding = slidingAt(now);
    // A page's gradient covers the whole widget: the black ground and the
    // sparks under it only show through the seam of a slide.
    if (m_stories.isEmpty() || sliding) p.fillRect(rect(), Qt::black);
    if (m_stories.isEmpty()) return;
    // The gradient is renewed by age only in a whole repaint: a newer one inside a partial
    // rectangle would show an edge against the older pixels around it.
    const QImage& current = backdropFor(m_index, sz, ambientAt(now), whole);
    if (sliding) {
        paintSparks(p, sz);
        // Going to a higher index moves both pages left. With a width of 400 and a slide of 0.25,
        // the old page stands at -100 and the new one at 300, so their edges meet; going back
        // mirrors this.
        const double dir = m_index > m_previous ? 1 : -1;
        const double dpr = devicePixelRatioF();
        const QSize pixels = (sz * dpr).toSize();
        // Normally the image handed over by showPage still fits. It is rebuilt, at the same frozen
        // drift, when the widget's size or pixel ratio has changed since.
        if (m_previousBackdrop.page != m_previous || m_previousBackdrop.image.size() != pixels ||
            m_previousBackdrop.image.devicePixelRatio() != dpr)
            m_previousBackdrop = {m_previous, m_previousAmbient, gradientImage(m_stories[m_previous], sz, m_previousAmbient, dpr)};
        // Whole device pixels, so the pages' images are copied, not resampled.
        const auto snapped = [dpr](double x) { return std::round(x * dpr) / dpr; };
        p.save();
        p.translate(snapped(-dir * slide * sz.width()), 0);
        // The page going out is drawn with entry 1, so it leaves fully assembled even if its
        // fly-in was cut short.
        paintPageOver(p, m_stories[m_previous], sz, 1, m_previousAmbient, m_previousBackdrop.image);
        p.restore();
        p.save();
        p.translate(snapped(dir * (1 - slide) * sz.width()), 0);
        paintPageOver(p, m_stories[m_index], sz, entryAt(now), ambientAt(now), current);
        p.restore();
    } else {
        paintPageOver(p, m_stories[m_index], sz, entryAt(now), ambientAt(now), current);
    }
}

// Renders the gradient in device pixels. Centre and radius follow sines of one full turn, so drift
// 0 and drift 1 give the same picture and the loop has no jump. At drift 0 the centre offsets are
// 0.4 and -0.4 of half the size: for 1000 by 800 the centre is at (700, 240).
QImage ReviewStoryView::gradientImage(const ReviewStory& s, QSizeF size, double ambient, double dpr) const {
    const double a = 2 * M_PI * ambient;
    const double cx = 0.4 + 0.16 * std::sin(a), cy = -0.52 + 0.12 * std::cos(a);
    const double radius = (1.32 + 0.08 * std::sin(a + 0.8)) * std::min(size.width(), size.height());
    // At least one pixel each way, because QPainter cannot paint on a null image.
    QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QRadialGradient g(QPointF(size.width() / 2 * (1 + cx), size.height() / 2 * (1 + cy)) * dpr, radius * dpr);
    g.setColorAt(0, QColor::fromRgba(s.colors[0]));
    g.setColorAt(0.48, QColor::fromRgba(s.colors[1]));
    g.setColorAt(1, QColor::fromRgba(s.colors[2]));
    {
        // In bands of 64 rows: Qt hands a fill of more rows to its thread
        // pool, and waking the pool a few times a second costs more than
        // the fill itself.
        QPainter bg(&image);
        for (int y = 0; y < image.height(); y += 64) bg.fillRect(QRect(0, y, image.width(), std::min(64, image.height() - y)), g);
    }
    // Set only after painting: the bands and the gradient's points above are in device pixels and
    // would be scaled twice otherwise.
    image.setDevicePixelRatio(dpr);
    return image;
}

bool ReviewStoryView::backdropStale(double ambient) const {
    const double dpr = devicePixelRatioF();
    if (m_backdrop.page != m_index || m_backdrop.image.size() != (QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)) ||
        m_backdrop.image.devicePixelRatio() != dpr)
        return true;
    // Distance around the loop, so the wrap from 1 to 0 does not count as a long way: 0.98 and
    // 0.03 are 0.95 apart directly but 0.05 across the wrap. Multiplied by the period it becomes
    // an age in milliseconds.
    const double d = std::fmod(std::abs(ambient - m_backdrop.ambient), 1.0);
    return std::min(d, 1 - d) * kAmbientMs >= kBackdropRefreshMs;
}

// An image of the wrong page, size or pixel ratio is replaced in any case; one that is merely old
// is replaced only with `refresh`.
const QImage& ReviewStoryView::backdropFor(int index, QSizeF size, double ambient, bool refresh) const {
    const double dpr = devicePixelRatioF();
    const bool fits = m_backdrop.page == index && m_backdrop.image.size() == (size * dpr).toSize().expandedTo(QSize(1, 1)) &&
                      m_backdrop.image.devicePixelRatio() == dpr;
    if (!fits || (refresh && backdropStale(ambient))) m_backdrop = {index, ambient, gradientImage(m_stories[index], size, ambient, dpr)};
    return m_backdrop.image;
}

// Works out the shapes from its arguments alone. Both paintBackdrop and movingBounds rely on it,
// so the requested rectangle matches what is drawn; each shape's `box` must therefore enclose its
// painted outline.
QList<ReviewStoryView::BackdropShape> ReviewStoryView::backdropShapes(const ReviewStory& s, QSizeF size, double entry,
                                                                      double ambient) const {
    const double q = easeOut(entry), P = 2 * M_PI * ambient;
    const QColor c = QColor::fromRgba(s.colors[0]);
    const int n = backdropShapeCount(s.motion);
    const double W = size.width(), H = size.height();
    QList<BackdropShape> shapes;
    shapes.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double d = 2 * M_PI * i / n;
        const int k = i % 3;
        // Swings between 0.76 and 1 and makes shapes breathe in size, distance and opacity. The
        // angle `d` gives each shape a phase of its own, so they do not move in step.
        const double g = 0.88 + 0.12 * std::sin((1 + 0.08 * k) * P + d);
        const double o = (s.motion == StoryMotion::orbit ? 1.3 : 0.34) * P + d;
        // The distance from the centre goes from 60 px to 228 px in five steps, before the
        // factors. It grows with the eased entry, which spreads the shapes outwards during the
        // fly-in.
        const double L = (60 + 42 * (i % 5)) * q * g;
        const double x = W / 2 + 22 * std::sin(0.43 * P + d) + L * std::cos(o);
        const double y = H / 2 + 18 * std::cos(0.37 * P + d) + 1.25 * L * std::sin(o);
        BackdropShape shape;
        shape.colour = withAlpha(i % 2 ? c : QColor(Qt::white), (0.07 + 0.035 * k) * q * (0.85 + 0.15 * g));
        shape.size = (3 + 2.4 * (i % 4)) * g;
        const double sz = shape.size;
        if (s.motion == StoryMotion::wave) {
            const double bh = 3 * sz + 22;
            // Bars stand evenly from the left edge to the right one: five bars on 400 px are
            // centred at 0, 100, 200, 300 and 400. Dividing by n - 1 requires a count of at least
            // 2 for this motion.
            const double bx = W * i / (n - 1), by = H / 2 + 90 * std::sin(d + 2 * P);
            shape.box = QRectF(bx - 3.5, by - bh / 2, 7, bh);
        } else if (s.motion == StoryMotion::hearts) {
            shape.centre = QPointF(x, y);
            // Encloses the control points of the heart in paintBackdrop, which reach 2 sz to
            // either side, 2 sz up and 1 sz down; a Bézier curve stays within its control points.
            shape.box = QRectF(x - 2 * sz, y - 2 * sz, 4 * sz, 3 * sz);
        } else {
            shape.centre = QPointF(x, y);
            shape.box = QRectF(x - sz, y - sz, 2 * sz, 2 * sz);
        }
        shapes.push_back(shape);
    }
    return shapes;
}

// The rectangle a partial repaint must cover. Background shapes are always in it; `content` adds
// visual and texts while they fly in. A cover still loading is added even without `content`,
// because its spinner turns. Empty when there are no pages or a slide needs the whole widget.
QRectF ReviewStoryView::movingBounds(qint64 now, bool content) const {
    if (m_stories.isEmpty() || slidingAt(now)) return {};
    const ReviewStory& s = m_stories[m_index];
    const QSizeF sz = size();
    const double entry = entryAt(now);
    QRectF r;
    for (const BackdropShape& shape : backdropShapes(s, sz, entry, ambientAt(now))) r |= shape.box;
    const Layout l = layoutFor(s, sz);
    if (content || !visualIsStill(s)) {
        // The visual's box (and its layer's margin; ranking rows slide in
        // from 95 px aside) under the fly-in's turn, scale and offset.
        const VisualPose pose = visualPose(s.motion, entry);
        // The same steps in the same order as in paintContent; a change to one must be made in the
        // other, or moving parts get clipped.
        QTransform t;
        t.translate(l.visual.center().x() + pose.offset.x(), l.visual.center().y() + pose.offset.y());
        t.rotate(pose.rotation * 180 / M_PI);
        t.scale(pose.scale, pose.scale);
        t.translate(-l.visual.center().x(), -l.visual.center().y());
        // A row lies 10 px inside the panel and starts up to 95 px aside, so it reaches 85 px
        // beyond the panel. With its layer's margin that stays within 110.
        const double side = s.ranking && !s.ranking->isEmpty() ? 110 : 8;
        r |= t.mapRect(l.visual.adjusted(-side, -8, side, 8));
    }
    if (content) r |= l.text.adjusted(-8, -8, 8, 8).translated(0, textPose(entry).dy);
    // Antialiased edges.
    return r.adjusted(-2, -2, 2, 2);
}

// Places 28 dots by sines of their index, so they keep their positions from frame to frame without
// storing them. Over the scene they rise by 18 to 58 px and fade in and out again, with opacity
// peaking at 0.31.
void ReviewStoryView::paintSparks(QPainter& p, QSizeF size) const {
    const QColor accent = QColor::fromRgba(m_stories[m_index].colors[0]);
    const double r = easeOut(sceneValue());
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 28; ++i) {
        const double u = 17.31 * i;
        const double x = size.width() * (0.5 + 0.5 * std::sin(u));
        const double y = size.height() * (0.5 + 0.5 * std::cos(0.71 * u)) - (18 + 8 * (i % 6)) * r;
        const double a = std::clamp((0.16 + 0.05 * (i % 4)) * std::sin(M_PI * r), 0.0, 0.34);
        p.setBrush(withAlpha(i % 2 ? accent : QColor(Qt::white), a));
        const double rad = 1.5 + (i % 3);
        p.drawEllipse(QPointF(x, y), rad, rad);
    }
}

// Paints a complete page on any painter, with a gradient made for that device's pixel ratio
// instead of the cached backdrop. A story outside m_stories works too: it is measured and painted
// directly, without layers.
void ReviewStoryView::paintPage(QPainter& p, const ReviewStory& s, QSizeF size, double entry, double ambient) const {
    paintPageOver(p, s, size, entry, ambient, gradientImage(s, size, ambient, p.device()->devicePixelRatioF()));
}

void ReviewStoryView::paintPageOver(QPainter& p, const ReviewStory& s, QSizeF size, double entry, double ambient,
                                    const QImage& gradient) const {
    p.drawImage(QPointF(0, 0), gradient);
    paintBackdrop(p, s, size, entry, ambient);
    paintContent(p, s, size, entry);
}

// Compares addresses, not contents: an equal copy of a page gives -1 and so bypasses the caches.
int ReviewStoryView::indexOf(const ReviewStory& s) const {
    return &s >= m_stories.constData() && &s < m_stories.constData() + m_stories.size() ? int(&s - m_stories.constData()) : -1;
}

// Tells whether the visual can be kept as a finished picture. Rankings, metrics and icons can; a
// cover can once its load has succeeded or failed, but not while the spinner turns.
bool ReviewStoryView::visualIsStill(const ReviewStory& s) const {
    if (s.ranking || s.metric || !s.imageUrl) return true;
    return m_images.contains(*s.imageUrl) || m_failed.contains(*s.imageUrl);
}

// Lets `paint` draw in page coordinates into a transparent image just big enough for `bounds`; the
// origin is stored so drawLayer can put it back in the same place.
ReviewStoryView::Layer ReviewStoryView::renderLayer(QRectF bounds, const std::function<void(QPainter&)>& paint) const {
    // A few pixels around the box for antialiased edges and overhanging
    // glyphs; the origin is whole pixels so a layer at rest lands exactly
    // where the direct painting would.
    const QRectF padded = bounds.adjusted(-6, -6, 6, 6);
    const QPointF origin(std::floor(padded.left()), std::floor(padded.top()));
    const QSize logical(int(std::ceil(padded.right() - origin.x())), int(std::ceil(padded.bottom() - origin.y())));
    const double dpr = devicePixelRatioF();
    Layer layer;
    layer.origin = origin;
    layer.image = QImage((QSizeF(logical) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.image.setDevicePixelRatio(dpr);
    layer.image.fill(Qt::transparent);
    QPainter lp(&layer.image);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.translate(-origin);
    paint(lp);
    ++m_layersPainted;
    return layer;
}

void ReviewStoryView::drawLayer(QPainter& p, const Layer& layer, QPointF shift) {
    const QPointF at = layer.origin + shift;
    // Without turn or scale the pixels are simply copied, which is quicker and keeps text sharp.
    if (p.transform().type() <= QTransform::TxTranslate) {
        p.drawImage(at, layer.image);
        return;
    }
    // Smooth sampling while the layer turns or grows; its margin is
    // transparent, so its edge needs no antialiasing (which would add spans).
    const QRectF target(at, QSizeF(layer.image.size()) / layer.image.devicePixelRatio());
    const QTransform t = p.transform();
    const QRectF bounds = t.mapRect(target);
    const double dpr = p.device()->devicePixelRatioF();
    constexpr int kBandRows = 48;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Whole device rows, so neighbouring bands meet exactly and no row is blended twice.
    const double top = std::floor(bounds.top() * dpr), bottom = std::ceil(bounds.bottom() * dpr);
    const double left = std::floor(bounds.left()) - 1, width = std::ceil(bounds.width()) + 2;
    for (double y = top; y < bottom; y += kBandRows) {
        // The clip is set with the transform removed, so the bands are level strips of the target;
        // under the transform they would turn along with the layer. The full image is then drawn
        // through each strip.
        p.setWorldTransform(QTransform());
        p.setClipRect(QRectF(left, y / dpr, width, kBandRows / dpr));
        p.setWorldTransform(t);
        p.drawImage(target, layer.image);
    }
    p.restore();
}

// Paints a page's parts once, at entry 1, and keeps them until size, pixel ratio or contents
// change; paintContent then only moves, turns and fades them. Null for a story that is not in
// m_stories.
const ReviewStoryView::PageLayers* ReviewStoryView::layersFor(const ReviewStory& s, QSizeF size) const {
    const int index = indexOf(s);
    if (index < 0) return nullptr;
    if (m_pageLayersSize != size.toSize() || m_pageLayersDpr != devicePixelRatioF()) {
        m_pageLayers.clear();
        m_pageLayersSize = size.toSize();
        m_pageLayersDpr = devicePixelRatioF();
    }
    auto it = m_pageLayers.find(index);
    if (it != m_pageLayers.end()) {
        // A cover that was loading may have arrived since (the image callback
        // clears every page, so only a still-loading cover stays empty).
        return &*it;
    }
    const Layout l = layoutFor(s, size);
    PageLayers layers;
    if (s.ranking && !s.ranking->isEmpty()) {
        const QRectF panel = l.visual;
        layers.panel = renderLayer(panel, [&](QPainter& lp) {
            lp.setPen(Qt::NoPen);
            lp.setBrush(QColor(0, 0, 0, 110));
            lp.drawRoundedRect(panel, 22, 22);
        });
        // Rows are 36 px high with 10 px above and below: a panel of 380 px holds (380 - 20) / 36
        // = 10, and further items are left out. paintRanking uses the same numbers.
        const int rows = std::min<int>(int(s.ranking->size()), int((panel.height() - 20) / 36));
        // One layer per row, because each row slides in by its own progress.
        for (int i = 0; i < rows; ++i) {
            const QRectF row(panel.left() + 10, panel.top() + 10 + 36 * i, panel.width() - 20, 36);
            const ReviewRankItem& item = (*s.ranking)[i];
            layers.rows.push_back(renderLayer(row, [&](QPainter& lp) { paintRankRow(lp, item, i, row); }));
        }
    } else if (visualIsStill(s)) {
        layers.visual = renderLayer(l.visual, [&](QPainter& lp) { paintVisual(lp, s, l.visual, size, 1); });
    }
    layers.texts = renderLayer(l.text, [&](QPainter& lp) { paintTexts(lp, s, l.text, size, 1); });
    return &*m_pageLayers.insert(index, std::move(layers));
}

void ReviewStoryView::paintContent(QPainter& p, const ReviewStory& s, QSizeF size, double entry) const {
    const Layout l = layoutFor(s, size);
    const VisualPose pose = visualPose(s.motion, entry);
    const PageLayers* layers = layersFor(s, size);
    p.save();
    p.setOpacity(clamp01(pose.opacity));
    // Moves the origin to the visual's centre, turns and scales there, and moves back, so the
    // visual turns about its own middle.
    p.translate(l.visual.center() + pose.offset);
    p.rotate(pose.rotation * 180 / M_PI);
    p.scale(pose.scale, pose.scale);
    p.translate(-l.visual.center());
    // Covers two cases: without layers the visual is painted directly, and at zero opacity nothing
    // is drawn at all.
    if (!layers || p.opacity() <= 0) {
        if (p.opacity() > 0) paintVisual(p, s, l.visual, size, entry);
    } else if (s.ranking && !s.ranking->isEmpty()) {
        if (layers->panel) drawLayer(p, *layers->panel);
        for (int i = 0; i < int(layers->rows.size()); ++i) {
            const double pr = rowProgress(i, entry);
            if (pr <= 0) continue;
            const int rank = i + 1;
            // Odd ranks come from the left, even ones from the right: at progress 0.6, rank 1 is
            // still 38 px left of its place and rank 2 is 38 px right of it.
            const double shift = (1 - pr) * 95 * (rank % 2 ? -1 : 1);
            const double opacity = p.opacity();
            p.setOpacity(opacity * clamp01(pr));
            drawLayer(p, layers->rows[i], QPointF(shift, 0));
            p.setOpacity(opacity);
        }
    } else if (layers->visual) {
        drawLayer(p, *layers->visual);
    } else {
        paintVisual(p, s, l.visual, size, entry);
    }
    p.restore();
    // paintTexts applies the text pose itself, whereas the stored layer was painted at entry 1 and
    // gets the present pose below.
    if (!layers) {
        paintTexts(p, s, l.text, size, entry);
        return;
    }
    const TextPose tp = textPose(entry);
    if (tp.opacity <= 0) return;
    p.save();
    p.setOpacity(p.opacity() * tp.opacity);
    p.drawImage(layers->texts.origin + QPointF(0, tp.dy), layers->texts.image);
    p.restore();
}

// Must stay inside the boxes given by backdropShapes, since those decide what a partial repaint
// covers.
void ReviewStoryView::paintBackdrop(QPainter& p, const ReviewStory& s, QSizeF size, double entry, double ambient) const {
    p.setPen(Qt::NoPen);
    for (const BackdropShape& shape : backdropShapes(s, size, entry, ambient)) {
        p.setBrush(shape.colour);
        const double sz = shape.size, x = shape.centre.x(), y = shape.centre.y();
        if (s.motion == StoryMotion::wave) {
            p.drawRoundedRect(shape.box, 5, 5);
        } else if (s.motion == StoryMotion::hearts) {
            QPainterPath h;
            // The left half runs from the bottom tip up to the notch, the right half from the
            // notch back to the tip.
            h.moveTo(x, y + sz);
            h.cubicTo(x - 2 * sz, y - sz, x - sz, y - 2 * sz, x, y - sz);
            h.cubicTo(x + sz, y - 2 * sz, x + 2 * sz, y - sz, x, y + sz);
            h.closeSubpath();
            p.drawPath(h);
        } else {
            p.drawEllipse(QPointF(x, y), sz, sz);
        }
    }
}

// The first that applies wins: ranking, metric, cover, icon. A page with both a metric and a cover
// shows the metric. visualIsStill depends on this order.
void ReviewStoryView::paintVisual(QPainter& p, const ReviewStory& s, QRectF box, QSizeF screen, double entry) const {
    const double d = box.width();
    if (s.ranking && !s.ranking->isEmpty()) {
        paintRanking(p, s, box, entry);
        return;
    }
    if (s.ranking) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(box, 22, 22);
        p.setPen(Qt::white);
        p.setFont(reviewFont(15, 600));
        p.drawText(box.adjusted(18, 0, -18, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Sigue escuchando para completar este ranking."));
        return;
    }
    if (s.metric) {
        p.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawEllipse(box);
        const QPixmap icon = AppIcons::pixmap(s.icon, Qt::white, 34, devicePixelRatioF());
        const double top = box.top() + d * 0.2;
        p.drawPixmap(QPointF(box.center().x() - 17, top), icon);
        QFont mf = reviewFont(58, 900);
        const double maxW = d * 0.8;
        const double w = QFontMetricsF(mf).horizontalAdvance(*s.metric);
        // Shrinks a metric wider than 80 % of the circle to fit: at 400 px wide with 200 px
        // allowed, 58 becomes 29. It does not go below 10 px.
        if (w > maxW) mf.setPixelSize(std::max(10, int(58 * maxW / w)));
        p.setPen(Qt::white);
        p.setFont(mf);
        const QRectF metricBox(box.left(), top + 40, d, QFontMetricsF(mf).height());
        p.drawText(metricBox, Qt::AlignCenter, *s.metric);
        p.setFont(reviewFont(13, 500));
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRectF(box.left() + d * 0.15, metricBox.bottom() + 4, d * 0.7, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   s.metricLabel.value_or(QString()));
        return;
    }
    if (s.imageUrl) {
        p.save();
        p.translate(box.center());
        // The angle is in radians, about 2 degrees; negative turns the frame anticlockwise.
        p.rotate(-0.035 * 180 / M_PI);
        p.translate(-box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 24, 24);
        const QRectF inner = box.adjusted(8, 8, -8, -8);
        if (const QImage* img = image(*s.imageUrl)) {
            QPainterPath clip;
            clip.addRoundedRect(inner, 18, 18);
            p.setClipPath(clip);
            // Fills the inner square and lets the clip cut off the excess: a 1600 by 900 cover in
            // a square of 284 px becomes about 505 by 284, centred.
            const QSizeF scaled = QSizeF(img->size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(inner.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), *img);
        } else if (m_failed.contains(*s.imageUrl)) {
            const QPixmap icon = AppIcons::pixmap(s.icon, AppColors::primary, 92, devicePixelRatioF());
            p.drawPixmap(QPointF(box.center().x() - 46, box.center().y() - 46), icon);
        } else {
            // Loading: a spinner arc that turns with the page's drift.
            p.setPen(QPen(QColor(0, 0, 0, 120), 4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // One turn a second by the clock: 250 ms into the second gives 90 degrees. drawArc
            // counts in sixteenths of a degree, anticlockwise, so the negated start makes the arc
            // turn clockwise.
            const int start = int(Clock::nowMs() % 1000 * 360 / 1000) * 16;
            p.drawArc(QRectF(box.center() - QPointF(18, 18), QSizeF(36, 36)), -start, 270 * 16);
        }
        p.restore();
        return;
    }
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawEllipse(box);
    const int is = int(0.45 * d);
    p.drawPixmap(QPointF(box.center().x() - is / 2.0, box.center().y() - is / 2.0),
                 AppIcons::pixmap(s.icon, Qt::white, is, devicePixelRatioF()));
    Q_UNUSED(screen);
}

// The direct way to paint a ranking, for pages without layers. paintContent does the same from
// layers, so the row height, margins and 95 px slide must agree in both.
void ReviewStoryView::paintRanking(QPainter& p, const ReviewStory& s, QRectF panel, double entry) const {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(panel, 22, 22);
    const QList<ReviewRankItem>& items = *s.ranking;
    const int rows = std::min<int>(int(items.size()), int((panel.height() - 20) / 36));
    for (int i = 0; i < rows; ++i) {
        const double pr = rowProgress(i, entry);
        const double shift = (1 - pr) * 95 * ((i + 1) % 2 ? -1 : 1);
        const QRectF row(panel.left() + 10 + shift, panel.top() + 10 + 36 * i, panel.width() - 20, 36);
        p.save();
        p.setOpacity(p.opacity() * clamp01(pr));
        paintRankRow(p, items[i], i, row);
        p.restore();
    }
}

// Draws one row wherever `row` stands; shift and opacity are the caller's business. The right side
// is measured before the title, which gets the width left over.
void ReviewStoryView::paintRankRow(QPainter& p, const ReviewRankItem& item, int i, QRectF row) const {
    const int rank = i + 1;
    const bool hi = i < 3;
    {
        if (hi) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 22));
            p.drawRoundedRect(row.adjusted(0, 2, 0, -2), 10, 10);
        }
        double x = row.left() + 4;
        p.setPen(hi ? QColor(Qt::white) : QColor(255, 255, 255, 150));
        p.setFont(reviewFont(hi ? 16 : 13, 800));
        p.drawText(QRectF(x, row.top(), 28, 36), Qt::AlignCenter, QString::number(rank));
        x += 32;
        // Without an image URL no space is kept and the title starts 35 px further left. With one,
        // a note icon holds the place while there is no picture to draw.
        if (item.imageUrl) {
            const QRectF thumb(x, row.top() + 4.5, 27, 27);
            QPainterPath clip;
            clip.addRoundedRect(thumb, 6, 6);
            if (const QImage* img = image(*item.imageUrl)) {
                p.save();
                p.setClipPath(clip);
                p.drawImage(thumb, *img);
                p.restore();
            } else {
                p.fillPath(clip, QColor(255, 255, 255, 30));
                p.drawPixmap(thumb.adjusted(5, 5, -5, -5).toRect(),
                             AppIcons::pixmap(QStringLiteral("music-note"), QColor(255, 255, 255, 160), 17, devicePixelRatioF()));
            }
            x += 35;
        }
        // Value on the right.
        const QFont valueFont = reviewFont(13, 800), unitFont = reviewFont(11, 500);
        const double unitW = item.unit ? QFontMetricsF(unitFont).horizontalAdvance(QStringLiteral(" ") + *item.unit) : 0;
        const double valueW = QFontMetricsF(valueFont).horizontalAdvance(item.value);
        const double right = row.right() - 8;
        if (item.unit) {
            p.setFont(unitFont);
            p.setPen(QColor(255, 255, 255, 160));
            p.drawText(QRectF(right - unitW, row.top(), unitW, 36), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral(" ") + *item.unit);
        }
        p.setFont(valueFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(right - unitW - valueW, row.top(), valueW, 36), Qt::AlignRight | Qt::AlignVCenter, item.value);
        // For a row from 0 to 400 with a thumbnail, x is 71 and the right edge 392; a value of 40
        // px and a unit of 30 px leave 241 px for the title. The minimum of 10 keeps the width
        // positive in a narrow row.
        const double textW = std::max(10.0, right - unitW - valueW - 10 - x);
        // A blank subtitle counts as none, so the title is centred in the full row height.
        const bool sub = item.subtitle && !item.subtitle->trimmed().isEmpty();
        const QFont tf = reviewFont(hi ? 13.5 : 12.5, hi ? 700 : 500), sf = reviewFont(11, 400);
        p.setFont(tf);
        p.setPen(Qt::white);
        const QRectF titleBox(x, row.top() + (sub ? 3 : 0), textW, sub ? 18 : 36);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(tf).elidedText(item.title, Qt::ElideRight, textW));
        if (sub) {
            p.setFont(sf);
            p.setPen(QColor(255, 255, 255, 150));
            p.drawText(QRectF(x, row.top() + 20, textW, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(sf).elidedText(*item.subtitle, Qt::ElideRight, textW));
        }
    }
}


// Draws kicker, title and body from top to bottom; the final button is a widget of its own and
// only has its space reserved in the area. `screen` serves to choose the title size, as in
// measure().
void ReviewStoryView::paintTexts(QPainter& p, const ReviewStory& s, QRectF area, QSizeF screen, double entry) const {
    const TextPose tp = textPose(entry);
    const bool ranking = s.ranking.has_value();
    p.save();
    p.setOpacity(p.opacity() * tp.opacity);
    p.translate(0, tp.dy);
    double y = area.top();
    p.setPen(QColor(255, 255, 255, 200));
    const QFont kf = reviewFont(12, 800, 2.4);
    p.setFont(kf);
    p.drawText(QRectF(area.left(), y, area.width(), 18), Qt::AlignCenter,
               QFontMetricsF(kf).elidedText(s.kicker, Qt::ElideRight, area.width()));
    y += 26;
    p.setPen(Qt::white);
    QFont tf = reviewFont(titlePixelSize(screen.width(), ranking), 900, -0.5);
    // The body starts below the lines the title really took, so a one-line title leaves no hole.
    y += drawWrapped(p, s.title, tf, QRectF(area.left(), y, area.width(), 1e6), 3) + 10;
    p.setPen(QColor(255, 255, 255, 215));
    drawWrapped(p, s.body, reviewFont(ranking ? 14 : 17, 400), QRectF(area.left(), y, area.width(), 1e6), ranking ? 4 : 6);
    p.restore();
}
