// Encoding a capture: sizes, the area-average and blur filters, JPEG output and the background worker.
#include "app/shots/screen.h"
#include "tests/support/wait.h"

#include <QTest>
#include <cmath>
#include <qcoro/qcorotask.h>
#include <random>
#include <turbojpeg.h>

namespace {

Frame noiseFrame(int width, int height, unsigned seed = 7) {
    Frame f;
    f.width = width;
    f.height = height;
    f.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    std::mt19937 rng(seed);
    for (auto& b : f.pixels)
        b = std::uint8_t(rng());
    return f;
}

QImage noiseImage(int width, int height, unsigned seed = 7) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < width * 4; ++i)
            row[i] = uchar(rng());
    }
    return image;
}

QSize jpegSize(const QByteArray& data) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    const int rc = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long>(data.size()), &w, &h, &sub, &space);
    tjDestroy(tj);
    return rc == 0 ? QSize(w, h) : QSize();
}

// The mean of the input area that output pixel (x, y) covers, channel c.
double areaMean(const QImage& s, int dw, int dh, int x, int y, int c) {
    const double sx = double(s.width()) / dw, sy = double(s.height()) / dh;
    const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
    double sum = 0, area = 0;
    for (int j = int(std::floor(y0)); j < std::ceil(y1) && j < s.height(); ++j) {
        const double wy = std::min(y1, j + 1.0) - std::max(y0, double(j));
        for (int i = int(std::floor(x0)); i < std::ceil(x1) && i < s.width(); ++i) {
            const double wx = std::min(x1, i + 1.0) - std::max(x0, double(i));
            sum += wx * wy * s.constScanLine(j)[i * 4 + c];
            area += wx * wy;
        }
    }
    return sum / area;
}

} // namespace

class TestScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("blur");
        QTest::addColumn<QSize>("main");
        QTest::addColumn<QSize>("thumb");
        QTest::newRow("exactly 1600 kept") << 1600 << 900 << false << QSize(1600, 900) << QSize(400, 225);
        QTest::newRow("1601 capped") << 1601 << 900 << false << QSize(1600, 899) << QSize(400, 225);
        QTest::newRow("wide desktop, 112.5 rounds up")
            << 3840 << 1080 << false << QSize(1600, 450) << QSize(400, 113);
        QTest::newRow("1366 kept") << 1366 << 768 << false << QSize(1366, 768) << QSize(400, 225);
        QTest::newRow("1366 blurred keeps size")
            << 1366 << 768 << true << QSize(1366, 768) << QSize(400, 225);
        QTest::newRow("4k blurred") << 3840 << 2160 << true << QSize(1600, 900) << QSize(400, 225);
        QTest::newRow("narrower than 400 enlarged")
            << 300 << 200 << false << QSize(300, 200) << QSize(400, 267);
        QTest::newRow("narrower than the blur") << 30 << 20 << true << QSize(30, 20) << QSize(400, 267);
        QTest::newRow("one pixel") << 1 << 1 << false << QSize(1, 1) << QSize(400, 400);
        QTest::newRow("one pixel blurred") << 1 << 1 << true << QSize(1, 1) << QSize(400, 400);
        QTest::newRow("a thin strip keeps a row") << 6400 << 1 << false << QSize(1600, 1) << QSize(400, 1);
    }
    void sizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, blur);
        QFETCH(QSize, main);
        QFETCH(QSize, thumb);
        const EncodedShot shot = encodeShot(noiseFrame(width, height), blur);
        QCOMPARE(QSize(shot.width, shot.height), main);
        QCOMPARE(jpegSize(shot.image), main);
        QCOMPARE(jpegSize(shot.thumb), thumb);
    }

    // Qt's smooth shrink drifts by up to ten levels near whole ratios (1601 → 1600, 3201 → 1600); ours must
    // not.
    void boxIsAreaMean_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("4k to cap") << QSize(3840, 60) << QSize(1600, 25);
        QTest::newRow("one column over") << QSize(1601, 50) << QSize(1600, 49);
        QTest::newRow("just over twice") << QSize(3201, 41) << QSize(1600, 20);
        QTest::newRow("blur 900 to 40") << QSize(900, 506) << QSize(40, 22);
        QTest::newRow("blur 1600 to 66") << QSize(1600, 900) << QSize(66, 37);
        QTest::newRow("thumb enlarged") << QSize(7, 5) << QSize(400, 286);
    }
    void boxIsAreaMean() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const QImage source = noiseImage(from.width(), from.height());
        const QImage out = screen::boxResize(source, to.width(), to.height());
        QCOMPARE(out.size(), to);
        double worst = 0;
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(areaMean(source, to.width(), to.height(), x, y, c) -
                                                      out.constScanLine(y)[x * 4 + c]));
        QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));
    }

    void blurSmallWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("small");
        QTest::newRow("900") << 900 << 40;
        QTest::newRow("983") << 983 << 40;
        QTest::newRow("984") << 984 << 41;
        QTest::newRow("1600") << 1600 << 66;
        QTest::newRow("tiny") << 10 << 40;
    }
    void blurSmallWidth() {
        QFETCH(int, width);
        QFETCH(int, small);
        QCOMPARE(screen::blurSmallWidth(width), small);
    }

    void gaussianWeights() {
        // An impulse shows the kernel: exp(−x² ÷ 8) in each direction, normalised to sum 1.
        QImage impulse(21, 21, QImage::Format_RGB32);
        impulse.fill(Qt::black);
        impulse.setPixel(10, 10, qRgb(255, 255, 255));
        QImage out = impulse;
        screen::gaussianBlur7(out);
        double total = 0;
        for (int i = -3; i <= 3; ++i)
            total += std::exp(-i * i / 8.0);
        auto expected = [&](int dx, int dy) {
            return 255 * std::exp(-(dx * dx + dy * dy) / 8.0) / (total * total);
        };
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const double want = (std::abs(dx) > 3 || std::abs(dy) > 3) ? 0 : expected(dx, dy);
                QVERIFY2(std::fabs(qRed(out.pixel(10 + dx, 10 + dy)) - want) <= 1.0,
                         qPrintable(QStringLiteral("%1,%2").arg(dx).arg(dy)));
            }
        // A flat image stays flat up to its edges.
        QImage flat(9, 5, QImage::Format_RGB32);
        flat.fill(qRgb(200, 100, 7));
        QImage blurredFlat = flat;
        screen::gaussianBlur7(blurredFlat);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                QCOMPARE(blurredFlat.pixel(x, y), qRgb(200, 100, 7));
    }

    void enlargementIsBilinear() {
        // A ramp enlarged stays a straight ramp; nearest-neighbour steps or a box would not.
        QImage ramp(8, 2, QImage::Format_RGB32);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 2; ++y)
                ramp.setPixel(x, y, qRgb(x * 30, x * 30, x * 30));
        const QImage big = screen::bilinearResize(ramp, 160, 40);
        QCOMPARE(big.size(), QSize(160, 40));
        for (int x = 10; x < 150; ++x) {
            const double want = ((x + 0.5) / 20.0 - 0.5) * 30;
            QVERIFY2(std::fabs(qRed(big.pixel(x, 20)) - want) <= 2.0, qPrintable(QString::number(x)));
        }
    }

    void blurHidesDetail() {
        // One-pixel stripes (like text strokes) are gone after the blur.
        Frame f;
        f.width = 1600;
        f.height = 900;
        f.pixels.resize(std::size_t(1600) * 900 * 4);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1600; ++x)
                for (int c = 0; c < 4; ++c)
                    f.pixels[(std::size_t(y) * 1600 + x) * 4 + c] = (x / 2 + y / 3) % 2 ? 255 : 0;
        const EncodedShot plain = encodeShot(f, false);
        const EncodedShot blurred = encodeShot(f, true);
        QImage decoded;
        QVERIFY(decoded.loadFromData(blurred.image, "JPEG"));
        int lo = 255, hi = 0;
        for (int y = 100; y < 800; y += 7)
            for (int x = 100; x < 1500; x += 7) {
                lo = std::min(lo, qGreen(decoded.pixel(x, y)));
                hi = std::max(hi, qGreen(decoded.pixel(x, y)));
            }
        QVERIFY2(hi - lo < 24, qPrintable(QStringLiteral("%1..%2").arg(lo).arg(hi)));
        QVERIFY(blurred.image.size() * 4 < plain.image.size());
    }

    void damagedFrame_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::newRow("short pixels") << 10 << 10 << 399;
        QTest::newRow("zero width") << 0 << 10 << 0;
    }
    void damagedFrame() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        Frame f;
        f.width = width;
        f.height = height;
        f.pixels.resize(std::size_t(bytes));
        QVERIFY_THROWS_EXCEPTION(EncodeError, encodeShot(f, false));
        // The worker hands the same error back to the awaiting side.
        QVERIFY_THROWS_EXCEPTION(EncodeError, waitTask(encodeInBackground(f, true)));
    }

    void backgroundMatchesDirect() {
        const Frame f = noiseFrame(2000, 1000, 3);
        const EncodedShot direct = encodeShot(f, true);
        const EncodedShot background = waitTask(encodeInBackground(f, true));
        QCOMPARE(background.image, direct.image);
        QCOMPARE(background.thumb, direct.thumb);
        QCOMPARE(background.width, 1600);
        QCOMPARE(background.height, 800);
    }

    void eightK() {
        const EncodedShot shot = waitTask(encodeInBackground(noiseFrame(7680, 4320), false));
        QCOMPARE(QSize(shot.width, shot.height), QSize(1600, 900));
        QCOMPARE(jpegSize(shot.thumb), QSize(400, 225));
    }
};

QTEST_GUILESS_MAIN(TestScreen)
#include "test_screen.moc"
