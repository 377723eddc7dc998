/*
 * Keeps song lyrics as JSON files and can fetch them from the server. The path comes from the song
 * id first, and an id refused there ends the call before the disk is touched. download() passes a
 * usable reply to save(), which wraps write() and turns its outcome into a user notice; load()
 * reads back what write() stored.
 */
#include "services/offline_lyrics_service.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"
#include "services/app_api_config.h"
#include "utils/app_directories.h"

#include <QFile>
#include <QFileInfo>

Result<QString> OfflineLyricsService::_fileFor(const QString& songId) { return AppDirectories::lyricsFilePath(songId); }

Result<Unit> OfflineLyricsService::write(const QString& songId, const Json& lyrics) {
    const auto path = _fileFor(songId);
    if (!path) {
        VWARN << "⚠️ Letra no guardada: " + path.error();
        return Result<Unit>::failure(path.error());
    }
    // Anything but an object becomes an empty one, so that the two keys below can be set. They are
    // set on the copy and replace keys of the same name that came with the lyrics.
    Json copy = lyrics.is_object() ? lyrics : Json::object();
    copy["songId"] = toStd(songId);
    copy["guardadaOfflineEn"] = toStd(Clock::nowIsoUtc());
    auto written = writeWholeFile(path.value(), json::dump(copy));
    if (!written) VWARN << "⚠️ Letra no guardada: " + written.error();
    return written;
}

bool OfflineLyricsService::save(const QString& songId, const Json& lyrics) {
    // An id that cannot name a file is no fault of the disk: nothing to tell.
    if (!_fileFor(songId)) return false;
    // A success clears the notice that an earlier failure posted under the same topic.
    const auto written = write(songId, lyrics);
    if (written)
        UserNotices::instance().resolve(kNoticeTopic);
    else
        UserNotices::instance().post(kNoticeTopic, whole_file::notice(kSaveFailedLead, written.error()));
    return written.ok();
}

std::optional<Json> OfflineLyricsService::load(const QString& songId) {
    const auto path = _fileFor(songId);
    if (!path || !QFileInfo::exists(path.value())) return std::nullopt;
    constexpr qint64 kMaxLyricsFileBytes = 4LL * 1024 * 1024;  // the answer's own cap
    const auto bytes = readWholeFile(path.value(), kMaxLyricsFileBytes);
    if (!bytes || bytes->trimmed().isEmpty()) return std::nullopt;
    auto parsed = json::parse(bytes.value());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// Looks at the file's presence, not its content: a blank file gives true here while load() gives
// nothing. A folder of that name does not count.
bool OfflineLyricsService::exists(const QString& songId) {
    const auto path = _fileFor(songId);
    return path && QFileInfo(path.value()).isFile();
}

Result<Unit> OfflineLyricsService::remove(const QString& songId) {
    const auto path = _fileFor(songId);
    if (!path) return Unit{};  // such an id never had a file
    QFile file(path.value());
    // A file that is already gone counts as removed, so a second call succeeds too.
    if (file.exists() && !file.remove())
        return Result<Unit>::failure(QStringLiteral("FileSystemException: ") + file.errorString());
    return Unit{};
}

namespace {
HttpRequest lyricsRequest(const QString& songId) {
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/canciones/") + AppApiConfig::segment(songId) + QStringLiteral("/letra"));
    request.timeoutMs = OfflineLyricsService::kDownloadTimeoutMs;
    return request;
}
}  // namespace

QCoro::Task<bool> OfflineLyricsService::download(QString songId) {
    // Checked before the request, because a reply for an id that cannot name a file could not be
    // saved anyway.
    if (!AppDirectories::isPlainFileComponent(songId)) co_return false;
    HttpRequest request = lyricsRequest(songId);
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError() || r.status != 200) co_return false;
    const auto text = r.utf8Text();
    if (!text) co_return false;
    const auto reply = json::parse(*text);
    if (!reply || !reply->is_object()) co_return false;
    QString lyricsText;
    if (const Json* t = json::present(*reply, "letra"))
        lyricsText = json::text(*t);
    else if (const Json* t2 = json::present(*reply, "lyrics"))
        lyricsText = json::text(*t2);
    const Json* lines = json::present(*reply, "lines");
    if (!lines) lines = json::present(*reply, "lineas");
    const bool hasLines = lines && lines->is_array() && !lines->empty();
    // Either one is enough: a blank text with one line is saved, a blank text with an empty list
    // is not. Returning here leaves an earlier saved file as it was.
    if (lyricsText.trimmed().isEmpty() && !hasLines) co_return false;
    co_return save(songId, *reply);
}
