#pragma once
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

// Pictures of people (avatars, covers) come from addresses that other
// people typed or that the server relays, so they load only over http(s),
// never from a file or another scheme, and never more than kMaxBytes.
namespace profile_image {
inline constexpr qint64 kMaxBytes = 6LL * 1024 * 1024;
// True for an address this client will fetch: what media_address::fromOutside
// turns into http(s).
bool isLoadableAddress(const QString& address);
// The decoded picture, or a null image when the address is refused, the
// answer fails, is larger than kMaxBytes or is not an image.
QCoro::Task<QImage> load(QString address);
}  // namespace profile_image

// A person's picture: drawn to cover its box (a circle when round), with a
// fill and a symbol while it loads or when it cannot be loaded. A newer
// address wins over a late answer for an older one.
class ProfileImageView : public QWidget {
    Q_OBJECT
public:
    explicit ProfileImageView(bool round, QWidget* parent = nullptr);
    void setAddress(const QString& address);
    // A picture given directly (a file the user picked in this session).
    void setImage(const QImage& image);
    QString address() const { return m_address; }
    bool hasImage() const { return !m_image.isNull(); }
    void setPlaceholder(const QString& icon, const QColor& fill);
    // Framing: scale about the centre and shift in logical pixels.
    void setFraming(double zoom, QPointF shift);

Q_SIGNALS:
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_round;
    QString m_address;
    QImage m_image;
    QString m_icon = QStringLiteral("account");
    QColor m_fill = QColor(0x24, 0x28, 0x3A);
    double m_zoom = 1.0;
    QPointF m_shift;
    int m_generation = 0;
};
