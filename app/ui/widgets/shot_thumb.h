#pragma once
// A screenshot's thumbnail, 72 × 44 with corner radius 6: the file scaled to cover the box and cropped to
// it, or an empty `inset` box while the file is missing. The file is looked at on every setFile, but read
// from disk only when it is new or has changed.

#include <QDateTime>
#include <QImage>
#include <QWidget>

class ShotThumb : public QWidget {
    Q_OBJECT
public:
    explicit ShotThumb(QWidget* parent = nullptr);

    void setFile(const QString& path);
    bool hasImage() const { return !image_.isNull(); }
    // How often the file was read, for tests of the cache.
    int reads() const { return reads_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QDateTime modified_;
    qint64 size_ = -1;
    QImage image_;
    QImage scaled_; // image_ covering the box at the last painted pixel ratio
    int reads_ = 0;
};
