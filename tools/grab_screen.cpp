// Saves a picture of the X display (or of one rectangle of it) to a PNG file; the demo run uses it on a
// virtual display, where there is no screenshot tool.
//   orvalen-grab-screen FILE [WIDTHxHEIGHT+X+Y]
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: orvalen-grab-screen FILE [WIDTHxHEIGHT+X+Y]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    QRect area(0, 0, -1, -1);
    if (args.size() > 2) {
        const auto m =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)$")).match(args[2]);
        if (m.hasMatch())
            area = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                         m.captured(2).toInt());
    }
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull() || !picture.save(args[1], "PNG")) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
