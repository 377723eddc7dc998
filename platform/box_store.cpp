#include "platform/box_store.h"
#include "platform/private_files.h"
#include "platform/logging.h"

#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

QString Box::fileNameFor(const QString& name) {
    QByteArray enc = name.toUtf8().toPercentEncoding("-_");
    enc.replace(".", "%2E");  // no hidden files, no "." or ".." names
    return QString::fromLatin1(enc) + QStringLiteral(".box.sqlite");
}

namespace {
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

int sqliteCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}
}  // namespace

std::shared_ptr<Box> Box::open(const QString& name, const QString& folder) {
    if (!private_files::makeFolder(folder)) return nullptr;
    const QString path = QDir(folder).filePath(fileNameFor(name));
    std::shared_ptr<Box> box(new Box(name, path));
    if (box->m_open) return box;
    if (!box->m_damaged || !QFileInfo(path).isFile()) return nullptr;
    // A damaged file would fail every start and every save until the user
    // found and deleted it: it is kept aside once and the box starts empty,
    // for its owner to fill again (from the server).
    box->close();
    box.reset();
    const QString aside = path + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    VWARN << "⚠️ Caja dañada" << name << "se aparta en" << aside;
    if (!QFile::rename(path, aside)) return nullptr;
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::rename(path + QStringLiteral("-shm"), aside + QStringLiteral("-shm"));
    std::shared_ptr<Box> fresh(new Box(name, path));
    if (!fresh->m_open) return nullptr;
    fresh->m_rebuilt = true;
    return fresh;
}

Box::Box(QString name, QString path) : m_name(std::move(name)), m_path(std::move(path)) {
    m_connection = QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool prepared = false;  // no link at its names
    bool notOpened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        prepared = private_files::prepareDatabaseFile(m_path);
        if (!prepared || !db.open()) {
            m_writeError = db.lastError().text();
            notOpened = true;
        } else {
            QSqlQuery q(db);
            m_open = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                     q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")) &&
                     q.exec(QStringLiteral("SELECT COUNT(*) FROM entries"));
            if (m_open) {
                reportedReadOnly(m_path, false);
                return;
            }
            const int code = sqliteCode(q.lastError());
            m_damaged = code == kSqliteCorrupt || code == kSqliteNotADatabase;
            m_writeError = q.lastError().text();
            // Only a damaged file is unreadable; any other failure (a full
            // or read-only disk) is told once the read-only open has shown
            // what it is.
            if (m_damaged) VWARN << "⚠️ Caja ilegible" << m_name << m_writeError;
        }
    }
    if (prepared && !m_damaged && QFileInfo(m_path).size() > 0) _openReadOnly();
    if (!m_open && !m_damaged)
        VWARN << (notOpened ? "⚠️ No se pudo abrir la caja" : "⚠️ Caja ilegible") << m_name << m_writeError;
}

bool Box::reportedReadOnly(const QString& path, bool readOnly) {
    // A caller that tries the box for writing again at every save must not
    // repeat the same notice: it is told when the box turns read-only, and
    // again only after it has been writable in between.
    static QMutex mutex;
    static QSet<QString> paths;
    QMutexLocker lock(&mutex);
    if (!readOnly) return paths.remove(path);
    if (paths.contains(path)) return true;
    paths.insert(path);
    return false;
}

void Box::_openReadOnly() {
    // Opening for writing needs room (the write-ahead log's shared-memory
    // file, the table's creation): on a full or read-only disk that fails
    // although what was saved is whole. It is read as it stands; every
    // write then fails, and its caller says so.
    close();
    m_connection = QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto count = [this](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM entries"))) return sqlite_read_only::Attempt::Read;
        const int code = sqliteCode(q.lastError());
        if (code != kSqliteCorrupt && code != kSqliteNotADatabase) return sqlite_read_only::Attempt::TryNext;
        m_damaged = true;
        return sqlite_read_only::Attempt::GiveUp;
    };
    if (!sqlite_read_only::open(m_path, m_connection, count, true)) {
        m_connection.clear();
        return;
    }
    m_open = true;
    m_readOnly = true;
    if (!reportedReadOnly(m_path, true))
        VWARN << "⚠️ Caja" << m_name << "abierta solo para lectura: el disco no admite escrituras" << m_writeError;
}

namespace sqlite_read_only {
bool open(const QString& path, const QString& connection, const std::function<Attempt(QSqlDatabase&)>& read,
          bool keepOpen) {
    const QString base = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    for (const QString& suffix : {QStringLiteral("?mode=ro"), QStringLiteral("?immutable=1")}) {
        Attempt outcome = Attempt::TryNext;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(base + suffix);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            if (db.open()) outcome = read(db);
            if (outcome == Attempt::Read && keepOpen) return true;
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (outcome != Attempt::TryNext) return outcome == Attempt::Read;
    }
    return false;
}
}  // namespace sqlite_read_only

Box::~Box() { close(); }

void Box::close() {
    if (m_connection.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
    m_open = false;
}

bool Box::isEmpty() const { return size() == 0; }

int Box::size() const {
    if (!m_open) return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM entries")) || !q.next()) return 0;
    return q.value(0).toInt();
}

bool Box::write(const std::function<bool()>& body) {
    if (!m_open || m_readOnly) return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) return false;
    if (!body()) {
        db.rollback();
        return false;
    }
    return db.commit();
}

namespace {
int& statementsLeft() {
    static int n = -1;
    return n;
}

// A statement of a write, or the injected failure of the tests.
bool run(QSqlQuery& q) {
    if (statementsLeft() == 0) return false;
    if (statementsLeft() > 0) --statementsLeft();
    return q.exec();
}
}  // namespace

void Box::setStatementsLeftForTests(int n) { statementsLeft() = n; }

bool Box::put(const QString& key, const Json& value) { return putAll({{key, value}}); }

bool Box::putAll(const QList<QPair<QString, Json>>& entries) {
    return applyChanges({}, int(entries.size()), [&](int i) { return entries[i]; });
}

bool Box::replaceAll(const QList<QPair<QString, Json>>& entries) {
    return applyChanges({}, int(entries.size()), [&](int i) { return entries[i]; }, true);
}

bool Box::applyChanges(const QStringList& removed, int count,
                       const std::function<QPair<QString, Json>(int)>& entryAt, bool clearFirst) {
    return write([&] {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (clearFirst) {
            q.prepare(QStringLiteral("DELETE FROM entries"));
            if (!run(q)) return false;
        }
        if (!removed.isEmpty()) {
            q.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
            for (const QString& key : removed) {
                q.bindValue(0, key);
                if (!run(q)) return false;
            }
        }
        if (count > 0) {
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO entries(key, value) VALUES(?, ?)"));
            for (int i = 0; i < count; ++i) {
                const auto [key, value] = entryAt(i);
                q.bindValue(0, key);
                q.bindValue(1, json::dumpText(value));
                if (!run(q)) return false;
            }
        }
        return true;
    });
}

bool Box::clear() { return applyChanges({}, 0, {}, true); }

bool Box::remove(const QString& key) { return applyChanges({key}, 0, {}); }

std::optional<Json> Box::get(const QString& key) const {
    if (!m_open) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM entries WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) return std::nullopt;
    return json::parse(q.value(0).toString());
}

QList<Json> Box::values() const {
    QList<Json> out;
    forEachValue([&](Json&& v) {
        out.push_back(std::move(v));
        return true;
    });
    return out;
}

bool Box::forEachValue(const std::function<bool(Json&&)>& each) const {
    if (!m_open) return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT value FROM entries ORDER BY key"))) return false;
    while (q.next())
        if (auto v = json::parse(q.value(0).toString()))
            if (!each(std::move(*v))) break;
    return true;
}

QStringList Box::keys() const {
    QStringList out;
    if (!m_open) return out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT key FROM entries ORDER BY key"))) return out;
    while (q.next()) out << q.value(0).toString();
    return out;
}
