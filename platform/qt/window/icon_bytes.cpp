/*
 * Decodes the images in a byte buffer one after another and gathers them as pixmaps of one icon,
 * stopping at the first that fails.
 */
#include "platform/qt/window/icon_bytes.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

namespace qm::qt {

QIcon iconFromBytes(const Bytes& bytes) {
    QIcon icon;
    if (bytes.empty()) return icon;
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // imageCount() is 0 when the format cannot tell; one read is still tried then.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (image.isNull()) break;
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace qm::qt
