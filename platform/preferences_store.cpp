/*
 * Keeps typed key-value settings in a hash that answers the reads, and mirrors changes to a SQLite
 * table. A change enters the hash and then goes straight to the file through the store's own
 * connection; when the file is busy it joins a numbered queue that a timer and a pool thread flush
 * in one transaction. If the file is held at open, the session runs from memory and its changes
 * are replayed over the file's contents once it opens. The flags m_open, m_retryWhenFree and
 * m_landing choose the path a call takes; pool code works on copies and does not touch the store.
 */
#include "platform/preferences_store.h"
#include "platform/box_store.h"
#include "platform/private_files.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "platform/pure_work.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <utility>

namespace {
std::unique_ptr<PreferencesStore> g_instance;

// Writes the list in QDataStream's default format, with no version set here or in decodeList().
// The two must change together, or saved lists stop being readable.
QByteArray encodeList(const QStringList& list) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << list;
    return out;
}

// Empty or truncated bytes give an empty list, not an error, so the caller cannot tell them from a
// saved empty list.
QStringList decodeList(const QByteArray& data) {
    QStringList list;
    QDataStream s(data);
    s >> list;
    return list;
}
}  // namespace

namespace {
// Registers the cleanup once per process. Without an application object it returns before setting
// the flag, so a later call can still register it.
void installCleanup() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    // The database connection must close while the application exists.
    qAddPostRoutine([] { g_instance.reset(); });
}
}  // namespace

PreferencesStore& PreferencesStore::instance() {
    if (!g_instance) {
        g_instance = std::make_unique<PreferencesStore>(defaultFolder());
        installCleanup();
    }
    return *g_instance;
}

void PreferencesStore::openInstanceAt(const QString& folder) {
    // The old store goes first: its destructor lands the waiting changes and closes its connection
    // before the new one opens, which matters when both use the same folder.
    g_instance.reset();
    g_instance = std::make_unique<PreferencesStore>(folder);
    installCleanup();
}

bool PreferencesStore::nothingSavedYet() {
    return !g_instance && !QFileInfo::exists(QDir(defaultFolder()).filePath(QString::fromLatin1(kFileName)));
}

QString PreferencesStore::defaultFolder() {
    // AppDataLocation is built from the organisation and application names
    // that the host sets from the version block.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Construction does not report failure: callers ask isOpen(), and the getters work from memory
// either way. The UUID gives each store its own Qt connection name, so two stores in one process
// do not replace each other's connection.
PreferencesStore::PreferencesStore(const QString& folder) : m_folder(folder), m_context(std::make_unique<QObject>()) {
    m_connection = QStringLiteral("prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    m_open = open();
    m_retryWhenFree = !m_open && m_busyAtOpen;
}

void PreferencesStore::retryOpen() {
    // A quick look, no waiting: the file may still be held.
    const auto before = m_values;
    // Makes open() use a single attempt with a zero lock timeout, because this can run inside a
    // setter on the caller's thread.
    m_quickTry = true;
    const bool opened = open();
    m_quickTry = false;
    if (!opened) {
        // The session goes on as it was; a fault other than a held file
        // stops the retries.
        m_values = before;
        // m_busyAtOpen was just set afresh by open(), so it tells whether this latest failure was
        // again a lock.
        if (!m_busyAtOpen) m_retryWhenFree = false;
        return;
    }
    // What this session changed meanwhile goes on top of what the file holds.
    const auto unsaved = std::exchange(m_unsaved, {});
    // First pass, memory alone: open() has just replaced m_values with the file's rows, so the
    // session's values and removals are laid over them before any write runs.
    for (auto it = unsaved.constBegin(); it != unsaved.constEnd(); ++it) {
        if (it.value())
            m_values.insert(it.key(), *it.value());
        else
            m_values.remove(it.key());
    }
    // Both flags must change before the second pass. write() and remove() call retryOpen() while
    // the store is closed and retrying, so replaying earlier would recurse.
    m_open = true;
    m_retryWhenFree = false;
    VLOG << "✅ Preferencias disponibles de nuevo";
    // Second pass, to disk. If the file is taken again midway, write() and remove() move the rest
    // to m_pending, so emptying m_unsaved beforehand loses nothing.
    for (auto it = unsaved.constBegin(); it != unsaved.constEnd(); ++it) {
        if (it.value())
            write(it.key(), it.value()->type, it.value()->value);
        else
            remove(it.key());
    }
    UserNotices::instance().resolve(user_notice::kPreferencesTopic);
}

namespace {
// SQLite's primary result codes, as the Qt driver reports them in
// QSqlError::nativeErrorCode() (possibly extended: the low byte is the
// primary code).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Reduces an extended code to its primary one: 261 & 0xff is 5, which isBusy() recognises. Answers
// -1 when the driver gives no number, a value that matches none of the constants here.
int sqliteCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// How long SQLite itself waits for another connection's lock, per attempt
// at open (before the window) and in the pool's landings. The window's own
// writes never wait: a held file sends the change to the pool.
constexpr int kBusyWaitMs = 1000;
// Each attempt uses a new connection whose statements can wait up to kBusyWaitMs each, so a held
// file can keep the opening thread for two seconds or more.
constexpr int kBusyAttempts = 2;
constexpr int kSqlitePerm = 3;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
// Not constexpr because tests change it; scheduleLanding() reads it each time it arms the timer.
int g_retryDelayMs = 500;

// These two codes mean "try again later". Any other code is handled as damage or as a refusal by
// the disk, so adding one here changes whether a change is queued or kept for this run.
bool isBusy(int code) { return code == kSqliteBusy || code == kSqliteLocked; }

// Why the disk refused, as the user is told it.
QString diskCause(int code, const QString& folder) {
    const QStorageInfo disk(folder);
    // The disk is asked as well as the code, since open() passes -1 when the file could not even
    // be created. Fullness is tested first, so a volume with 0 bytes free is reported as full even
    // if the code says it cannot be opened.
    if (code == kSqliteFull || (disk.isValid() && disk.bytesAvailable() == 0)) return QStringLiteral("el disco está lleno");
    if (code == kSqliteReadOnly || code == kSqlitePerm || code == kSqliteCantOpen || (disk.isValid() && disk.isReadOnly()))
        return QStringLiteral("el disco no admite escritura");
    return QStringLiteral("error del disco");
}

// For a session that starts without the saved values; notKeptNotice() is for one where they were
// read, or were already in use, but new changes cannot be stored.
QString memoryOnlyNotice(const QString& cause) {
    return QStringLiteral("No se pudieron abrir tus preferencias (") + cause +
           QStringLiteral("). Los cambios de esta sesión no se guardarán.");
}
QString notKeptNotice(const QString& cause) {
    return QStringLiteral("No se pueden guardar tus preferencias: ") + cause +
           QStringLiteral(". Los cambios de esta sesión no se guardarán.");
}
QString busyNotice() {
    return QStringLiteral("Tus preferencias están en uso por otro programa: tus cambios se guardarán en cuanto quede libre.");
}
QString setAsideNotice() {
    return QStringLiteral("Tus preferencias estaban dañadas: se guardó una copia aparte y se empezó de nuevo.");
}

// Prepares and binds but does not execute, so the caller picks the connection and reads the error.
// Values are bound by position: key, type, value. loadAll() is the inverse, and a new type needs a
// case in both.
void bindEntry(QSqlQuery& q, const QString& key, PreferencesStore::Type type, const QVariant& value) {
    q.prepare(QStringLiteral("INSERT INTO prefs(key, type, value) VALUES(?, ?, ?) "
                             "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(static_cast<int>(type));
    switch (type) {
    case PreferencesStore::Type::StringList: q.addBindValue(encodeList(value.toStringList())); break;
    // Stored as 1 or 0, which loadAll() turns back with a comparison against zero.
    case PreferencesStore::Type::Bool: q.addBindValue(value.toBool() ? 1 : 0); break;
    default: q.addBindValue(value); break;
    }
}

// A self-contained copy of one waiting change, so the pool thread needs nothing from the store.
// The number comes from Pending and lets the finished handler see whether the key changed again
// meanwhile.
struct Landing {
    QString key;
    std::optional<std::pair<PreferencesStore::Type, QVariant>> value;  // nothing: removed
    quint64 number = 0;
};

// On a pool thread, with a connection of its own: every waiting change in
// one transaction. Answers 0 when they landed, else SQLite's code.
int land(const QString& path, const QList<Landing>& changes) {
    pure_work::reportThread("preferencias");
    // A Qt SQL connection belongs to the thread that created it, so each landing makes its own
    // under a unique name.
    const QString name = QStringLiteral("prefs-landing-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int code = -1;
    {
        // The handle and its queries live in this inner block because they must be gone before
        // removeDatabase() is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
        if (db.open()) {
            QSqlQuery q(db);
            // Takes the write lock up front, so a file held by another writer shows up here,
            // before any change has been applied.
            bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (const Landing& c : changes) {
                if (!ok) break;
                if (c.value) {
                    bindEntry(q, c.key, c.value->first, c.value->second);
                } else {
                    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
                    q.addBindValue(c.key);
                }
                ok = q.exec();
            }
            ok = ok && q.exec(QStringLiteral("COMMIT"));
            // Read before the rollback. A failure anywhere in the chain skips the later
            // statements, so lastError() still belongs to the one that failed.
            code = ok ? 0 : sqliteCode(q.lastError());
            // Undoes a partly applied batch: the caller can send the whole list again without
            // knowing how far it got.
            if (!ok) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        } else {
            code = sqliteCode(db.lastError());
        }
    }
    QSqlDatabase::removeDatabase(name);
    // A failure without a usable code becomes "cannot open", so the caller treats it as a disk
    // refusal and does not retry it as a lock.
    return code == -1 ? kSqliteCantOpen : code;
}

// A template because Pending is a private type of the store that a free function cannot name. The
// hash gives no order, which does no harm: each key appears once, with its latest change.
template <class Waiting>
QList<Landing> landingsOf(const Waiting& pending) {
    QList<Landing> changes;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        Landing c{it.key(), std::nullopt, it->number};
        if (it->entry) c.value = std::make_pair(it->entry->type, it->entry->value);
        changes << c;
    }
    return changes;
}

// Tries of the last landing at exit, each waiting up to kBusyWaitMs.
constexpr int kLastTries = 2;
}  // namespace

PreferencesStore::~PreferencesStore() {
    // Changes still waiting for a file another program held get a last
    // try, on the way out (waiting a little for the lock), so what the user
    // changed just before quitting is not dropped with the process.
    if (m_open && !m_pending.isEmpty()) {
        // Runs land() on this thread, so a lock that stays held delays the exit by about
        // kLastTries × kBusyWaitMs, some two seconds. Landing a change twice is harmless, since an
        // upsert or a delete by key gives the same row again.
        const QList<Landing> changes = landingsOf(m_pending);
        int code = -1;
        for (int attempt = 0; attempt < kLastTries && code != 0; ++attempt) code = land(m_path, changes);
        if (code != 0) VWARN << "⚠️ Preferencias sin guardar al salir:" << changes.size() << "cambios, código" << code;
    }
    {
        // The false argument stops Qt from opening the connection just to hand it over. The block
        // ends the handle's life before the name is removed.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}


void PreferencesStore::setRetryDelayForTests(int ms) { g_retryDelayMs = ms; }

// The hash is cleared after the query has succeeded, so a failed SELECT leaves the values in
// memory untouched.
bool PreferencesStore::loadAll(QSqlQuery& q) {
    if (!q.exec(QStringLiteral("SELECT key, type, value FROM prefs"))) return false;
    m_values.clear();
    while (q.next()) {
        const auto type = static_cast<Type>(q.value(1).toInt());
        QVariant v;
        switch (type) {
        case Type::String: v = q.value(2).toString(); break;
        case Type::Int: v = q.value(2).toLongLong(); break;
        case Type::Double: v = q.value(2).toDouble(); break;
        case Type::Bool: v = q.value(2).toLongLong() != 0; break;
        case Type::StringList: v = decodeList(q.value(2).toByteArray()); break;
        // Continues the while loop: a row with an unknown type number is left out of memory but
        // stays in the file.
        default: continue;
        }
        m_values.insert(q.value(0).toString(), Entry{type, v});
    }
    return true;
}

bool PreferencesStore::loadReadOnly() {
    // Uses a connection name of its own. loadAll() fills m_values as a side effect, and the result
    // says whether that happened.
    return sqlite_read_only::open(
        m_path, m_connection + QStringLiteral("-lectura"),
        [this](QSqlDatabase& db) {
            QSqlQuery q(db);
            return loadAll(q) ? sqlite_read_only::Attempt::Read : sqlite_read_only::Attempt::TryNext;
        },
        false);
}

bool PreferencesStore::open() {
    // The profile (name, e-mail, phone, user id) lives here: owner-only.
    private_files::makeFolder(m_folder, true);
    // Allows one move aside per call, so a replacement that also reads as damaged cannot keep the
    // loop going.
    bool setAside = false;
    int busyAttempts = 0;
    const int attempts = m_quickTry ? 1 : kBusyAttempts;
    // Callers read this after a false result to learn whether trying again later makes sense, so
    // it must start clean on every call.
    m_busyAtOpen = false;
    m_memoryOnly = false;
    while (true) {
        // A link planted at the name is never opened: SQLite would write
        // (and change the mode of) whatever it points to.
        const bool planted = private_files::refuseLink(m_path).has_value();
        const bool existed = !planted && QFileInfo(m_path).isFile();
        // Also after an unreadable file was moved aside: its successor is
        // created owner-only too.
        if (!private_files::prepareDatabaseFile(m_path) && (planted || !existed)) {
            VWARN << "⚠️ No se pudo crear el archivo de preferencias:" << m_path;
            UserNotices::instance().post(user_notice::kPreferencesTopic, memoryOnlyNotice(diskCause(-1, m_folder)));
            break;
        }
        int code = -1;
        bool read = false;
        {
            // The inner block destroys the handle and queries before removeDatabase() below. On
            // success the function returns from inside it, leaving the connection registered under
            // m_connection for write(), remove() and clear().
            QSqlDatabase db = QSqlDatabase::contains(m_connection)
                                  ? QSqlDatabase::database(m_connection, false)
                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_quickTry ? 0 : kBusyWaitMs));
            if (db.open()) {
                QSqlQuery q(db);
                // What is saved comes in before anything is written: a disk
                // that refuses the writes below still gives the session.
                read = loadAll(q);
                // prepareDatabaseFile() creates an empty file, which SQLite accepts as a database
                // without tables, so a first start fails the SELECT this way. The text is matched
                // because SQLite reports a missing table under its generic error code.
                const bool fresh = !read && q.lastError().text().contains(QLatin1String("no such table"));
                if (fresh) m_values.clear();
                if (read || fresh) {
                    // The chain stops at the first failure, so the error read below belongs to
                    // that statement. With WAL, NORMAL survives a crash of the program, though a
                    // power cut can lose the latest commits. A fresh file is loaded again after
                    // the table exists, in case another connection created and filled it in
                    // between.
                    const bool ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                                    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
                                    q.exec(QStringLiteral(
                                        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                                        "type INTEGER NOT NULL, value BLOB)")) &&
                                    (fresh ? loadAll(q) : true) &&
                                    // From now on a held file never makes the caller wait.
                                    q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
                    if (ok) {
                        if (setAside) UserNotices::instance().post(user_notice::kPreferencesTopic, setAsideNotice());
                        return true;
                    }
                }
                code = sqliteCode(q.lastError());
                VWARN << "⚠️ Preferencias no disponibles:" << q.lastError().text() << "código" << code;
                if (isBusy(code) && !read) {
                    // Held by another connection: what can be read still
                    // comes in, so the session and settings survive.
                    QSqlQuery again(db);
                    // busyAttempts is raised further down, hence the +1. With two attempts the
                    // first round gives 1 >= 2 and skips this read, and the second gives 2 >= 2
                    // and takes it; a quick try gives 1 >= 1 at once.
                    if (busyAttempts + 1 >= attempts && loadAll(again)) {
                        read = true;
                        VWARN << "⚠️ Preferencias leídas, pero en uso por otro programa";
                    }
                }
                db.close();
            } else {
                code = sqliteCode(db.lastError());
                VWARN << "⚠️ No se pudo abrir preferencias:" << db.lastError().text() << "código" << code;
            }
        }
        // Drops the failed connection so that the next round, or a later retry, builds a new one.
        QSqlDatabase::removeDatabase(m_connection);
        if (isBusy(code)) {
            if (++busyAttempts < attempts) continue;
            UserNotices::instance().post(user_notice::kPreferencesTopic, busyNotice());
            // The values may be loaded at this point although the result is false; the flag is
            // what turns this failure into later retries.
            m_busyAtOpen = true;
            return false;
        }
        if ((code == kSqliteCorrupt || code == kSqliteNotADatabase) && !setAside && QFileInfo(m_path).isFile()) {
            // Only a file that is not a database, or a damaged one, goes
            // aside: never overwritten in place, and a fresh store follows.
            const QString aside = m_path + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
            VWARN << "⚠️ Preferencias dañadas, se apartan en" << aside;
            QFile::rename(m_path, aside);
            // The WAL and its index go with their database: the copy may need them to be complete,
            // and the new file must not meet a log that belongs to the old one.
            QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::rename(m_path + QStringLiteral("-shm"), aside + QStringLiteral("-shm"));
            setAside = true;
            continue;
        }
        // A full or read-only disk, an I/O error: nothing is moved, the
        // session runs from memory on what the file holds.
        if (!read) read = loadReadOnly();
        // Reached for a non-lock failure that is not being set aside, including a second damaged
        // result.
        const QString cause = diskCause(code, m_folder);
        VWARN << "⚠️ Preferencias solo en memoria (" + cause + (read ? QStringLiteral("), leídas") : QStringLiteral("), sin leer"));
        UserNotices::instance().post(user_notice::kPreferencesTopic, read ? notKeptNotice(cause) : memoryOnlyNotice(cause));
        // Without a successful read, values left from before this call must not pass for what the
        // file holds. retryOpen() puts its own snapshot back afterwards.
        if (!read) m_values.clear();
        m_memoryOnly = true;
        return false;
    }
    // Reached through the break above, when no usable file could be prepared: the session starts
    // empty.
    m_values.clear();
    m_memoryOnly = true;
    return false;
}

std::optional<PreferencesStore::Type> PreferencesStore::typeOf(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return it->type;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    // A value of another type is treated like a missing key; nothing is converted.
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::String) return std::nullopt;
    return it->value.toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Int) return std::nullopt;
    return it->value.toLongLong();
}

// The one getter that widens: a value saved with setInt() as 2 reads as 2.0, and integers beyond
// 2^53 may be rounded. The reverse does not hold, as getInt() refuses a Double.
std::optional<double> PreferencesStore::getDouble(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    if (it->type == Type::Double) return it->value.toDouble();
    if (it->type == Type::Int) return static_cast<double>(it->value.toLongLong());
    return std::nullopt;
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Bool) return std::nullopt;
    return it->value.toBool();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::StringList) return std::nullopt;
    return it->value.toStringList();
}

// Expects the caller to have updated m_values already; this decides just what becomes of the disk
// copy. An empty entry stands for a removal.
void PreferencesStore::keepUnwritten(const QString& key, const std::optional<Entry>& entry, int code) {
    if (isBusy(code)) {
        // Replaces any earlier waiting change for the key and takes a new number, so a landing
        // already under way with the old value will not erase this one.
        m_pending.insert(key, Pending{entry, ++m_pendingNumber});
        UserNotices::instance().post(user_notice::kPreferencesTopic, busyNotice());
        scheduleLanding();
        return;
    }
    // The flag is tested before it is set, so a run of refused writes logs the first one and not
    // each key.
    if (!m_memoryOnly) VWARN << "⚠️ No se pudo guardar la preferencia" << key << "código" << code;
    m_memoryOnly = true;
    UserNotices::instance().post(user_notice::kPreferencesTopic, notKeptNotice(diskCause(code, m_folder)));
}

// Arms one timer at a time: m_landing covers both the wait and the pool run that may follow. It
// serves two cases, a store still closed with changes in m_unsaved, and an open one with changes
// in m_pending; otherwise it does nothing.
void PreferencesStore::scheduleLanding() {
    if (m_landing) return;
    const bool waitingOpen = !m_open && m_retryWhenFree && !m_unsaved.isEmpty();
    if (!waitingOpen && (!m_open || m_pending.isEmpty())) return;
    m_landing = true;
    // m_context is the receiver, so destroying the store cancels the timer and the captured this
    // is not used afterwards.
    QTimer::singleShot(g_retryDelayMs, m_context.get(), [this] {
        // Cleared first, because landPending() and scheduleLanding() both return at once while it
        // is set.
        m_landing = false;
        if (!m_open) {
            if (m_retryWhenFree) retryOpen();
            // Arms the next try if the file is still held. If it has opened, this goes on only
            // when the replay left something in m_pending, and is a no-op when that replay already
            // armed the timer.
            scheduleLanding();
        } else {
            landPending();
        }
    });
}

void PreferencesStore::landPending() {
    if (m_landing || m_pending.isEmpty()) return;
    m_landing = true;
    // A snapshot: setters may keep changing m_pending while the pool writes.
    const QList<Landing> changes = landingsOf(m_pending);
    auto* watcher = new QFutureWatcher<int>(m_context.get());
    // Connected before setFuture() so the end of a quick landing is not missed. The handler runs
    // on the thread of m_context, so it can change the store's members without a lock.
    QObject::connect(watcher, &QFutureWatcher<int>::finished, m_context.get(), [this, watcher, changes] {
        const int code = watcher->result();
        watcher->deleteLater();
        m_landing = false;
        if (code == 0) {
            // Erases just what was written. If the landing carried number 4 for a key and the user
            // changed it meanwhile, the entry now has 5, stays, and is sent by the next
            // landPending().
            for (const Landing& c : changes)
                if (auto it = m_pending.find(c.key); it != m_pending.end() && it->number == c.number) m_pending.erase(it);
            if (m_pending.isEmpty()) {
                VLOG << "✅ Preferencias guardadas en cuanto el archivo quedó libre";
                UserNotices::instance().resolve(user_notice::kPreferencesTopic);
            } else {
                landPending();
            }
            return;
        }
        if (isBusy(code)) {
            scheduleLanding();
            return;
        }
        // The disk refuses now: what waited lives in memory for this run.
        m_pending.clear();
        // The code is not busy here, so nothing is queued under the empty key; the call serves to
        // set the memory-only flag and post the notice.
        keepUnwritten(QString(), std::nullopt, code);
    });
    // The path and the changes are captured by value and this is not, so a landing that outlives
    // the store has nothing of it to touch.
    watcher->setFuture(QtConcurrent::run(pure_work::pool(), [path = m_path, changes] { return land(path, changes); }));
}

bool PreferencesStore::write(const QString& key, Type type, const QVariant& value) {
    // Comes before the insert below: a successful retry reloads m_values from the file, and would
    // overwrite the new value if it were already there.
    if (!m_open && m_retryWhenFree) retryOpen();
    // Memory always takes the change: the session goes on whatever the disk does.
    m_values.insert(key, Entry{type, value});
    if (!m_open) {
        if (m_retryWhenFree) {
            // Kept once per key, so the replay in retryOpen() writes the last value and not each
            // step.
            m_unsaved.insert(key, Entry{type, value});
            scheduleLanding();
        }
        return false;
    }
    if (!m_pending.isEmpty()) {
        // After the changes that wait: a later value must not land first.
        keepUnwritten(key, Entry{type, value}, kSqliteBusy);
        return false;
    }
    // This connection got busy_timeout=0 in open(), so a held file fails at once and the change
    // goes to the queue.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    bindEntry(q, key, type, value);
    if (!q.exec()) {
        keepUnwritten(key, Entry{type, value}, sqliteCode(q.lastError()));
        return false;
    }
    m_memoryOnly = false;
    UserNotices::instance().resolve(user_notice::kPreferencesTopic);
    return true;
}

// The setters differ in the type they pass. Saving a key under another type replaces both its
// value and its type.
bool PreferencesStore::setString(const QString& key, const QString& value) {
    return write(key, Type::String, value);
}
bool PreferencesStore::setInt(const QString& key, qint64 value) { return write(key, Type::Int, value); }
bool PreferencesStore::setDouble(const QString& key, double value) { return write(key, Type::Double, value); }
bool PreferencesStore::setBool(const QString& key, bool value) { return write(key, Type::Bool, value); }
bool PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    return write(key, Type::StringList, value);
}

bool PreferencesStore::remove(const QString& key) {
    if (!m_open && m_retryWhenFree) retryOpen();
    m_values.remove(key);
    if (!m_open) {
        if (m_retryWhenFree) {
            // The removal is recorded even if the key was not in memory, because the file may hold
            // it and would bring it back on the next open.
            m_unsaved.insert(key, std::nullopt);
            scheduleLanding();
        }
        return false;
    }
    if (!m_pending.isEmpty()) {
        keepUnwritten(key, std::nullopt, kSqliteBusy);
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        keepUnwritten(key, std::nullopt, sqliteCode(q.lastError()));
        return false;
    }
    // Deleting a key the table lacks is also a success.
    return true;
}

bool PreferencesStore::clear() {
    if (!m_open && m_retryWhenFree) retryOpen();
    // Taken after the retry, which may bring in more keys from the file, and before the hash is
    // emptied; the fallbacks below need the names.
    const QStringList known = m_values.keys();
    m_values.clear();
    if (!m_open) {
        if (m_retryWhenFree) {
            for (const QString& key : known) m_unsaved.insert(key, std::nullopt);
            scheduleLanding();
        }
        return false;
    }
    // Preset to busy so that, with changes already waiting, the removals queue behind them instead
    // of running first. Waiting values are also in m_values, so each is replaced by its removal.
    int code = kSqliteBusy;
    if (m_pending.isEmpty()) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        // Empties the whole table, including rows whose type loadAll() skipped; the fallback by
        // key covers just the keys known in memory.
        if (q.exec(QStringLiteral("DELETE FROM prefs"))) return true;
        code = sqliteCode(q.lastError());
    }
    for (const QString& key : known) keepUnwritten(key, std::nullopt, code);
    return false;
}

void PreferencesStore::reload() {
    {
        // The block releases the handle before the name is removed, and open() then registers a
        // new connection under it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = open();
    m_retryWhenFree = !m_open && m_busyAtOpen;
    // After a successful open the file's contents win and the unsaved changes are dropped. If it
    // failed they stay, for retryOpen() to replay when the cause was a lock.
    if (m_open) m_unsaved.clear();
}
