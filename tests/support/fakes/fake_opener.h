#pragma once
// A stand-in "xdg-open" first on PATH for the test's lifetime: each run appends its arguments, one per
// line, to a file, so tests see exactly what the program would have handed to the browser.
//
//   FakeOpener opener;            // PATH now starts with its folder
//   waitTask(openUrl("https://example.com"));
//   opener.calls()                // [["https://example.com"]]

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class FakeOpener {
public:
    FakeOpener() : oldPath_(qgetenv("PATH")) {
        const QString script = dir_.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // One record per run: a marker line, then each argument on its own line.
        f.write("#!/bin/sh\nlog=\"$(dirname \"$0\")/calls.log\"\necho '--' >> \"$log\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + oldPath_);
    }
    ~FakeOpener() { qputenv("PATH", oldPath_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The arguments of each run, in order.
    QList<QStringList> calls() const {
        QFile f(dir_.filePath(QStringLiteral("calls.log")));
        QList<QStringList> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line == QLatin1String("--"))
                out.append(QStringList());
            else if (!line.isEmpty() && !out.isEmpty())
                out.last().append(line);
        }
        return out;
    }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};
