#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QObject>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// Key-value preferences persisted on disk: settings, the session, window
// bounds and the response cache. Values keep their type (text, integer, real,
// truth value, list of texts). Reads come from an in-memory copy; each write
// is one short SQLite transaction, so a crash leaves the old or the new value.
//
// The file is read before anything is written to it: a full or read-only
// disk still gives the saved values, and the session runs on them from
// memory (told once). A write that finds the file held by another program
// never waits on the caller's thread: the change is kept in memory and
// written from the app's pool, again and again, until it lands.
class PreferencesStore {
public:
    enum class Type { String = 1, Int = 2, Double = 3, Bool = 4, StringList = 5 };

    // The process-wide store, opened on first use in the per-user data folder.
    static PreferencesStore& instance();
    // Opens (or re-opens) the process-wide store in another folder. Tests use
    // it to point the store at a temporary folder.
    static void openInstanceAt(const QString& folder);
    // The folder the process-wide store lives in when nobody chose another.
    static QString defaultFolder();
    static constexpr const char* kFileName = "preferencias.sqlite";
    // True while the process-wide store is not open and its folder holds no
    // file: a first start, with nothing saved to read. The window is shaped
    // by the defaults then, without opening the store (which would create
    // the file, a write on the way to the first frame).
    static bool nothingSavedYet();

    explicit PreferencesStore(const QString& folder);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    bool isOpen() const { return m_open; }
    QString filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }
    std::optional<Type> typeOf(const QString& key) const;

    // Each getter answers nullopt when the key is missing or holds another type.
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;  // integers read as reals too
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Each setter answers whether the value reached the disk at once. The
    // in-memory copy always takes it: a change that could not be written
    // yet (file held) lands later; one the disk refuses lives for this run.
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool clear();

    // Re-reads everything from disk.
    void reload();

    // Changes kept in memory that are still to be written to the file
    // (held by another program); 0 once they all landed.
    int pendingWrites() const { return m_pending.size(); }
    // True when the disk refused a write (full, read-only): the session
    // runs from memory.
    bool memoryOnly() const { return m_memoryOnly; }
    // How long to wait between two tries of a held file (tests shorten it).
    static void setRetryDelayForTests(int ms);

private:
    bool open();
    // Replaces the in-memory copy with the table's rows; false when the
    // table could not be read.
    bool loadAll(QSqlQuery& q);
    struct Entry {
        Type type;
        QVariant value;
    };
    bool write(const QString& key, Type type, const QVariant& value);
    // Reads the file without writing to it (read-only, then immutable):
    // where the disk cannot be written, the saved values still come in.
    bool loadReadOnly();
    // A change the file refused: busy, it waits for the pool's retry; any
    // other refusal leaves the session running from memory.
    void keepUnwritten(const QString& key, const std::optional<Entry>& entry, int sqliteCode);
    void scheduleLanding();
    void landPending();
    // After the file was found held by another program: tries it again
    // without waiting and, once free, stores what the session changed.
    void retryOpen();
    QString m_folder;
    QString m_path;
    QString m_connection;
    bool m_open = false;
    QHash<QString, Entry> m_values;
    bool m_quickTry = false;
    bool m_busyAtOpen = false;
    // The file was held at open: every change tries it again.
    bool m_retryWhenFree = false;
    // Changes made while running from memory (nothing: removed).
    QHash<QString, std::optional<Entry>> m_unsaved;
    // Changes waiting for the held file, numbered so a landing removes only
    // what it wrote.
    struct Pending {
        std::optional<Entry> entry;
        quint64 number = 0;
    };
    QHash<QString, Pending> m_pending;
    quint64 m_pendingNumber = 0;
    bool m_landing = false;
    bool m_memoryOnly = false;
    // Dies with the store: a landing that ends later finds nobody.
    std::unique_ptr<QObject> m_context;
};
