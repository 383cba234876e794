#include "PictureFile.h"

#include "Picture.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdint>

namespace {
// A backstop for decoders that cannot report an image's size before decoding it.
constexpr int kAllocationLimitMb = 128;

// Reads one image of a format other than BMP, refusing a declared size above the limit
// before any pixel exists.
QImage ReadBounded(QImageReader& reader)
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() <= 0 || size.height() <= 0 ||
            std::int64_t(size.width()) * size.height() > CPicture::kMaxPixels) {
            return QImage();
        }
    }
    // Some decoders fill an image of the right size and format when given one and leave
    // alone what a damaged file does not deliver: clearing it first keeps stale memory out.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid) {
        image = QImage(size, format);
        if (!image.isNull()) {
            image.fill(0);
        }
    }
    if (!reader.read(&image) || image.isNull() ||
        std::int64_t(image.width()) * image.height() > CPicture::kMaxPixels) {
        return QImage();
    }
    return image;
}
} // namespace

std::unique_ptr<CPicture> ReadPictureFile(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray signature = file.peek(2);
    if (CPicture::IsBmpFile(reinterpret_cast<const BYTE*>(signature.constData()),
                            size_t(signature.size()))) {
        const QByteArray bmp = file.read(CPicture::kMaxFileBytes);
        return CPicture::LoadFromBmpFile(reinterpret_cast<const BYTE*>(bmp.constData()),
                                         size_t(bmp.size()));
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QImage read = ReadBounded(reader);
    if (read.isNull()) {
        return nullptr;
    }
    // The conversion a picture's bitmap has always made of what Qt decodes.
    const QImage image = read.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return nullptr;
    }
    return CPicture::FromPixels(image.width(), image.height(),
                                reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                size_t(image.bytesPerLine()) / sizeof(std::uint32_t));
}
