#include "app/service/sent_journal.h"

#include "app/service/paths.h"
#include "platform/file_sync.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <qcoro/qcorofuture.h>
#include <set>
#include <stdexcept>
#include <system_error>

namespace {

const QString kFile = QStringLiteral("sent.json");

bool isActionPath(const QString& path) {
    return path == QLatin1String(service_paths::timerStart) ||
           path == QLatin1String(service_paths::timerStop) || path == QLatin1String(service_paths::clockIn) ||
           path == QLatin1String(service_paths::clockOut);
}

Json without(Json body, const char* key) {
    if (body.is_object())
        body.erase(key);
    return body;
}

bool wellFormed(const Json& entry) {
    return entry.is_object() && json::text(entry, "kind") && json::text(entry, "sent_at") &&
           json::object(entry, "body");
}

} // namespace

Json withoutTitles(Json summary) {
    if (Json* items = summary.is_object() && summary.contains("items") ? &summary["items"] : nullptr;
        items && items->is_array())
        for (Json& item : *items)
            if (item.is_object() && item.contains("title"))
                item["title"] = nullptr;
    return summary;
}

SentJournal::SentJournal(QString folder) : dir(std::move(folder)) {
    background::keepOneThread(writer);
}

SentJournal::~SentJournal() {
    writer.waitForDone();
}

QString SentJournal::_file() const {
    return dir + QLatin1Char('/') + kFile;
}

std::optional<std::string> SentJournal::_keyOf(const Json& entry) {
    // Blocks and summaries by their window, screenshots by their time; actions and away answers are each
    // their own.
    const Json* kind = json::find(entry, "kind");
    const Json* body = json::object(entry, "body");
    if (!kind || !kind->is_string() || !body)
        return std::nullopt;
    const std::string& k = kind->get_ref<const std::string&>();
    const char* field = k == "shot" ? "taken_at" : k == "block" || k == "apps" ? "started_at" : nullptr;
    const Json* at = field ? json::find(*body, field) : nullptr;
    if (!at || at->is_null())
        return std::nullopt;
    return k + ' ' + json::dump(*at).toStdString();
}

bool SentJournal::load(Instant now) {
    entries = Json::array();
    keys.clear();
    prunedDay.reset();
    pending.clear();
    whole = true;
    fileLines = 0;
    fileBytes = -1;
    QFile file(_file());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    // Whole, or (after a kill in the middle of an append) line by line: every entry is one line.
    std::vector<Json> found;
    bool damaged = false;
    if (const std::optional<Json> parsed = json::parse(text, json::kMaxDepth + 4);
        parsed && parsed->is_array()) {
        found.assign(parsed->begin(), parsed->end());
    } else {
        damaged = true;
        for (QByteArray line : text.split('\n')) {
            line = line.trimmed();
            if (line.startsWith('['))
                line.remove(0, 1);
            if (line.endsWith(','))
                line.chop(1);
            if (line.isEmpty() || line == "]")
                continue;
            if (std::optional<Json> entry = json::parse(line, json::kMaxDepth + 2))
                found.push_back(std::move(*entry));
        }
    }
    const std::size_t lines = found.size();
    // Later lines are newer sendings of the same window: the last one of each key stays.
    std::set<std::string> seen;
    std::vector<bool> keep(found.size(), false);
    for (std::size_t i = found.size(); i-- > 0;) {
        if (!wellFormed(found[i])) {
            damaged = true;
            continue;
        }
        const auto key = _keyOf(found[i]);
        keep[i] = !key || seen.insert(*key).second;
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (keep[i])
            entries.push_back(std::move(found[i]));
    if (entries.size() > kMaxEntries) {
        entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(entries.size() - kMaxEntries));
        damaged = true;
    }
    _reindex();
    const bool dropped = prune(now);
    // A file as this program writes it is appended to from here on; anything else is written whole.
    if (!damaged && !dropped && !entries.empty() && text.endsWith("\n]\n")) {
        whole = false;
        fileLines = lines;
        fileBytes = text.size();
    }
    return dropped || damaged;
}

void SentJournal::_put(Json entry) {
    // The newest sending of a window or screenshot is the one that counts; there is at most one earlier.
    // Only a key already here is looked for (a batch of 300 new blocks would otherwise scan the whole
    // journal 300 times); the one it replaces is most often near the end.
    const auto key = _keyOf(entry);
    const bool fresh = !key || keys.insert(*key).second;
    freshPending = freshPending || fresh;
    if (!fresh)
        for (auto it = entries.end(); it != entries.begin();) {
            --it;
            if (_keyOf(*it) == key) {
                entries.erase(it);
                break;
            }
        }
    if (!whole) {
        // An older sending still waiting to be written is replaced: only the newest reaches the file.
        if (!fresh)
            std::erase_if(pending, [&](const Json& waiting) { return _keyOf(waiting) == key; });
        pending.push_back(entry);
    }
    entries.push_back(std::move(entry));
    if (entries.size() > kMaxEntries) {
        entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(entries.size() - kMaxEntries));
        whole = true;
        _reindex();
    }
}

bool SentJournal::record(const QString& path, const Json& body, Instant sentAt) {
    if (!body.is_object())
        return false;
    const std::string at = timefmt::iso(sentAt);
    const auto entry = [&](const char* kind, Json content) {
        Json e = Json::object();
        e["kind"] = kind;
        e["sent_at"] = at;
        e["body"] = std::move(content);
        return e;
    };
    if (path == QLatin1String(service_paths::activity)) {
        const Json* blocks = json::find(body, "blocks");
        if (!blocks || !blocks->is_array())
            return false;
        for (const Json& block : *blocks)
            if (block.is_object())
                _put(entry("block", block));
        return true;
    }
    if (path == QLatin1String(service_paths::apps)) {
        Json summary = without(body, "device_id");
        if (!keepTitles)
            summary = withoutTitles(std::move(summary));
        _put(entry("apps", std::move(summary)));
        return true;
    }
    if (path == QLatin1String(service_paths::screenshots)) {
        _put(entry("shot", without(body, "device_id")));
        return true;
    }
    if (path == QLatin1String(service_paths::idle)) {
        _put(entry("idle", without(body, "device_id")));
        return true;
    }
    if (isActionPath(path)) {
        Json e = entry("action", body);
        e["path"] = path.toStdString();
        _put(std::move(e));
        return true;
    }
    return false;
}

const Json* SentJournal::sentWindow(const std::string& kind, const std::string& startedAt) const {
    // Newest last; each window has one entry, so the first found from the end is the one.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const Json* body = json::object(*it, "body");
        if (body && json::text(*it, "kind") == kind && json::text(*body, "started_at") == startedAt)
            return body;
    }
    return nullptr;
}

bool SentJournal::prune(Instant now) {
    // Once a day is enough: what is recorded later that day is sent that day (a month's journal read
    // whole at every request paused the drain).
    const QDate today = timefmt::localDate(now);
    if (prunedDay == today)
        return false;
    prunedDay = today;
    const QDate oldest = today.addDays(-1);
    const auto before = entries.size();
    for (auto it = entries.begin(); it != entries.end();) {
        const auto sent = timefmt::parseIso(json::text(*it, "sent_at").value_or(std::string()));
        it = (!sent || timefmt::localDate(*sent) < oldest) ? entries.erase(it) : it + 1;
    }
    if (entries.size() == before)
        return false;
    whole = true;
    _reindex();
    return true;
}

bool SentJournal::due(Instant now) {
    if (!whole && !freshPending && lastDue && now >= *lastDue && now - *lastDue < kAppendEvery)
        return false;
    lastDue = now;
    freshPending = false;
    return true;
}

void SentJournal::_reindex() {
    keys.clear();
    for (const Json& entry : entries)
        if (auto key = _keyOf(entry))
            keys.insert(std::move(*key));
}

bool SentJournal::setTitles(bool keep) {
    keepTitles = keep;
    if (keep)
        return false;
    bool changed = false;
    for (Json& entry : entries)
        if (json::text(entry, "kind") == std::optional<std::string>("apps") && entry.contains("body")) {
            Json bare = withoutTitles(entry["body"]);
            changed |= bare != entry["body"];
            entry["body"] = std::move(bare);
        }
    // Titles already in the file go with a whole rewrite.
    whole = whole || changed;
    return changed;
}

QCoro::Task<> SentJournal::save() {
    if (!QDir().mkpath(dir))
        throw std::runtime_error("Could not create the folder " + dir.toStdString());
    // Older sendings of replaced entries stay in the file until it holds about twice what it needs.
    if (!whole && fileLines + pending.size() > 2 * entries.size() + 64)
        whole = true;
    // Removed or changed by someone else (seen when no write is on its way): written whole instead.
    if (!whole && !jobs.busy() && QFileInfo(_file()).size() != fileBytes)
        whole = true;
    Job job;
    if (whole) {
        job.whole = true;
        job.text = "[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            job.text += i == 0 ? "\n" : ",\n";
            job.text += json::dump(entries[i]);
        }
        job.text += "\n]\n";
        // An empty array has no entry to append after: the next save writes it whole again.
        whole = entries.empty();
        fileLines = entries.size();
        fileBytes = job.text.size();
    } else if (!pending.empty()) {
        job.at = fileBytes - 3;
        for (const Json& entry : pending) {
            job.text += ",\n";
            job.text += json::dump(entry);
        }
        job.text += "\n]\n";
        fileLines += pending.size();
        fileBytes += job.text.size() - 3;
    } else {
        co_return;
    }
    pending.clear();
    const std::optional<QString> failure =
        co_await jobs.await(QtConcurrent::run(&writer, &SentJournal::_write, std::move(job), _file()));
    if (failure && !failure->isEmpty()) {
        whole = true;
        throw std::runtime_error("Could not write " + _file().toStdString() + ": " + failure->toStdString());
    }
}

QString SentJournal::_write(const Job& job, const QString& file) {
    if (!job.whole) {
        // In place of the closing "\n]\n": a kill in the middle leaves whole lines before a torn one, which
        // the loader reads line by line. Not synced: the journal is only a view of what already left the
        // computer.
        QFile out(file);
        if (!out.open(QIODevice::ReadWrite) || out.size() != job.at + 3 || !out.seek(job.at))
            return QStringLiteral("the file changed behind the program's back");
        if (out.write(job.text) != job.text.size() || !out.flush())
            return out.errorString();
        return {};
    }
    const QString temp = file + QStringLiteral(".tmp");
    QString failure;
    {
        QFile out(temp);
        // Created readable by the user only; a file left from before is tightened as well.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return out.errorString();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (out.write(job.text) != job.text.size() || !out.flush() || !platform::syncFile(out.handle()))
            failure = out.errorString();
    }
    if (failure.isEmpty()) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                                std::filesystem::path(file.toStdU16String()), ec);
        if (ec)
            failure = QString::fromStdString(ec.message());
    }
    // What a failed write left would only take up the room the next try needs (a full disk).
    if (!failure.isEmpty())
        QFile::remove(temp);
    return failure;
}

void SentJournal::remove() {
    writer.waitForDone(); // a write on its way would bring the file back
    entries = Json::array();
    keys.clear();
    prunedDay.reset();
    pending.clear();
    whole = true;
    fileLines = 0;
    fileBytes = -1;
    QFile::remove(_file());
    QFile::remove(_file() + QStringLiteral(".tmp"));
}
