#include "app/core/item_log.h"

#include "app/core/store.h"
#include "platform/file_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <system_error>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A record is one line of compact JSON; items nest no deeper than a state file's contents.
constexpr int kMaxDepth = json::kMaxDepth + 8;
// IDs this program writes stay far below this (one per item queued); a larger one was not written by it,
// and the next ID after it could wrap.
constexpr std::uint64_t kMaxId = std::uint64_t(1) << 53;

QByteArray line(const Json& record) {
    return json::dump(record) + '\n';
}

std::filesystem::path fsPath(const QString& p) {
    return std::filesystem::path(p.toStdU16String());
}

QString writeAll(const QString& file, const QByteArray& bytes, QIODevice::OpenMode mode, bool sync) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | mode, kOwnerOnly) || !out.setPermissions(kOwnerOnly))
        return out.errorString();
    if (out.write(bytes) != bytes.size() || !out.flush() || (sync && !platform::syncFile(out.handle())))
        return out.errorString();
    return {};
}

// Appends, and on failure cuts the file back to where it ended, so that nothing half-written stays in it
// and the same lines can be appended again (a full disk takes a few lines long before a whole rewrite).
// tailKnown is false when the cut failed too: what the file ends with is then unknown.
QString appendAll(const QString& file, const QByteArray& bytes, bool sync, bool& tailKnown) {
    tailKnown = true;
    const qint64 before = QFileInfo::exists(file) ? QFileInfo(file).size() : 0;
    QString failure = writeAll(file, bytes, QIODevice::Append, sync);
    if (!failure.isEmpty() && QFileInfo::exists(file) && QFileInfo(file).size() != before &&
        !QFile::resize(file, before))
        tailKnown = false;
    return failure;
}

} // namespace

ItemLog::ItemLog(QString file) : path(std::move(file)) {
    background::keepOneThread(writer);
}

ItemLog::~ItemLog() {
    writer.waitForDone();
}

bool ItemLog::exists() const {
    return QFileInfo::exists(path);
}

void ItemLog::load(bool repair) {
    live.clear();
    pending.clear();
    cleared = false;
    liveBytes = deadBytes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    QByteArray damaged; // whole lines that do not decode: skipped, one bad line costs only itself
    qint64 whole = 0;
    while (whole < text.size()) {
        const qint64 end = text.indexOf('\n', whole);
        if (end < 0)
            break; // cut short by a kill
        const QByteArray record = text.mid(whole, end + 1 - whole);
        if (!_take(record)) {
            damaged += record;
            deadBytes += record.size();
        }
        whole = end + 1;
    }
    if (!repair || (damaged.isEmpty() && whole == text.size()))
        return;
    // What leaves the file is kept beside it, never destroyed: a person may still read a damaged item.
    const bool aside = _setAside(damaged + text.mid(whole));
    if (aside && !damaged.isEmpty()) {
        // Set aside: the damaged lines leave the log, so a later start neither skips nor keeps them again.
        Job job{{}, true, {}, true};
        for (const auto& entry : live)
            job.lines.push_back(entry.second);
        if (_run(job, path).failure.isEmpty()) {
            deadBytes = 0;
            return;
        }
    }
    // The next line appended must start a line of its own.
    if (whole < text.size())
        QFile::resize(path, whole);
}

bool ItemLog::_take(const QByteArray& record) {
    const std::optional<Json> parsed = json::parse(record, kMaxDepth);
    if (!parsed || !parsed->is_object())
        return false;
    const Json* put = json::find(*parsed, "put");
    const Json* del = json::find(*parsed, "del");
    const Json* item = json::find(*parsed, "item");
    if (put && put->is_number_unsigned() && put->get<std::uint64_t>() < kMaxId && item && item->is_object()) {
        const auto id = put->get<std::uint64_t>();
        if (const auto it = live.find(id); it != live.end()) {
            deadBytes += it->second.size();
            liveBytes -= it->second.size();
        }
        live[id] = record;
        liveBytes += record.size();
        lastId = std::max(lastId, id);
        return true;
    }
    if (del && del->is_number_unsigned()) {
        deadBytes += record.size();
        if (const auto it = live.find(del->get<std::uint64_t>()); it != live.end()) {
            deadBytes += it->second.size();
            liveBytes -= it->second.size();
            live.erase(it);
        }
        return true;
    }
    return false;
}

QString ItemLog::asideFile() const {
    return path + QStringLiteral(".damaged");
}

bool ItemLog::_setAside(const QByteArray& bytes) const {
    // Appended, so that what an earlier start set aside stays; a file that keeps being damaged stops
    // growing it at the limit.
    const QFileInfo existing(asideFile());
    if (existing.exists() && existing.size() + bytes.size() > kMaxAsideBytes)
        return false;
    return writeAll(asideFile(), bytes, QIODevice::Append, true).isEmpty();
}

std::vector<std::pair<std::uint64_t, Json>> ItemLog::items() const {
    std::vector<std::pair<std::uint64_t, Json>> out;
    out.reserve(live.size());
    for (const auto& [id, record] : live)
        if (std::optional<Json> parsed = json::parse(record, kMaxDepth))
            out.emplace_back(id, std::move((*parsed)["item"]));
    return out;
}

std::vector<std::uint64_t> ItemLog::ids() const {
    std::vector<std::uint64_t> out;
    out.reserve(live.size());
    for (const auto& entry : live)
        out.push_back(entry.first);
    return out;
}

void ItemLog::put(std::uint64_t id, const Json& item) {
    QByteArray record = line(Json{{"put", id}, {"item", item}});
    auto& slot = live[id];
    deadBytes += slot.size();
    liveBytes += record.size() - slot.size();
    pending += record;
    slot = std::move(record);
    lastId = std::max(lastId, id);
}

void ItemLog::remove(std::uint64_t id) {
    const auto it = live.find(id);
    if (it == live.end())
        return;
    QByteArray record = line(Json{{"del", id}});
    deadBytes += it->second.size() + record.size();
    liveBytes -= it->second.size();
    live.erase(it);
    pending += record;
}

void ItemLog::clear() {
    live.clear();
    pending.clear();
    liveBytes = deadBytes = 0;
    cleared = true;
}

void ItemLog::reset(const std::vector<std::pair<std::uint64_t, Json>>& items) {
    clear();
    cleared = false;
    Job job{{}, true, {}, true};
    for (const auto& [id, item] : items) {
        QByteArray record = line(Json{{"put", id}, {"item", item}});
        liveBytes += record.size();
        job.lines.push_back(record);
        live[id] = std::move(record);
        lastId = std::max(lastId, id);
    }
    writer.waitForDone();
    const Outcome done = _run(job, path);
    if (!done.failure.isEmpty()) {
        // Nothing of it reached the file: the log stays as empty as it was.
        live.clear();
        liveBytes = 0;
        throw std::runtime_error("Could not write " + path.toStdString() + ": " + done.failure.toStdString());
    }
}

ItemLog::Outcome ItemLog::_run(const Job& job, const QString& path) {
    // The first line of a new data folder: the folder is made as the state file's save makes it.
    if (const QString folder = QFileInfo(path).absolutePath(); !QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return {QStringLiteral("the folder could not be created"), true};
        Store::keepPrivate(folder);
    }
    Outcome done;
    if (!job.rewrite) {
        done.failure = appendAll(path, job.append, job.sync, done.tailKnown);
        return done;
    }
    QByteArray whole;
    for (const QByteArray& record : job.lines)
        whole += record;
    const QString temp = path + QStringLiteral(".tmp");
    done.failure = writeAll(temp, whole, QIODevice::Truncate, true);
    if (done.failure.isEmpty()) {
        std::error_code ec;
        std::filesystem::rename(fsPath(temp), fsPath(path), ec);
        if (ec)
            done.failure = QString::fromStdString(ec.message());
    }
    // A temporary file left behind by a failed rewrite would only take up the room the next try needs.
    if (!done.failure.isEmpty())
        QFile::remove(temp);
    return done;
}

QCoro::Task<> ItemLog::commit(bool sync) {
    if (pending.isEmpty() && !cleared && !mustRewrite && !(sync && unsynced))
        co_return;
    Job job;
    job.sync = sync;
    if (cleared || mustRewrite || (deadBytes > kMinDeadBytes && deadBytes > liveBytes)) {
        // The live lines are shared with the job, not copied.
        job.rewrite = true;
        job.lines.reserve(live.size());
        for (const auto& entry : live)
            job.lines.push_back(entry.second);
        deadBytes = 0;
        ++rewrites;
    } else {
        job.append = pending;
    }
    pending.clear();
    cleared = mustRewrite = false;
    unsynced = !sync && !job.rewrite;
    const QByteArray appended = job.rewrite ? QByteArray() : job.append;
    const bool rewrite = job.rewrite;
    const std::optional<Outcome> done =
        co_await jobs.await(QtConcurrent::run(&writer, &ItemLog::_run, std::move(job), path));
    if (done && !done->failure.isEmpty()) {
        // An append cut back cleanly is tried again as it is, before whatever was added since; otherwise
        // only a rewrite says for sure what the file holds.
        if (rewrite || !done->tailKnown)
            mustRewrite = true;
        else
            pending = appended + pending;
        throw std::runtime_error("Could not write " + path.toStdString() + ": " +
                                 done->failure.toStdString());
    }
}
