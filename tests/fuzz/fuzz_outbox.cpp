// The outbox as read back from its log (and, from the state file of earlier versions, as a list): whatever
// is read is written out and read again unchanged; a log cut anywhere reads as its whole lines, a damaged
// line costs itself alone, and what leaves the log is kept beside it.

#include "app/core/item_log.h"
#include "app/core/json.h"
#include "app/service/outbox.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

Json listOf(const ItemLog& log) {
    Json list = Json::array();
    for (const auto& entry : log.items())
        list.push_back(entry.second);
    return list;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<Json> parsed = json::parse(bytes);
    const auto outbox = Outbox::fromJson(parsed ? &*parsed : nullptr);
    (void)outbox->actions();
    const Json written = outbox->toJson();
    const Json again = Outbox::fromJson(&written)->toJson();
    if (again != written || json::parse(json::dump(written)) != written)
        std::abort(); // an item changed on its way through the file

    // The same bytes as the outbox's log.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/tracker.outbox");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    ItemLog log(path);
    QFile::remove(log.asideFile());
    log.load();
    const QByteArray kept = readAll(path);
    const QByteArray aside = readAll(log.asideFile());
    if (!kept.isEmpty() && !kept.endsWith('\n'))
        std::abort(); // only whole lines stay
    // Nothing is lost: what left the log is beside it, whole lines that do not decode and the cut-off end.
    const qsizetype lastEnd = bytes.lastIndexOf('\n') + 1;
    if (!aside.endsWith(bytes.mid(lastEnd)) || aside.size() > bytes.size())
        std::abort();
    if (aside.isEmpty() ? kept != bytes
                        : (aside.size() == bytes.size() - lastEnd && kept != bytes.left(lastEnd)))
        std::abort(); // undamaged whole lines stay as they were
    const Json loaded = listOf(log);

    // Recorded into a fresh log, committed and read back: the same items in the same order; recording an
    // unchanged outbox again adds nothing.
    const auto box = Outbox::fromLog(log);
    const QString copyPath = path + QStringLiteral(".copy");
    QFile::remove(copyPath);
    {
        ItemLog copy(copyPath);
        box->record(copy);
        waitTask(copy.commit(false));
        const QByteArray once = readAll(copyPath);
        box->record(copy);
        waitTask(copy.commit(false));
        if (readAll(copyPath) != once)
            std::abort();
    }
    ItemLog back(copyPath);
    back.load();
    if (listOf(back) != box->toJson())
        std::abort();

    // A second start reads what the first read, and finds nothing more to set aside.
    ItemLog reread(path);
    reread.load();
    if (listOf(reread) != loaded || readAll(log.asideFile()) != aside)
        std::abort();
    return 0;
}
