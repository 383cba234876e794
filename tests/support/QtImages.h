#pragma once
// Our images and the toolkit's side by side, for tests that make pictures or look at
// pixels with the toolkit's tools.
#include "DC.h"
#include "raster/Image.h"

#include <QImage>

#include <cstring>

// Our format for the toolkit's, Format_Invalid for one we have not.
inline raster::Image::Format FormatOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        return raster::Image::Format_RGB32;
    case QImage::Format_ARGB32_Premultiplied:
        return raster::Image::Format_ARGB32_Premultiplied;
    case QImage::Format_ARGB32:
        return raster::Image::Format_ARGB32;
    default:
        return raster::Image::Format_Invalid;
    }
}

// The rows of image, written in place (it is detached first); null for a format other than
// RGB32, ARGB32_Premultiplied and ARGB32.
inline raster::Image ViewOf(QImage& image)
{
    const raster::Image::Format format = FormatOf(image);
    if (format == raster::Image::Format_Invalid || image.isNull()) {
        return raster::Image();
    }
    return raster::Image::View(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(),
                               image.height(), image.bytesPerLine() / 4, format);
}

// A copy of image with pixels of its own; a format other than those three is converted to
// RGB32 by the toolkit first.
inline raster::Image ToImage(const QImage& image)
{
    const bool ours = image.format() == QImage::Format_RGB32 ||
                      image.format() == QImage::Format_ARGB32_Premultiplied ||
                      image.format() == QImage::Format_ARGB32;
    // Shares the pixels when they need no conversion; only read below.
    QImage from = ours ? image : image.convertToFormat(QImage::Format_RGB32);
    if (from.isNull()) {
        return raster::Image();
    }
    raster::Image own(from.width(), from.height(), FormatOf(from));
    for (int y = 0; y < from.height(); ++y) {
        std::memcpy(own.scanLine(y), from.constScanLine(y), size_t(from.width()) * 4);
    }
    return own;
}

// A toolkit image holding a copy of image's pixels.
inline QImage ToQImage(const raster::Image& image)
{
    if (image.isNull()) {
        return QImage();
    }
    const QImage::Format format = image.format() == raster::Image::Format_ARGB32_Premultiplied
                                      ? QImage::Format_ARGB32_Premultiplied
                                  : image.format() == raster::Image::Format_ARGB32
                                      ? QImage::Format_ARGB32
                                      : QImage::Format_RGB32;
    QImage out(image.width(), image.height(), format);
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(out.scanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
    }
    return out;
}

// The same for an image that is one already, so that a test may wrap either.
inline const raster::Image& ToImage(const raster::Image& image)
{
    return image;
}
inline const QImage& ToQImage(const QImage& image)
{
    return image;
}

// A context painting into a toolkit image's rows.
class CQImageDC : private raster::Image, public CDC
{
public:
    explicit CQImageDC(QImage* image)
        : raster::Image(image != nullptr ? ViewOf(*image) : raster::Image()),
          CDC(static_cast<raster::Image*>(this))
    {
    }
};
