// Renders the program's symbols (SVG, drawn in currentColor) as white-on-transparent PNG masks in the
// sizes the screens use, for builds whose Qt has no SVG support (the Windows cross build), which tint
// the masks instead:  render_symbol_masks OUT_DIR symbol.svg...
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_symbol_masks OUT_DIR symbol.svg...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        QByteArray source = file.readAll();
        source.replace("currentColor", "#ffffff");
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not a valid SVG: %s\n", argv[i]);
            return 1;
        }
        // Twice the largest size a screen asks for, so that 200 % displays stay sharp.
        for (const int size : {12, 16, 18, 20, 24, 32, 36, 40, 48, 64, 96}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
            painter.end();
            const QString name =
                QStringLiteral("%1-%2.png").arg(QFileInfo(path).completeBaseName()).arg(size);
            if (!image.save(out.filePath(name))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
                return 1;
            }
        }
    }
    return 0;
}
