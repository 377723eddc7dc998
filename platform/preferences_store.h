#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// Key-value preferences persisted on disk: settings, the session, window
// bounds and the response cache. Values keep their type (text, integer, real,
// truth value, list of texts). Reads come from an in-memory copy; each write
// is one short SQLite transaction, so a crash leaves the old or the new value.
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

    // Each setter answers whether the value reached the disk; the in-memory
    // copy is only changed when it did.
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool clear();

    // Re-reads everything from disk.
    void reload();

private:
    bool open();
    // Replaces the in-memory copy with the table's rows; false when the
    // table could not be read.
    bool loadAll(QSqlQuery& q);
    bool write(const QString& key, Type type, const QVariant& value);
    // After the file was found held by another program: tries it again
    // without waiting and, once free, stores what the session changed.
    void retryOpen();
    QString m_folder;
    QString m_path;
    QString m_connection;
    bool m_open = false;
    struct Entry {
        Type type;
        QVariant value;
    };
    QHash<QString, Entry> m_values;
    bool m_quickTry = false;
    bool m_busyAtOpen = false;
    // The file was held at open: every change tries it again.
    bool m_retryWhenFree = false;
    // Changes made while running from memory (nothing: removed).
    QHash<QString, std::optional<Entry>> m_unsaved;
};
