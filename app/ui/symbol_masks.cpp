// The symbols for a Qt without SVG support (the Windows cross build): white masks rendered from the
// same SVG sources at build time (tools/render_symbol_masks.cpp), tinted when drawn.
#include "app/ui/symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <array>

namespace {

constexpr std::array kSizes = {12, 16, 18, 20, 24, 32, 36, 40, 48, 64, 96};

// The mask of the smallest size that covers the wanted pixels, tinted; cached per size and colour.
QImage _tinted(const QString& name, int pixels, const QColor& colour) {
    const auto it = std::find_if(kSizes.begin(), kSizes.end(), [pixels](int s) { return s >= pixels; });
    const int size = it == kSizes.end() ? kSizes.back() : *it;
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(name).arg(size).arg(colour.name(QColor::HexRgb));
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QImage image(QStringLiteral(":/symbol-masks/%1-%2.png").arg(name).arg(size));
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    cache.insert(key, image);
    return image;
}

} // namespace

namespace symbols {

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour) {
    QColor opaque = colour;
    opaque.setAlpha(255);
    const qreal side = std::min(rect.width(), rect.height());
    const QImage mask = _tinted(name, qCeil(side * painter.device()->devicePixelRatioF()), opaque);
    if (mask.isNull())
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(square, mask);
    painter.restore();
}

} // namespace symbols
