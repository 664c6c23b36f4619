#pragma once
// What the service accepted, today and yesterday, so that the user can see exactly what this computer
// reported. Kept in its own file beside "tracker.json" ("sent.json"): a damaged or unwritable journal never
// touches the state, and it is only ever a view of what already left the computer.

#include "app/core/background.h"
#include "app/core/json.h"
#include "app/core/timefmt.h"

#include <QDate>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <unordered_set>
#include <vector>

class SentJournal {
public:
    explicit SentJournal(QString folder);
    // Waits for the writes on their way.
    ~SentJournal();
    SentJournal(const SentJournal&) = delete;
    SentJournal& operator=(const SentJournal&) = delete;

    QString _file() const;

    // Oldest first; each entry: "kind" ("block", "apps", "action", "idle" or "shot"), "sent_at", "body",
    // and "path" for actions.
    Json entries = Json::array();

    // Reads the file (anything unreadable counts as empty) and drops what is older than yesterday; true
    // when the file holds something that was dropped.
    bool load(Instant now);
    // An accepted request: the parts of it the view shows. A block or summary sent again (it grew) replaces
    // its earlier entry. False when the path is nothing the view lists.
    bool record(const QString& path, const Json& body, Instant sentAt);
    // The body of the newest sending of this kind ("block" or "apps") for the window starting at
    // startedAt (as the body writes it), or null: what the service holds for that window now.
    const Json* sentWindow(const std::string& kind, const std::string& startedAt) const;
    // Drops entries sent before yesterday (local time); true when something went.
    bool prune(Instant now);
    // While titles are off, none is kept; switching them off removes the ones already here (true when
    // there were any).
    bool setTitles(bool keep);
    bool titles() const { return keepTitles; }

    // Appends what was recorded since the last save; after a prune, a change of titles, a damaged file or
    // once the file holds twice the entries it needs, writes it whole through a temporary file and a rename.
    // Readable by the user only. The text is made here; the disk work runs on a thread of the journal's own,
    // one write at a time in the order of the saves. Ends when it is in the file. Throws std::runtime_error
    // when it fails.
    QCoro::Task<> save();
    // Whether what was recorded should be written now: at once for a whole rewrite or anything new (an
    // action, a window or screenshot not sent before); a newer sending of a window already here (it grew)
    // waits until kAppendEvery has passed since the last write this answered yes for. A window sent again
    // at every pass then costs a line every few minutes instead of a page every pass; a kill loses at most
    // that much of its growth in the view, never any work (it is already with the service).
    bool due(Instant now);
    static constexpr std::chrono::seconds kAppendEvery{300};
    // Sign-out: the file and the entries go (after the writes on their way).
    void remove();
    bool _writing() const { return jobs.busy(); }

    // Entries bound for the journal from one day of heavy use stay far below this; it only guards the file
    // against a clock that jumps about.
    static constexpr std::size_t kMaxEntries = 4000;

private:
    void _put(Json entry);
    static std::optional<std::string> _keyOf(const Json& entry);
    void _reindex();
    struct Job {
        QByteArray text;
        bool whole = false;
        qint64 at = 0; // an append goes in place of the closing "\n]\n" of a file of at + 3 bytes
    };
    static QString _write(const Job& job, const QString& file); // the error, empty when none

    QString dir;
    bool keepTitles = false;
    // The file is a JSON array with one entry a line, so that an entry can be appended in place of its
    // closing bracket. It holds fileLines entries (older versions of replaced ones among them) and
    // fileBytes bytes; pending entries are not in it yet. whole: the next save writes it whole.
    std::vector<Json> pending;
    std::unordered_set<std::string> keys; // the keys of the entries held

    std::size_t fileLines = 0;
    qint64 fileBytes = -1;
    bool whole = true;
    std::optional<Instant> lastDue;
    std::optional<QDate> prunedDay; // the local day prune last looked at
    bool freshPending = false;      // something new was recorded since due last said yes
    background::Jobs jobs;
    QThreadPool writer; // one thread
};

// A summary's items with every "title" set to null.
Json withoutTitles(Json summary);
