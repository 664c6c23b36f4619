#include "app/ui/widgets/shot_thumb.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/accessible_role.h"
#include "app/ui/widgets/painting.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kWidth = 72;
constexpr int kHeight = 44;
constexpr qreal kRadius = 6;
} // namespace

ShotThumb::ShotThumb(QWidget* parent) : QWidget(parent) {
    accessible_role::set(this, QAccessible::Graphic);
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Screenshot thumbnail"));
}

void ShotThumb::setFile(const QString& path) {
    const QFileInfo info(path);
    const bool exists = !path.isEmpty() && info.isFile();
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    const qint64 size = exists ? info.size() : -1;
    if (path == path_ && modified == modified_ && size == size_)
        return;
    path_ = path;
    modified_ = modified;
    size_ = size;
    image_ = QImage();
    if (exists) {
        ++reads_;
        image_.load(path);
    }
    scaled_ = QImage();
    update();
}

void ShotThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    painting::box(p, *this, bounds, kRadius, QColor(theme::inset));
    if (image_.isNull())
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize target(qRound(kWidth * dpr), qRound(kHeight * dpr));
    if (scaled_.isNull() || scaled_.size() != target) {
        const QImage cover = image_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        scaled_ = cover.copy((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2,
                             target.width(), target.height());
        scaled_.setDevicePixelRatio(dpr);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(bounds, kRadius, kRadius);
    p.setClipPath(clip);
    p.drawImage(bounds, scaled_);
}
