#pragma once
// A queue kept on disk as an append-only log: one line per change ({"put":ID,"item":…} adds an item, or
// replaces the one of that ID in place; {"del":ID} takes it out), so that a change costs its own bytes, not
// the whole queue's. Items keep the order of their IDs, which only grow. The file is rewritten (through a
// temporary file and a rename) once its dead lines outweigh its live ones.

#include "app/core/background.h"
#include "app/core/json.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class ItemLog {
public:
    explicit ItemLog(QString file);
    // Waits for the writes on their way: what a finished commit promised is in the file.
    ~ItemLog();
    ItemLog(const ItemLog&) = delete;
    ItemLog& operator=(const ItemLog&) = delete;

    QString file() const { return path; }
    bool exists() const;

    // Reads the file. A whole line that does not decode is skipped; a last line cut short by a kill (no
    // line end) is cut off, so the next line appended starts a line of its own. Unless `repair` is false
    // (a reader beside the writer), what is skipped or cut off is appended to asideFile() and the damaged
    // lines leave the log (rewritten with its live lines).
    void load(bool repair = true);
    // Beside the log: what a load found damaged or cut short, kept for a person to look at.
    QString asideFile() const;
    static constexpr qint64 kMaxAsideBytes = 1024 * 1024;
    // The live items in order, decoded.
    std::vector<std::pair<std::uint64_t, Json>> items() const;
    bool contains(std::uint64_t id) const { return live.count(id) != 0; }
    std::size_t size() const { return live.size(); }
    std::vector<std::uint64_t> ids() const;
    // An ID above every one used so far.
    std::uint64_t newId() { return ++lastId; }

    // Changes are kept in memory until the next commit writes them.
    void put(std::uint64_t id, const Json& item);
    void remove(std::uint64_t id);
    // Every item gone: the next commit leaves an empty file.
    void clear();
    // Replaces the whole file now, on the calling thread, with these items (IDs given in order). For a
    // migration at start-up. Throws std::runtime_error when it fails.
    void reset(const std::vector<std::pair<std::uint64_t, Json>>& items);

    // Appends the changes made since the last commit, one write at a time on a thread of the log's own,
    // flushed to the disk when `sync` (otherwise in the system's cache, which a killed process does not
    // lose); rewrites the file when its dead bytes exceed its live ones. Ends when they are in the file.
    // Throws std::runtime_error when the write failed.
    QCoro::Task<> commit(bool sync = true);

    // Figures for tests and benchmarks.
    qint64 _liveBytes() const { return liveBytes; }
    qint64 _deadBytes() const { return deadBytes; }
    int _rewrites() const { return rewrites; }
    // Writes of either kind still on their way.
    bool _writing() const { return jobs.busy(); }

    // Beyond this many dead bytes, and more dead than live ones, the next commit rewrites the file.
    static constexpr qint64 kMinDeadBytes = 16 * 1024;

private:
    struct Job {
        QByteArray append;
        bool rewrite = false;
        std::vector<QByteArray> lines; // the whole file when rewriting
        bool sync = true;
    };
    struct Outcome {
        QString failure;       // empty when the write succeeded
        bool tailKnown = true; // after a failed append: the file was cut back to where it ended
    };
    static Outcome _run(const Job& job, const QString& path);
    // One line of the file taken into the live items; false when it is not a record of this log.
    bool _take(const QByteArray& record);
    bool _setAside(const QByteArray& bytes) const;

    QString path;
    std::map<std::uint64_t, QByteArray> live; // each live item's put line
    QByteArray pending;                       // lines not yet committed
    bool cleared = false;
    bool unsynced = false;    // lines committed without a flush to the disk
    bool mustRewrite = false; // a write failed: what it left in the file is unknown
    std::uint64_t lastId = 0;
    qint64 liveBytes = 0;
    qint64 deadBytes = 0;
    int rewrites = 0;
    background::Jobs jobs;
    QThreadPool writer; // one thread: the writes reach the file in the order of the commits
};
