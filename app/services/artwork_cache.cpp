/*
 * Loads cover images through three layers: decoded images in memory, encoded files on disk, and
 * the network. ArtworkCacheManager picks one of three lazily created profiles, each with its own
 * disk store, while the profiles share one ImageMemoryCache. loadImage() turns the source into an
 * absolute address, which is the key in both caches, and tries the layers in that order, keeping
 * an expired disk copy as a fallback. Downloaded bytes are stored as received and pass through
 * decodeBoundedImage() each time they are read.
 */
#include "services/artwork_cache.h"
#include "services/media_address.h"

#include <QBuffer>
#include <QImageReader>
#include "platform/private_files.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/app_api_config.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <algorithm>
#include <array>

// ---------------------------------------------------------------------------
// Memory

ImageMemoryCache& ImageMemoryCache::instance() {
    // Never deleted, so the cache stays usable while static objects are destroyed at exit.
    static auto* cache = new ImageMemoryCache();
    return *cache;
}

// Negative limits become 0, and with either limit at 0 insert() keeps nothing. Lowering a limit
// evicts at once rather than at the next insert.
void ImageMemoryCache::setLimits(int maxImages, qint64 maxBytes) {
    m_maxImages = std::max(0, maxImages);
    m_maxBytes = std::max<qint64>(0, maxBytes);
    trim();
}

std::optional<QImage> ImageMemoryCache::find(const QString& key) {
    const auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    // splice() moves the node without invalidating its iterator, so m_index needs no update when
    // an entry becomes the most recent.
    m_order.splice(m_order.begin(), m_order, it.value());
    return m_order.front().image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    // The old entry goes first, so its bytes are not counted twice. It is also gone when the new
    // image is then refused, so inserting a null image under a key removes that key.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        m_order.erase(it.value());
        m_index.erase(it);
    }
    const qint64 size = image.sizeInBytes();
    if (image.isNull() || size > m_maxBytes || m_maxImages == 0) return;
    m_order.push_front(Entry{key, image, size});
    m_index.insert(key, m_order.begin());
    m_bytes += size;
    // The new entry survives this call: it sits at the front and fits the byte limit alone, so
    // trimming from the back stops before reaching it.
    trim();
}

void ImageMemoryCache::clear() {
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

// m_bytes must equal the sum of the entries' sizes. The key is read from the last entry, so the
// index is cleaned before that entry is popped.
void ImageMemoryCache::trim() {
    while (!m_order.empty() && (count() > m_maxImages || m_bytes > m_maxBytes)) {
        m_bytes -= m_order.back().bytes;
        m_index.remove(m_order.back().key);
        m_order.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Disk

// Qt's disk cache (whole files written aside, then renamed into place) with
// a limit on the number of images; the oldest stored go first.
class ArtworkDiskCache : public QNetworkDiskCache {
public:
    explicit ArtworkDiskCache(int maxImages) : m_maxImages(maxImages) {
        // Qt enforces this byte limit itself; the limit on the number of images is applied
        // separately by trimToCount().
        setMaximumCacheSize(512LL * 1024 * 1024);
    }

    QStringList storedFiles() const {
        QStringList files;
        // Qt's disk cache ends its file names in ".d" and spreads them over subfolders, hence the
        // recursive search.
        QDirIterator it(cacheDirectory(), {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }

    void trimToCount() {
        QList<QFileInfo> files;
        for (const QString& f : storedFiles()) files << QFileInfo(f);
        if (files.size() <= m_maxImages) return;
        std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.lastModified() < b.lastModified();
        });
        // With 403 files and a limit of 400, the three with the oldest modification time go.
        // Removal by URL goes through Qt's cache; a file whose metadata gives no URL, or that
        // remove() does not delete, is deleted directly.
        for (qsizetype i = 0; i < files.size() - m_maxImages; ++i) {
            const QUrl url = fileMetaData(files[i].filePath()).url();
            if (!url.isEmpty() && remove(url)) continue;
            QFile::remove(files[i].filePath());
        }
    }

private:
    int m_maxImages;
};

namespace {
std::optional<QString> g_rootForTests;
std::array<std::unique_ptr<ArtworkCacheProfile>, 3> g_profiles;

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kFetchTimeoutMs = 20000;

// `index` must be 0, 1 or 2. The array owns the profiles, so the returned reference holds until
// setRootFolderForTests() drops them.
ArtworkCacheProfile& profile(int index) {
    if (!g_profiles[index]) {
        switch (index) {
        case 0: g_profiles[0] = std::make_unique<ArtworkCacheProfile>("artwork_aggressive_cache", 7 * kDayMs, 250); break;
        case 1: g_profiles[1] = std::make_unique<ArtworkCacheProfile>("artwork_balanced_cache", 14 * kDayMs, 400); break;
        default: g_profiles[2] = std::make_unique<ArtworkCacheProfile>("artwork_relaxed_cache", 30 * kDayMs, 600); break;
        }
    }
    return *g_profiles[index];
}

}  // namespace

ArtworkCacheProfile::ArtworkCacheProfile(QString storeName, qint64 staleAfterMs, int maxImages)
    : m_storeName(std::move(storeName)), m_staleAfterMs(staleAfterMs), m_maxImages(maxImages),
      m_disk(std::make_unique<ArtworkDiskCache>(maxImages)) {
    // Covers show what the user listens to: the store is owner-only (the
    // disk cache would make its folders with the default permissions).
    private_files::makeFolder(folder());
    // The disk cache keeps this path, so a later change of the root folder does not move an
    // existing profile's store.
    m_disk->setCacheDirectory(folder());
}

// Defined here because the header only declares ArtworkDiskCache, and the unique_ptr needs the
// complete type to delete it.
ArtworkCacheProfile::~ArtworkCacheProfile() = default;

QString ArtworkCacheProfile::folder() const { return QDir(ArtworkCacheManager::rootFolder()).filePath(m_storeName); }

int ArtworkCacheProfile::storedCount() const { return static_cast<int>(m_disk->storedFiles().size()); }

void ArtworkCacheProfile::clearDisk() { m_disk->clear(); }

QImage decodeBoundedImage(const QByteArray& bytes, qint64 maxDecodedBytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widened before multiplying: 60000 x 60000 is 3.6 billion, which does not fit an int.
        const qint64 pixels = qint64(size.width()) * size.height();
        if (size.isEmpty() || pixels > ImageLoadLimits::kMaxSourcePixels) return QImage();
        // Counts four bytes per pixel at the declared size, before any scaling. With a bound of 4
        // MiB, 1024 x 1024 just passes and 1025 x 1024 is refused.
        if (maxDecodedBytes > 0 && pixels * 4 > maxDecodedBytes) return QImage();
        const int side = ImageLoadLimits::kLongestDecodedSide;
        // Scaling is asked of the reader before it decodes; a 4096 x 1024 picture comes out as
        // 2048 x 512.
        if (std::max(size.width(), size.height()) > side) reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    } else if (maxDecodedBytes > 0) {
        // The format does not tell its size in advance, so a requested bound cannot be checked and
        // the picture is refused.
        return QImage();
    }
    return reader.read();
}

QCoro::Task<QImage> ArtworkCacheProfile::loadImage(QString source) { return loadImage(std::move(source), ImageLoadLimits()); }

// The parameters are taken by value because the coroutine outlives the caller's temporaries once
// it suspends. The profile must outlive it too, since m_disk is used after the network reply.
QCoro::Task<QImage> ArtworkCacheProfile::loadImage(QString source, ImageLoadLimits limits) {
    auto& memory = ImageMemoryCache::instance();
    if (source.isEmpty()) co_return QImage();
    // A local picture is opened only when it is one of our downloads; any
    // other address is a media address of the service or another person,
    // made absolute by the one rule, and is only ever fetched over http(s).
    const bool ownFile = !limits.webOnly && media_address::isOwnFile(source);
    if (!ownFile) source = media_address::fromOutside(source);
    if (source.isEmpty()) co_return QImage();
    if (auto hit = memory.find(source)) co_return *hit;

    if (ownFile) {
        QFile file(source);
        QImage local;
        // The read is capped as well as the size check, so a file that grows in between still
        // gives the decoder at most maxBytes. Local pictures are kept in memory only.
        if (file.open(QIODevice::ReadOnly) && file.size() <= limits.maxBytes)
            local = decodeBoundedImage(file.read(limits.maxBytes + 1).left(limits.maxBytes), limits.maxDecodedBytes);
        if (!local.isNull()) memory.insert(source, local);
        co_return local;
    }

    const QUrl url(source);
    QImage stale;
    const QNetworkCacheMetaData meta = m_disk->metaData(url);
    if (meta.isValid()) {
        std::unique_ptr<QIODevice> stored(m_disk->data(url));
        const QImage image = stored ? decodeBoundedImage(stored->readAll(), limits.maxDecodedBytes) : QImage();
        if (!image.isNull() && meta.expirationDate().toMSecsSinceEpoch() > Clock::nowMs()) {
            memory.insert(source, image);
            co_return image;
        }
        // Reached when the copy has expired or could not be decoded; in the second case `stale` is
        // null and offers no fallback.
        stale = image;
    }

    HttpRequest request;
    request.url = url;
    request.timeoutMs = kFetchTimeoutMs;
    request.crossOriginRedirects = true;  // covers may sit on a content network
    request.maxBodyBytes = limits.maxBytes;
    const HttpResponse response = co_await Http::send(request);
    const QImage fetched = response.isOk() ? decodeBoundedImage(response.body, limits.maxDecodedBytes) : QImage();
    if (fetched.isNull()) {
        VLOG << "⚠️ [CACHE] Portada no disponible:" << redactSecrets(source)
             << (response.error.isEmpty() ? QString::number(response.status) : response.error);
        // The expired copy goes into memory, so later calls use it without a new request until it
        // is evicted. With no copy nothing is stored, and the next call tries the network again.
        if (!stale.isNull()) memory.insert(source, stale);
        co_return stale;
    }

    QNetworkCacheMetaData fresh;
    fresh.setUrl(url);
    fresh.setSaveToDisk(true);
    fresh.setLastModified(Clock::nowUtc());
    // The age counts from this download and comes from the profile, not from the server's headers.
    fresh.setExpirationDate(QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + m_staleAfterMs, Qt::UTC));
    // A null device means the cache declined the entry; the image is still returned and kept in
    // memory. insert() completes what prepare() began, and trimming follows it so that the new
    // file is counted.
    if (QIODevice* out = m_disk->prepare(fresh)) {
        out->write(response.body);
        m_disk->insert(out);
        m_disk->trimToCount();
    }
    memory.insert(source, fetched);
    co_return fetched;
}

// ---------------------------------------------------------------------------

ArtworkCacheProfile& ArtworkCacheManager::aggressive() { return profile(0); }
ArtworkCacheProfile& ArtworkCacheManager::balanced() { return profile(1); }
ArtworkCacheProfile& ArtworkCacheManager::relaxed() { return profile(2); }

ArtworkCacheProfile& ArtworkCacheManager::fromPreference(CacheAggressiveness preference) {
    switch (preference) {
    case CacheAggressiveness::relaxed: return relaxed();
    case CacheAggressiveness::aggressive: return aggressive();
    // Leaves the switch for the shared return, so a value outside the enum also gets the balanced
    // profile.
    case CacheAggressiveness::balanced: break;
    }
    return balanced();
}

QString ArtworkCacheManager::rootFolder() {
    if (g_rootForTests) return *g_rootForTests;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void ArtworkCacheManager::setRootFolderForTests(const QString& folder) {
    g_rootForTests = folder;
    // The next use creates each profile under the new folder. References obtained earlier become
    // invalid, and images already in ImageMemoryCache stay there.
    for (auto& p : g_profiles) p.reset();
}
