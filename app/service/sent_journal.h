#pragma once
// What the service accepted, today and yesterday, so that the user can see exactly what this computer
// reported. Kept in its own file beside "tracker.json" ("sent.json"): a damaged or unwritable journal never
// touches the state, and it is only ever a view of what already left the computer.

#include "app/core/json.h"
#include "app/core/timefmt.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class SentJournal {
public:
    explicit SentJournal(QString folder);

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
    // Drops entries sent before yesterday (local time); true when something went.
    bool prune(Instant now);
    // While titles are off, none is kept; switching them off removes the ones already here (true when
    // there were any).
    bool setTitles(bool keep);
    bool titles() const { return keepTitles; }

    // Appends what was recorded since the last save; after a prune, a change of titles, a damaged file or
    // once the file holds twice the entries it needs, writes it whole through a temporary file and a rename.
    // Readable by the user only. Throws std::runtime_error when it fails.
    QCoro::Task<> save();
    // Sign-out: the file and the entries go.
    void remove();

    // Entries bound for the journal from one day of heavy use stay far below this; it only guards the file
    // against a clock that jumps about.
    static constexpr std::size_t kMaxEntries = 4000;

private:
    void _put(Json entry);
    static std::optional<std::string> _keyOf(const Json& entry);
    void _rewrite();
    void _append();

    QString dir;
    bool keepTitles = false;
    // The file is a JSON array with one entry a line, so that an entry can be appended in place of its
    // closing bracket. It holds fileLines entries (older versions of replaced ones among them) and
    // fileBytes bytes; pending entries are not in it yet. whole: the next save writes it whole.
    std::vector<Json> pending;
    std::size_t fileLines = 0;
    qint64 fileBytes = -1;
    bool whole = true;
};

// A summary's items with every "title" set to null.
Json withoutTitles(Json summary);
