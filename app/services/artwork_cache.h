#pragma once
#include "domain/app_preference_enums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <memory>
#include <optional>

class ArtworkDiskCache;

// Decoded images kept in memory, limited by count and by bytes; the least
// recently used go first. The display mode sets the limits.
class ImageMemoryCache {
public:
    static ImageMemoryCache& instance();

    static constexpr int kDefaultMaxImages = 220;
    static constexpr qint64 kDefaultMaxBytes = 48LL * 1024 * 1024;
    static constexpr int kEconomyMaxImages = 8;
    static constexpr qint64 kEconomyMaxBytes = 4LL * 1024 * 1024;

    void setLimits(int maxImages, qint64 maxBytes);
    int maximumSize() const { return m_maxImages; }
    qint64 maximumSizeBytes() const { return m_maxBytes; }
    int count() const { return static_cast<int>(m_order.size()); }
    qint64 bytes() const { return m_bytes; }

    std::optional<QImage> find(const QString& key);
    // An image larger than the byte limit is not kept.
    void insert(const QString& key, const QImage& image);
    void clear();

private:
    void trim();
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes = 0;
    };
    std::list<Entry> m_order;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_maxImages = kDefaultMaxImages;
    qint64 m_maxBytes = kDefaultMaxBytes;
    qint64 m_bytes = 0;
};

// Bounds of one image load: pictures that other people post are refused
// unless they come from the web, and neither their bytes nor their decoded
// size may pass a limit (the decoder is asked for the size first).
struct ImageLoadLimits {
    // Every picture: decoded at most this many pixels on its long side (the
    // largest a cover is shown, at twice the pixels of the screen), and
    // refused when it declares more pixels than this.
    static constexpr int kLongestDecodedSide = 2048;
    static constexpr qint64 kMaxSourcePixels = 64LL * 1000 * 1000;
    bool webOnly = false;
    qint64 maxBytes = 4LL * 1024 * 1024;
    qint64 maxDecodedBytes = 0;  // 0: the image reader's own limit
};

// Decodes `bytes` at most ImageLoadLimits::kLongestDecodedSide pixels on its
// long side, refusing (a null image) before any pixel is allocated a picture
// that declares more than kMaxSourcePixels, or whose decoded pixels would
// pass `maxDecodedBytes` (0: no such bound). For every picture that comes
// from the service or from other people.
QImage decodeBoundedImage(const QByteArray& bytes, qint64 maxDecodedBytes = 0);

// One disk cache profile for cover images: its own store folder, the age
// after which an image is fetched again, and the most images it keeps.
class ArtworkCacheProfile {
public:
    ArtworkCacheProfile(QString storeName, qint64 staleAfterMs, int maxImages);
    ~ArtworkCacheProfile();

    const QString& storeName() const { return m_storeName; }
    qint64 staleAfterMs() const { return m_staleAfterMs; }
    int maxImages() const { return m_maxImages; }
    QString folder() const;

    // The image behind `source`: an http(s) URL (memory, then a fresh disk
    // copy, then the network; a stale copy when the network fails) or a local
    // file path. A null image when nothing could be decoded; placeholders are
    // the caller's business.
    QCoro::Task<QImage> loadImage(QString source);
    QCoro::Task<QImage> loadImage(QString source, ImageLoadLimits limits);
    // Images stored on disk now.
    int storedCount() const;
    void clearDisk();

private:
    QString m_storeName;
    qint64 m_staleAfterMs;
    int m_maxImages;
    std::unique_ptr<ArtworkDiskCache> m_disk;
};

// The three disk cache profiles, created on first use and kept for the
// process; the screens pick one from the cacheAggressiveness setting.
class ArtworkCacheManager {
public:
    static ArtworkCacheProfile& aggressive();  // 7 days, 250 images
    static ArtworkCacheProfile& balanced();    // 14 days, 400 images
    static ArtworkCacheProfile& relaxed();     // 30 days, 600 images
    static ArtworkCacheProfile& fromPreference(CacheAggressiveness preference);

    // Folder holding the stores (the user's cache folder unless set).
    static QString rootFolder();
    // Tests: put the stores under another folder (profiles are re-created).
    static void setRootFolderForTests(const QString& folder);
};
