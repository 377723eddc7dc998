#pragma once
#include "platform/json.h"
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <QString>
#include <memory>

class QSqlDatabase;

namespace sqlite_read_only {
// What a reader made of one read-only open.
enum class Attempt { Read, TryNext, GiveUp };
// Reads a SQLite file that the disk does not let us open for writing (full,
// read-only): opened read-only first (sees the write-ahead log), then as an
// unchanging file (needs no shared-memory file beside it, which a read-only
// folder cannot get). `read` runs on each connection that opened; after a
// `Read` the connection named `connection` stays open when `keepOpen`, and
// otherwise (and after every other outcome) it is closed and removed.
bool open(const QString& path, const QString& connection, const std::function<Attempt(QSqlDatabase&)>& read,
          bool keepOpen);
}  // namespace sqlite_read_only

// Persistent key-to-JSON-map store: each named box is its own SQLite file in
// a folder. Keys and values are always bound as SQL parameters.
class Box {
public:
    // Opens (creating when needed) the box `name` in `folder`; null on failure.
    // A file that is not a database or is damaged is moved aside
    // ("<file>.corrupt-<ms>") and an empty box takes its place.
    static std::shared_ptr<Box> open(const QString& name, const QString& folder);
    ~Box();

    QString name() const { return m_name; }
    bool isOpen() const { return m_open; }
    // The box was opened empty after its damaged file was moved aside.
    bool wasRebuilt() const { return m_rebuilt; }
    // Opened for reading only, as the disk allows no more (full, read-only):
    // what was saved reads back, every write fails.
    bool isReadOnly() const { return m_readOnly; }
    bool isEmpty() const;
    int size() const;
    bool clear();
    bool put(const QString& key, const Json& value);
    // Writes all entries in one transaction: all of them land or none.
    bool putAll(const QList<QPair<QString, Json>>& entries);
    // Clears the box and writes the entries in the same transaction.
    bool replaceAll(const QList<QPair<QString, Json>>& entries);
    // One transaction for a change of many entries: the box is emptied first
    // when `clearFirst`, then the `removed` keys go and `count` entries are
    // written, each made by `entryAt(i)` only when its turn comes (a large
    // change is never held whole as maps). All of it lands or none: a
    // failure leaves the box as it was.
    bool applyChanges(const QStringList& removed, int count,
                      const std::function<QPair<QString, Json>(int)>& entryAt, bool clearFirst = false);
    bool remove(const QString& key);
    std::optional<Json> get(const QString& key) const;
    // Every value, in ascending key order.
    QList<Json> values() const;
    // The same one value at a time, so a large box is never held whole as
    // parsed maps; stops early when `each` answers false. False when the box
    // could not be read.
    bool forEachValue(const std::function<bool(Json&&)>& each) const;
    QStringList keys() const;
    void close();

    // File name of a box: the name with everything but letters, digits, "_"
    // and "-" percent-encoded, so a name can never leave its folder.
    static QString fileNameFor(const QString& name);

    // Tests: the next `n` statements of writes run, the one after fails (as
    // a full disk would fail it); a negative count turns the failure off.
    static void setStatementsLeftForTests(int n);

private:
    Box(QString name, QString path);
    bool write(const std::function<bool()>& body);
    void _openReadOnly();
    // Whether the box at `path` was already reported read-only; records
    // that it is (or, when false, that it is writable again).
    static bool reportedReadOnly(const QString& path, bool readOnly);
    QString m_name;
    QString m_writeError;  // why it could not be opened for writing
    QString m_path;
    QString m_connection;
    bool m_open = false;
    bool m_damaged = false;
    bool m_rebuilt = false;
    bool m_readOnly = false;
};
