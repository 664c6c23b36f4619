#pragma once
// Screenshot encoders that need no image library: one that names the frame's width in its "image" and
// gives fixed sizes, and one that fails as the real one does when memory runs out.

#include "app/shots/screen.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

inline QCoro::Task<EncodedShot> fakeEncode(Frame frame, bool) {
    EncodedShot shot;
    shot.image = QByteArray("main image of ") + QByteArray::number(frame.width);
    shot.thumb = QByteArray("thumbnail");
    shot.width = 1600;
    shot.height = 847;
    co_return shot;
}

inline QCoro::Task<EncodedShot> failingEncode(Frame, bool) {
    throw EncodeError("there was not enough memory to process the image");
    co_return EncodedShot{};
}
