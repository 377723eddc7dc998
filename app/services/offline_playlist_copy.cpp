/*
 * Writes playlists to the music folder as separate JSON files and reads them all back as one
 * array. pathFor() builds the file name from the playlist's integer id, and isCopyFileName()
 * recognises such names when readAll() lists the folder, so the two patterns must be changed
 * together.
 */
#include "services/offline_playlist_copy.h"

#include "platform/logging.h"
#include "platform/whole_file.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace offline_playlist_copy {
namespace {
std::optional<qint64> integerId(const Json& playlist) {
    const Json* v = playlist.is_object() ? json::present(playlist, "id") : nullptr;
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    if (!v->is_string()) return std::nullopt;
    // At most 18 digits fit a qint64, whose largest value has 19, so toLongLong() cannot overflow.
    // "-5" is accepted; "1.5" and an empty text are not.
    static const QRegularExpression digits(QStringLiteral("^-?\\d{1,18}$"));
    const QString text = fromStd(v->get<std::string>());
    if (!digits.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}
}  // namespace

bool isCopyFileName(const QString& fileName) {
    // The anchors refuse longer names: "playlist_7.json" matches, "playlist_7.json.tmp" does not.
    static const QRegularExpression pattern(QStringLiteral("^playlist_-?\\d+\\.json$"));
    return pattern.match(fileName).hasMatch();
}

Result<QString> pathFor(const Json& playlist) {
    const auto id = integerId(playlist);
    if (!id) return Result<QString>::failure(QStringLiteral("la playlist no tiene un id numérico"));
    // The name is built from the parsed number, not from the text, so the ids 7, "7" and "007"
    // share playlist_7.json.
    return AppDirectories::musicFile(QStringLiteral("playlist_%1.json").arg(*id));
}

Result<Unit> write(const Json& playlist) {
    const auto fail = [](const QString& error) {
        VWARN << QStringLiteral("Error guardando JSON playlist: ") + error;
        return Result<Unit>::failure(error);
    };
    const auto path = pathFor(playlist);
    if (!path) return fail(path.error());
    // Tests the parent folder of the target, so a missing music folder gets its own message.
    if (!QFileInfo(QFileInfo(path.value()).absolutePath()).isDir()) return fail(QStringLiteral("no existe la carpeta de música"));
    QByteArray bytes;
    // dump() throws on a string that is not valid UTF-8; caught here, it becomes an ordinary
    // logged failure.
    try {
        bytes = QByteArray::fromStdString(playlist.dump());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    const Result<Unit> written = writeWholeFile(path.value(), bytes);
    if (!written) return fail(written.error());
    return Unit{};
}

Result<Json> readAll() {
    const auto dir = AppDirectories::musicDirectory();
    if (!dir) return Result<Json>::failure(dir.error());
    const QDir folder(dir.value());
    if (!folder.exists()) return Result<Json>::failure(QStringLiteral("no existe la carpeta de música"));
    Json out = Json::array();
    // Names are sorted as text, so playlist_10.json comes before playlist_2.json.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (!isCopyFileName(info.fileName())) continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            VWARN << QStringLiteral("Error leyendo playlist offline: ") + file.errorString();
            continue;
        }
        const std::optional<Json> map = json::parse(file.readAll());
        if (!map || !map->is_object()) {
            VWARN << QStringLiteral("Error leyendo playlist offline: ") + info.fileName() +
                         QStringLiteral(" no es un objeto JSON");
            continue;
        }
        out.push_back(*map);
    }
    return out;
}
}  // namespace offline_playlist_copy
