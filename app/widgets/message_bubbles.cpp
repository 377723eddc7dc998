/*
 * Keeps the messages of a chat as JSON rows, measures and paints each as a bubble, and loads the
 * pictures they show. layoutFor() is the one source of geometry: sizeHint(), hitAt() and paint()
 * all call it, so sizes, presses and drawing agree. Row heights are cached in the model for one
 * view width at a time, and whatever changes a row's height must forget its entry before the view
 * lays out again. Painting a picture for the first time starts its load; the finished signal then
 * leads to a repaint, and after a failure to new heights too.
 */
#include "widgets/message_bubbles.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "presentation/messaging_rules.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"
#include "services/media_address.h"
#include "widgets/live_song_cards.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

using namespace messaging;

// ---- model -------------------------------------------------------------------

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // Gives one spoken or plain line per message, such as "Tú: Hola". A message without text falls
    // back to the title of its link, then to "Imagen" when it has a picture. The delegate paints
    // from the JSON itself and not from this.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Json& m = at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QString who = isMine(m) ? QStringLiteral("Tú") : QStringLiteral("Mensaje");
        QString text = json::text(m.value("mensaje", Json()));
        if (text.isEmpty() && hasLink(m)) text = json::text(mapOf(m["enlace"], "contenido").value("titulo", Json()));
        if (text.isEmpty() && !json::text(m.value("imagenUrl", Json())).isEmpty()) text = QStringLiteral("Imagen");
        return who + QStringLiteral(": ") + text;
    }
    return {};
}

// Replaces all rows. Inside the reset the height list gets the same length as the messages, with
// -1 for a row not measured yet; the other methods rely on the two lists matching.
void MessageListModel::setMessages(std::vector<Json> messages) {
    beginResetModel();
    m_messages = std::move(messages);
    m_heights.assign(m_messages.size(), -1);
    endResetModel();
}

void MessageListModel::append(Json message) {
    // The row number is taken before the insertion, as beginInsertRows() has to announce the place
    // the new row will have. Both lists grow between begin and end.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_messages.push_back(std::move(message));
    m_heights.push_back(-1);
    endInsertRows();
}

// Replaces the reactions of one message. A row out of range is ignored, so the -1 of rowOfId() can
// be passed on as it is.
void MessageListModel::setReactions(int row, const Json& reactions) {
    if (row < 0 || row >= rowCount()) return;
    m_messages[size_t(row)]["reacciones"] = reactions;
    forgetHeights(row);
    // The chips may wrap onto another line: the view measures the row again.
    Q_EMIT layoutAboutToBeChanged();
    // The view asks for sizes again on this signal, so the old height has to be forgotten before
    // it.
    Q_EMIT layoutChanged();
}

// Searches from the end of the list, so recently appended messages are found quickly and the last
// of several rows with the same id wins. Answers -1 when none matches.
int MessageListModel::rowOfId(qint64 id) const {
    for (int i = rowCount() - 1; i >= 0; --i)
        if (messageId(at(i)) == id) return i;
    return -1;
}

// Several messages may carry the same address, and one load result then concerns all their rows.
QList<int> MessageListModel::rowsWithImage(const QString& url) const {
    QList<int> rows;
    for (int i = 0; i < rowCount(); ++i)
        if (json::text(at(i).value("imagenUrl", Json())) == url) rows << i;
    return rows;
}

// Answers -1, meaning "measure it", for another width, a row out of range or a row not measured
// yet.
int MessageListModel::cachedHeight(int row, int width) const {
    if (width != m_heightWidth || row < 0 || size_t(row) >= m_heights.size()) return -1;
    return m_heights[size_t(row)];
}

void MessageListModel::storeHeight(int row, int width, int height) const {
    // Heights depend on where the texts wrap, so a new width makes all of them useless. After a
    // change from 800 to 600, the first row stored clears the list and the others are measured
    // again when asked for.
    if (width != m_heightWidth) {
        m_heights.assign(m_messages.size(), -1);
        m_heightWidth = width;
    }
    if (row >= 0 && size_t(row) < m_heights.size()) m_heights[size_t(row)] = height;
}

void MessageListModel::forgetHeights(int row) {
    // A negative row forgets all heights; a row past the end is ignored.
    if (row < 0) m_heights.assign(m_messages.size(), -1);
    else if (size_t(row) < m_heights.size()) m_heights[size_t(row)] = -1;
}

// ---- images ------------------------------------------------------------------

ChatImages::ChatImages(QWidget* owner) : QObject(owner), m_owner(owner) {}

// Only reports and starts no load, so measuring a long conversation requests no pictures. Loading
// is also the answer for a picture nobody has asked for yet.
ChatImages::State ChatImages::state(const QString& url) const {
    if (m_failed.contains(url) || !isLoadableImageUrl(url)) return State::Failed;
    return m_full.contains(url) ? State::Ready : State::Loading;
}

// Gives the picture cut for a bubble `width` wide, or a null image while it loads or after it
// failed; state() tells these two apart. The first request for an address starts its load, and
// later ones find the full picture and cut it once per size.
QImage ChatImages::image(const QString& url, int width, qreal dpr) {
    if (state(url) == State::Failed) return {};
    auto it = m_full.constFind(url);
    if (it == m_full.constEnd()) {
        start(url);
        return {};
    }
    // The cache key holds device pixels, so each sharpness has its own cut: a width of 260 at a
    // ratio of 1.5 is stored under 390.
    const int px = int(width * dpr);
    const QString key = url + QLatin1Char('@') + QString::number(px);
    if (QImage* hit = m_scaled.object(key)) return *hit;
    // Cropped to fill a 4:3 box across the bubble.
    const int h = px * 3 / 4;
    // Expanding makes the picture cover the box, and the surplus is cut off evenly on both sides.
    // For a box of 400 by 300, a picture of 1000 by 500 becomes 600 by 300 and is copied from x =
    // 100.
    const QImage scaled = it->scaled(px, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage box = scaled.copy((scaled.width() - px) / 2, (scaled.height() - h) / 2, px, h);
    box.setDevicePixelRatio(dpr);
    // The cache gets its own copy and the local one is returned, so the answer does not depend on
    // the entry staying in the cache.
    m_scaled.insert(key, new QImage(box));
    return box;
}

// Starts one load per address. Each repaint may ask again while the answer is on its way, and
// m_pending turns those requests down.
void ChatImages::start(const QString& url) {
    if (m_pending.contains(url) || !m_owner) return;
    m_pending.insert(url);
    auto settings = ServiceRegistry::of(m_owner).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<ChatImages> self(this);
    ImageLoadLimits limits;
    limits.webOnly = true;
    limits.maxBytes = kMaxBytes;
    limits.maxDecodedBytes = kMaxDecodedBytes;
    // The values go in as parameters, so they live in the coroutine's frame for the whole wait.
    // The owner may close the chat meanwhile, which the weak pointer shows.
    detach([](QPointer<ChatImages> self, ArtworkCacheProfile* profile, QString url, ImageLoadLimits limits) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(url, limits);
        if (!self) co_return;
        self->m_pending.remove(url);
        // The result is recorded before the signal, because the delegate's answer to it measures
        // rows through state(). A failed address makes image() return early, so repaints do not
        // request it again.
        if (image.isNull()) self->m_failed.insert(url);
        else self->m_full.insert(url, image);
        Q_EMIT self->finished(url, !image.isNull());
    }(self, profile, url, limits));
}

// ---- delegate ----------------------------------------------------------------

namespace {
// kGap lies between the parts inside a bubble, kRowMargin above and below it, which puts 10 px
// between neighbouring bubbles.
constexpr int kGap = 6;
constexpr int kRowMargin = 5;
constexpr int kChipHeight = 26;
// Cover, title and artist, then the preview's bar and times.
constexpr int kOtherHeight = 76;
// A fixed height, unlike the loading and loaded boxes, which take three quarters of the content
// width.
constexpr int kFailedImageHeight = 150;

// Reads a text field, and answers an empty text when the value is not an object or lacks the key.
QString textOf(const Json& m, const char* key) { return m.is_object() ? json::text(m.value(key, Json())) : QString(); }

// The sign and the count with a space between. layoutFor() measures this very text and paint()
// draws it, so a chip fits its content.
QString chipText(const Json& counter) {
    return reactionSign(textOf(counter, "tipo")) + QLatin1Char(' ') + QString::number(intOf(counter, "total"));
}

// Metrics of the bubble fonts, made once: thousands of rows are measured
// when a long conversation opens.
const QFontMetrics& metricsOf(const QFont& font) {
    static QHash<int, QFontMetrics*> cache;
    // Size and weight make up the key: 13 px is 26 when regular and 27 when bold. Fonts that
    // differ in anything else would share an entry. The hash holds pointers, so a reference given
    // out stays valid as it grows. There is no lock, so use it from one thread only.
    const int key = font.pixelSize() * 2 + (font.bold() ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, new QFontMetrics(font));
    return **it;
}

// Texts break at spaces, and inside a word only when it is longer than a line.
QTextOption wrapping() {
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// The lines `text` takes at `width`, counted from its characters' own
// advances (kept per character) with a margin for kerning, breaking at
// spaces and inside words too long for a line, as the painter does; an
// emoji counts as a wide square. Shaping a whole text costs tens of
// microseconds and a long conversation measures thousands. Anything
// unusual (marks, controls) answers 0 and is measured properly.
int countedLines(const QFont& font, const QFontMetrics& fm, int width, const QString& text) {
    static QHash<int, QHash<char16_t, int>> advances;
    QHash<char16_t, int>& known = advances[font.pixelSize() * 2 + (font.bold() ? 1 : 0)];
    // With a width of 240 and an average character of 8, lines are filled up to 232.
    const int limit = width - fm.averageCharWidth();
    const int emoji = fm.height() + fm.height() / 3;
    // `line` is the width of the words and spaces already settled on the current line, `word` that
    // of the word still being read.
    int lines = 1, line = 0, word = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        int advance = 0;
        if (c.isHighSurrogate()) {
            advance = emoji;
            // Skips the second half of the pair, so an emoji counts once.
            ++i;
        } else if (c.isLowSurrogate() || c.isMark() || u < 0x20 || (u >= 0x200B && u <= 0x206F) || u >= 0xFE00) {
            // One such character gives up the count for the whole text, and wrappedHeight() then
            // lets Qt measure it.
            return 0;
        } else {
            auto it = known.find(u);
            if (it == known.end()) it = known.insert(u, fm.horizontalAdvance(c));
            advance = *it;
        }
        if (u == u' ') {
            // A space settles the word before it. The space itself may run past the limit without
            // opening a line; the next character then does so.
            line += word + advance;
            word = 0;
            continue;
        }
        // With a limit of 100, a line of 60 and a word of 35, a character of 10 makes 105: the
        // word moves down and goes on at 45. A text of 25 characters of 10 without spaces breaks
        // at the 11th and the 21st and takes 3 lines.
        if (line + word + advance > limit) {
            if (line > 0) {
                ++lines;  // the word moves to the next line
                line = 0;
            }
            if (word + advance > limit) {
                ++lines;  // a word longer than a line breaks inside
                word = 0;
            }
        }
        word += advance;
    }
    return lines;
}

// The height `text` needs at `width`, from the quick count where that works, else from Qt. A
// maxLines of 0 means no limit, and an empty text counts as one line.
int wrappedHeight(const QFont& font, int width, const QString& text, int maxLines = 0) {
    const QFontMetrics& fm = metricsOf(font);
    // Line breaks are beyond the quick count, so such texts go straight to Qt.
    if (!text.contains(QLatin1Char('\n'))) {
        if (const int lines = countedLines(font, fm, width, text); lines > 0) {
            // With a line spacing and font height of 18, three lines give 57 px, or 38 when
            // maxLines is 2.
            const int shown = maxLines > 0 ? std::min(lines, maxLines) : lines;
            // Painted lines may round up a pixel each.
            return shown * (std::max(fm.lineSpacing(), fm.height()) + 1);
        }
    }
    // The box is made far higher than needed, so only the width limits the text.
    int h = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
    if (maxLines > 0) h = std::min(h, fm.lineSpacing() * maxLines);
    return h;
}
// A shared item's cover as an absolute web address, or "" (never a file).
QString coverAddress(const Json& content) {
    // The first of the three keys that holds a text is used.
    QString raw = textOf(content, "portada_url");
    if (raw.isEmpty()) raw = textOf(content, "thumb");
    if (raw.isEmpty()) raw = textOf(content, "cover_url");
    return media_address::fromOutside(raw);
}
}  // namespace

MessageBubbleDelegate::MessageBubbleDelegate(QAbstractItemView* view, MessageListModel* model)
    : QStyledItemDelegate(view), m_view(view), m_model(model), m_images(new ChatImages(view)),
      m_accent(QColor::fromRgb(0x8B5CF6)) {
    connect(m_images, &ChatImages::finished, this, [this](const QString& url, bool ok) {
        if (!m_view) return;
        // A picture that arrives takes the same box as its loading state, so success needs only
        // the repaint below.
        if (!ok) {
            // The failed box is shorter than the picture's: measure those rows again.
            for (int row : m_model->rowsWithImage(url)) m_model->forgetHeights(row);
            Q_EMIT m_model->layoutAboutToBeChanged();
            Q_EMIT m_model->layoutChanged();
        }
        m_view->viewport()->update();
    });
}

QFont MessageBubbleDelegate::textFont() { return smallFont(15); }

QFont MessageBubbleDelegate::smallFont(int px, bool bold) {
    static QHash<int, QFont> fonts;
    // The same key as in metricsOf(), which tells fonts apart by size and weight alone. Bubble
    // fonts should therefore come from here.
    const int key = px * 2 + (bold ? 1 : 0);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        QFont f;
        f.setPixelSize(px);
        f.setBold(bold);
        it = fonts.insert(key, f);
    }
    return *it;
}

// Stacks the parts of a message from top to bottom: quote, picture, text, the `interno` note, song
// or other item, reactions. A part the message lacks keeps a null rectangle, which is what paint()
// tests. The height of `item` is never read, so sizeHint() can pass 0.
MessageBubbleDelegate::Layout MessageBubbleDelegate::layoutFor(const Json& m, const QRect& item) const {
    Layout l;
    // Leaves 12 px at each side of the row, but does not let a narrow row press the bubble below
    // 120, unless kBubbleWidth itself is less.
    const int bw = std::min(kBubbleWidth, std::max(120, item.width() - 24));
    const int cw = bw - 2 * kPad;
    // Own messages stand at the right. right() is the last pixel inside the row, hence the + 1: in
    // a row of 400 from 0, a bubble of 300 starts at 88, ends at 387 and leaves 12 px.
    const int left = isMine(m) ? item.right() - 12 - bw + 1 : item.left() + 12;
    int y = item.top() + kRowMargin + kPad;
    // Puts the next part at y and moves y past it and one gap. The last part leaves a gap too
    // many, which is taken off where `bottom` is computed.
    auto place = [&](int h) {
        const QRect r(left + kPad, y, cw, h);
        y += h + kGap;
        return r;
    };
    // The 16 px of width and 10 px of height are the insets paint() gives the quote's text: 11 and
    // 5 at the sides, 5 above and below. Change them together.
    if (m.contains("respondeA") && m["respondeA"].is_object())
        l.quote = place(wrappedHeight(smallFont(12), cw - 16, quoteText(m["respondeA"]), 2) + 10);
    const QString imageUrl = textOf(m, "imagenUrl");
    const QString text = textOf(m, "mensaje");
    if (!imageUrl.isEmpty()) {
        // A failed picture has another height than a loading one, so the cached height of its rows
        // is good only until the load fails.
        const bool failed = m_images->state(imageUrl) == ChatImages::State::Failed;
        l.image = place(failed ? kFailedImageHeight : cw * 3 / 4);
        if (!text.isEmpty()) y += 8 - kGap > 0 ? 8 - kGap : 0;  // an 8 px gap before the text
    }
    if (!text.isEmpty()) l.text = place(wrappedHeight(textFont(), cw, text));
    if (isPlayableSong(m)) {
        const Json& link = m["enlace"];
        // Only the boolean true counts; a text or a number does not bring the note.
        if (link.contains("interno") && link["interno"].is_boolean() && link["interno"].get<bool>()) l.interno = place(16);
        // The song card itself lies over this box (LiveSongCards).
        l.song = place(LiveSongCards::cardHeight(true));
    } else if (hasLink(m)) {
        l.other = place(kOtherHeight);
    }
    const auto found = m.find("reacciones");
    // An empty array to refer to when the field is missing or no array, which avoids copying the
    // reactions for each measurement.
    static const Json none = Json::array();
    const Json& reactions = found != m.end() && found->is_array() ? *found : none;
    if (!reactions.empty()) {
        const QFontMetrics& fm = metricsOf(smallFont(13));
        int x = left + kPad;
        int rowTop = y;
        for (const Json& c : reactions) {
            const int w = fm.horizontalAdvance(chipText(c)) + 18;
            // The first chip of a row never wraps, so one wider than the bubble stays where it is
            // instead of leaving an empty row. With 200 px of room and chips of 60, three fit (the
            // third ends at 190) and the fourth starts a row 31 px lower.
            if (x > left + kPad && x + w > left + kPad + cw) {
                x = left + kPad;
                rowTop += kChipHeight + 5;
            }
            l.chips.append({QRect(x, rowTop, w, kChipHeight), textOf(c, "tipo")});
            x += w + 5;
        }
        y = rowTop + kChipHeight + kGap;
    }
    // Swaps the last gap for the bottom padding. A message with no parts at all still gets a
    // bubble 2 * kPad + 10 high.
    const int bottom = std::max(y - kGap + kPad, item.top() + kRowMargin + 2 * kPad + 10);
    l.bubble = QRect(left, item.top() + kRowMargin, bw, bottom - item.top() - kRowMargin);
    l.height = l.bubble.height() + 2 * kRowMargin;
    return l;
}

// The height comes from the model's cache, or is measured once and stored there. Width alone
// decides it, so the row is laid out at the origin.
QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    int h = m_model->cachedHeight(index.row(), width);
    if (h < 0) {
        h = layoutFor(m_model->at(index.row()), QRect(0, 0, width, 0)).height;
        m_model->storeHeight(index.row(), width, h);
    }
    return QSize(width, h);
}

// Tells what lies under `p`. `item` has to be the rectangle the row is painted in, since the
// layout is worked out from it anew. A point beside the bubble gives the default answer.
MessageBubbleDelegate::Hit MessageBubbleDelegate::hitAt(const QModelIndex& index, const QRect& item, QPoint p) const {
    if (!index.isValid()) return {};
    const Json& m = m_model->at(index.row());
    const Layout l = layoutFor(m, item);
    if (!l.bubble.contains(p)) return {};
    for (const auto& chip : l.chips)
        if (chip.first.contains(p)) return {Part::Chip, chip.second};
    // Chips are tested first because they lie inside the bubble, and with a link all the rest of
    // the bubble counts as the link, its text included.
    if (hasLink(m)) return {Part::Link, {}};
    return {Part::Bubble, {}};
}

// Draws the parts for which layoutFor() gave a rectangle, in the order they are stacked. The song
// box is left empty, as its card is a separate one above the list.
void MessageBubbleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Json& m = m_model->at(index.row());
    const Layout l = layoutFor(m, option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool mine = isMine(m);
    QLinearGradient g(l.bubble.topLeft(), l.bubble.bottomRight());
    if (mine) {
        QColor a = m_accent;
        a.setAlphaF(0.34);
        g.setColorAt(0, a);
        g.setColorAt(1, QColor::fromRgba(0xFF20121B));
    } else {
        g.setColorAt(0, QColor::fromRgba(0xFF1A1C25));
        g.setColorAt(1, QColor::fromRgba(0xFF111219));
    }
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? QColor(255, 255, 255, 150) : QColor(255, 255, 255, 22), 1));
    p->setBrush(g);
    // Half a pixel inward puts the 1 px outline on whole pixels and inside the bubble.
    p->drawRoundedRect(QRectF(l.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    // Texts are drawn as typed: drawText never reads markup.
    if (!l.quote.isNull()) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 14));
        p->drawRoundedRect(l.quote, 8, 8);
        p->setBrush(m_accent);
        p->drawRect(QRect(l.quote.left(), l.quote.top(), 3, l.quote.height()));
        p->setFont(smallFont(12));
        p->setPen(QColor(255, 255, 255, 150));
        const QRect tr = l.quote.adjusted(11, 5, -5, -5);
        QFontMetrics fm(p->font());
        const QString q = quoteText(m["respondeA"]);
        // The quote box holds two lines at most. A longer quote is shortened to twice the text
        // width less 20 px, which allows for the room lost where the first line breaks; the clip
        // cuts what still sticks out.
        const bool two = fm.boundingRect(tr.adjusted(0, 0, 0, 10000), Qt::TextWordWrap, q).height() > fm.lineSpacing() * 2;
        p->setClipRect(tr);
        p->drawText(QRectF(tr), two ? fm.elidedText(q, Qt::ElideRight, tr.width() * 2 - 20) : q, wrapping());
        p->setClipping(false);
    }
    if (!l.image.isNull()) {
        const QString url = textOf(m, "imagenUrl");
        QPainterPath clip;
        clip.addRoundedRect(QRectF(l.image), 14, 14);
        // The inner save and restore keep the rounded clip to the picture; without them the text
        // below would be clipped away.
        p->save();
        p->setClipPath(clip);
        p->fillRect(l.image, QColor(255, 255, 255, 12));
        const qreal dpr = m_view ? m_view->devicePixelRatioF() : 1.0;
        // paint() is const, yet image() may start a load and fill its caches, hence the cast. This
        // is where a row on screen first asks for its picture.
        const QImage img = const_cast<ChatImages*>(m_images)->image(url, l.image.width(), dpr);
        if (!img.isNull()) {
            p->drawImage(l.image, img);
        } else if (m_images->state(url) == ChatImages::State::Failed) {
            p->drawPixmap(QRect(l.image.center().x() - 18, l.image.center().y() - 18, 36, 36),
                          AppIcons::pixmap(QStringLiteral("link-variant-off"), QColor(255, 255, 255, 110), 36, dpr));
        } else {
            p->setPen(QPen(QColor(255, 255, 255, 120), 3));
            p->setBrush(Qt::NoBrush);
            // Qt counts angles in sixteenths of a degree: the arc starts at the top and runs three
            // quarters round clockwise.
            p->drawArc(QRect(l.image.center().x() - 14, l.image.center().y() - 14, 28, 28), 90 * 16, -270 * 16);
        }
        p->restore();
    }
    if (!l.text.isNull()) {
        p->setFont(textFont());
        p->setPen(Qt::white);
        // Font, width and wrapping have to match what layoutFor() measured, or lines would run out
        // of the box.
        p->drawText(QRectF(l.text), textOf(m, "mensaje"), wrapping());
    }
    if (!l.interno.isNull()) {
        p->setFont(smallFont(11, true));
        p->setPen(QColor::fromRgb(0x4ADE80));
        p->drawPixmap(QRect(l.interno.left(), l.interno.top(), 14, 14),
                      AppIcons::pixmap(QStringLiteral("lock"), QColor::fromRgb(0x4ADE80), 14));
        p->drawText(l.interno.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    QStringLiteral("Disponible en este chat · no caduca"));
    }
    if (!l.other.isNull()) {
        // Another shared item (a playlist, a song without id): its cover,
        // title, subtitle and what a tap opens.
        const Json& link = m["enlace"];
        const Json content = mapOf(link, "contenido");
        const QRect card = l.other;
        const int coverSide = 72;
        const QRect cover(card.left(), card.center().y() - coverSide / 2, coverSide, coverSide);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 18));
        p->drawRoundedRect(cover, 10, 10);
        // The shared item's cover (web addresses only), the note or the
        // playlist sign while it loads or when there is none.
        const QString coverUrl = coverAddress(content);
        const QImage art = coverUrl.isEmpty() ? QImage() : m_images->image(coverUrl, coverSide, p->device()->devicePixelRatioF());
        if (!art.isNull()) {
            // image() returns a 4:3 cut, so the middle square is taken for the cover. At a ratio
            // of 1 it is 72 by 54, and the square of 54 starts at x = 9.
            const int side = std::min(art.width(), art.height());
            QPainterPath round;
            round.addRoundedRect(QRectF(cover), 10, 10);
            p->save();
            p->setClipPath(round, Qt::IntersectClip);
            p->drawImage(QRectF(cover), art, QRectF((art.width() - side) / 2.0, (art.height() - side) / 2.0, side, side));
            p->restore();
        } else {
            p->drawPixmap(QRect(cover.center().x() - 12, cover.center().y() - 12, 24, 24),
                          AppIcons::pixmap(link.value("tipo", "") == "playlist" ? QStringLiteral("playlist-music")
                                                                                : QStringLiteral("music-note"),
                                           QColor(255, 255, 255, 120), 24));
        }
        // The texts take what is left beside the cover, and title and subtitle are shortened to
        // that width.
        const int tx = cover.right() + 10;
        const int tw = card.right() - tx;
        const bool playlist = textOf(link, "tipo") == QLatin1String("playlist");
        QString title = textOf(content, "titulo");
        QString subtitle = textOf(content, "artista");
        if (title.isEmpty()) title = QStringLiteral("Contenido compartido");
        if (subtitle.isEmpty()) subtitle = playlist ? QStringLiteral("Playlist") : QStringLiteral("Vexa Rodiz");
        const QString last = playlist ? QStringLiteral("Abrir playlist compartida") : QStringLiteral("Contenido de Vexa Rodiz");
        p->setPen(Qt::white);
        p->setFont(smallFont(14, true));
        QFontMetrics fmt(p->font());
        p->drawText(QRect(tx, card.top() + 6, tw, fmt.height()), Qt::AlignLeft, fmt.elidedText(title, Qt::ElideRight, tw));
        p->setFont(smallFont(12));
        p->setPen(QColor(255, 255, 255, 150));
        QFontMetrics fms(p->font());
        p->drawText(QRect(tx, card.top() + 28, tw, fms.height()), Qt::AlignLeft,
                    fms.elidedText(subtitle, Qt::ElideRight, tw));
        p->setFont(smallFont(11));
        p->drawText(QRect(tx, card.top() + 50, tw, fms.height()), Qt::AlignLeft, last);
    }
    const Json reactions = listOf(m, "reacciones");
    p->setFont(smallFont(13));
    // Chips were laid out in the order of this same list, so one index serves both; the double
    // bound keeps it inside each.
    for (int i = 0; i < l.chips.size() && size_t(i) < reactions.size(); ++i) {
        const Json& c = reactions[size_t(i)];
        // The user's own reaction is filled with the accent, and again only the boolean true
        // counts.
        const bool own = c.is_object() && c.contains("mio") && c["mio"].is_boolean() && c["mio"].get<bool>();
        QColor tint = m_accent;
        tint.setAlphaF(0.25);
        p->setPen(Qt::NoPen);
        p->setBrush(own ? tint : QColor(255, 255, 255, 20));
        p->drawRoundedRect(l.chips[i].first, 13, 13);
        p->setPen(Qt::white);
        p->drawText(l.chips[i].first, Qt::AlignCenter, chipText(c));
    }
    p->restore();
}
