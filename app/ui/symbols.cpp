#include "app/ui/symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace {

// One renderer per symbol and colour; the sources use "currentColor" for every stroke and fill.
QSvgRenderer* _renderer(const QString& name, const QColor& colour) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = name + QLatin1Char('/') + colour.name(QColor::HexArgb);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it->get();
    QFile file(QStringLiteral(":/assets/symbols/%1.svg").arg(name));
    QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    source.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    auto renderer = std::make_shared<QSvgRenderer>(source);
    cache.insert(key, renderer);
    return renderer.get();
}

} // namespace

namespace symbols {

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour) {
    QColor opaque = colour;
    opaque.setAlpha(255);
    QSvgRenderer* renderer = _renderer(name, opaque);
    if (!renderer->isValid())
        return;
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * colour.alphaF());
    renderer->render(&painter, square);
    painter.restore();
}

} // namespace symbols
