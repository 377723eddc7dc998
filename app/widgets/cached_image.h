#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

class ArtworkCacheProfile;

// A cover or picture from a URL or a local file, through the artwork cache
// of the user's cache setting. A placeholder (a dark rounded square with a
// note) is shown while it loads and when it cannot be loaded. The image
// fills the widget, cropped to keep its proportions.
class CachedImage : public QWidget {
    Q_OBJECT
public:
    explicit CachedImage(QWidget* parent = nullptr);
    // Starts loading `source` (empty: the placeholder only). A newer source
    // wins over an answer that arrives late for an older one.
    void setSource(const QString& source);
    QString source() const { return m_source; }
    bool isLoaded() const { return !m_image.isNull(); }
    void setCornerRadius(int radius);
    void setPlaceholderIcon(const QString& icon);
    // Which disk cache to use (default: the one of the cache setting).
    void setProfile(ArtworkCacheProfile* profile) { m_profile = profile; }

Q_SIGNALS:
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_source;
    QImage m_image;
    int m_radius = 8;
    QString m_icon = QStringLiteral("music-note");
    ArtworkCacheProfile* m_profile = nullptr;
    int m_generation = 0;
};
