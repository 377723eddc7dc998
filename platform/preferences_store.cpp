#include "platform/preferences_store.h"
#include "platform/private_files.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/user_notices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <memory>
#include <utility>

namespace {
std::unique_ptr<PreferencesStore> g_instance;

QByteArray encodeList(const QStringList& list) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << list;
    return out;
}

QStringList decodeList(const QByteArray& data) {
    QStringList list;
    QDataStream s(data);
    s >> list;
    return list;
}
}  // namespace

namespace {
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
    g_instance.reset();
    g_instance = std::make_unique<PreferencesStore>(folder);
    installCleanup();
}

QString PreferencesStore::defaultFolder() {
    // AppDataLocation is built from the organisation and application names
    // that the host sets from the version block.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

PreferencesStore::PreferencesStore(const QString& folder) : m_folder(folder) {
    m_connection = QStringLiteral("prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    m_open = open();
    m_retryWhenFree = !m_open && m_busyAtOpen;
}

void PreferencesStore::retryOpen() {
    // A quick look, no waiting: the file may still be held.
    const auto before = m_values;
    m_quickTry = true;
    const bool opened = open();
    m_quickTry = false;
    if (!opened) {
        // The session goes on as it was; a fault other than a held file
        // stops the retries.
        m_values = before;
        if (!m_busyAtOpen) m_retryWhenFree = false;
        return;
    }
    // What this session changed meanwhile goes on top of what the file holds.
    const auto unsaved = std::exchange(m_unsaved, {});
    for (auto it = unsaved.constBegin(); it != unsaved.constEnd(); ++it) {
        if (it.value())
            m_values.insert(it.key(), *it.value());
        else
            m_values.remove(it.key());
    }
    m_open = true;
    m_retryWhenFree = false;
    VLOG << "✅ Preferencias disponibles de nuevo";
    for (auto it = unsaved.constBegin(); it != unsaved.constEnd(); ++it) {
        if (it.value())
            write(it.key(), it.value()->type, it.value()->value);
        else
            remove(it.key());
    }
    UserNotices::instance().resolve(user_notice::kPreferencesTopic);
}

PreferencesStore::~PreferencesStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {
// SQLite's primary result codes, as the Qt driver reports them in
// QSqlError::nativeErrorCode() (possibly extended: the low byte is the
// primary code).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

int sqliteCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// How long SQLite itself waits for another connection's lock, per attempt.
constexpr int kBusyWaitMs = 1000;
constexpr int kBusyAttempts = 2;

QString memoryOnlyNotice() {
    return QStringLiteral("No se pudieron abrir tus preferencias (disco lleno o sin permiso de escritura). "
                          "Los cambios de esta sesión no se guardarán.");
}
QString busyNotice() {
    return QStringLiteral("Tus preferencias están en uso por otro programa. Los cambios de esta sesión no se guardarán.");
}
QString setAsideNotice() {
    return QStringLiteral("Tus preferencias estaban dañadas: se guardó una copia aparte y se empezó de nuevo.");
}
}  // namespace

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
        default: continue;
        }
        m_values.insert(q.value(0).toString(), Entry{type, v});
    }
    return true;
}

bool PreferencesStore::open() {
    // The profile (name, e-mail, phone, user id) lives here: owner-only.
    private_files::makeFolder(m_folder, true);
    bool setAside = false;
    int busyAttempts = 0;
    const int attempts = m_quickTry ? 1 : kBusyAttempts;
    m_busyAtOpen = false;
    while (true) {
        // Also after an unreadable file was moved aside: its successor is
        // created owner-only too.
        if (!private_files::prepareDatabaseFile(m_path)) {
            VWARN << "⚠️ No se pudo crear el archivo de preferencias:" << m_path;
            UserNotices::instance().post(user_notice::kPreferencesTopic, memoryOnlyNotice());
            break;
        }
        int code = -1;
        {
            QSqlDatabase db = QSqlDatabase::contains(m_connection)
                                  ? QSqlDatabase::database(m_connection, false)
                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_quickTry ? 0 : kBusyWaitMs));
            if (db.open()) {
                QSqlQuery q(db);
                const bool ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                                q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
                                q.exec(QStringLiteral(
                                    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                                    "type INTEGER NOT NULL, value BLOB)")) &&
                                loadAll(q);
                if (ok) {
                    if (setAside) UserNotices::instance().post(user_notice::kPreferencesTopic, setAsideNotice());
                    return true;
                }
                code = sqliteCode(q.lastError());
                VWARN << "⚠️ Preferencias ilegibles:" << q.lastError().text() << "código" << code;
                if (code == kSqliteBusy || code == kSqliteLocked) {
                    // Held by another connection: what can be read still
                    // comes in, so the session and settings survive.
                    QSqlQuery read(db);
                    if (busyAttempts + 1 >= attempts && loadAll(read))
                        VWARN << "⚠️ Preferencias leídas, pero en uso por otro programa";
                }
                db.close();
            } else {
                code = sqliteCode(db.lastError());
                VWARN << "⚠️ No se pudo abrir preferencias:" << db.lastError().text() << "código" << code;
            }
        }
        QSqlDatabase::removeDatabase(m_connection);
        if (code == kSqliteBusy || code == kSqliteLocked) {
            if (++busyAttempts < attempts) continue;
            UserNotices::instance().post(user_notice::kPreferencesTopic, busyNotice());
            m_busyAtOpen = true;
            return false;
        }
        if ((code == kSqliteCorrupt || code == kSqliteNotADatabase) && !setAside && QFileInfo(m_path).isFile()) {
            // Only a file that is not a database, or a damaged one, goes
            // aside: never overwritten in place, and a fresh store follows.
            const QString aside = m_path + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
            VWARN << "⚠️ Preferencias dañadas, se apartan en" << aside;
            QFile::rename(m_path, aside);
            QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::rename(m_path + QStringLiteral("-shm"), aside + QStringLiteral("-shm"));
            setAside = true;
            continue;
        }
        // A full or read-only disk, an I/O error, a folder in the file's
        // place: nothing is moved, the session runs from memory.
        UserNotices::instance().post(user_notice::kPreferencesTopic, memoryOnlyNotice());
        break;
    }
    m_values.clear();
    return false;
}

std::optional<PreferencesStore::Type> PreferencesStore::typeOf(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return it->type;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::String) return std::nullopt;
    return it->value.toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Int) return std::nullopt;
    return it->value.toLongLong();
}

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

bool PreferencesStore::write(const QString& key, Type type, const QVariant& value) {
    if (!m_open && m_retryWhenFree) retryOpen();
    if (!m_open) {
        // Without a disk store the session still works from memory.
        m_values.insert(key, Entry{type, value});
        if (m_retryWhenFree) m_unsaved.insert(key, Entry{type, value});
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO prefs(key, type, value) VALUES(?, ?, ?) "
                             "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(static_cast<int>(type));
    switch (type) {
    case Type::StringList: q.addBindValue(encodeList(value.toStringList())); break;
    case Type::Bool: q.addBindValue(value.toBool() ? 1 : 0); break;
    default: q.addBindValue(value); break;
    }
    if (!q.exec()) {
        VWARN << "⚠️ No se pudo guardar la preferencia" << key << q.lastError().text();
        UserNotices::instance().post(user_notice::kPreferencesTopic,
                                     QStringLiteral("No se pudo guardar un ajuste: el disco está lleno o no admite escritura."));
        return false;
    }
    UserNotices::instance().resolve(user_notice::kPreferencesTopic);
    m_values.insert(key, Entry{type, value});
    return true;
}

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
    if (!m_open) {
        m_values.remove(key);
        if (m_retryWhenFree) m_unsaved.insert(key, std::nullopt);
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) return false;
    m_values.remove(key);
    return true;
}

bool PreferencesStore::clear() {
    if (!m_open && m_retryWhenFree) retryOpen();
    if (!m_open) {
        if (m_retryWhenFree)
            for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) m_unsaved.insert(it.key(), std::nullopt);
        m_values.clear();
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM prefs"))) return false;
    m_values.clear();
    return true;
}

void PreferencesStore::reload() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = open();
    m_retryWhenFree = !m_open && m_busyAtOpen;
    if (m_open) m_unsaved.clear();
}
