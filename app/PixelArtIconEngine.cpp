/*
 * Turns the stored image into pixmaps for QIcon, with all scaling done in Render, which works
 * purely in device pixels. The entry points differ in how they reach a device size: from the
 * painter's ratio, from the size as given, or from a size and a scale. Where a ratio is known it
 * is set on the finished pixmap, so Qt lays it out at its logical size. Nothing is cached; each
 * request scales the image afresh.
 */
#include "PixelArtIconEngine.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

CPixelArtIconEngine::CPixelArtIconEngine(const QImage& image) : m_image(image) {}

QPixmap CPixelArtIconEngine::Render(const QSize& deviceSize, QIcon::Mode mode) const
{
    if (m_image.isNull() || deviceSize.isEmpty()) {
        return QPixmap();
    }
    // Each device pixel takes the image pixel under its centre.
    const QImage source = m_image.convertToFormat(QImage::Format_ARGB32);
    // Source and target are both ARGB32, so their scan lines can be accessed as QRgb.
    QImage scaled(deviceSize, QImage::Format_ARGB32);
    if (scaled.isNull()) {
        return QPixmap();
    }
    const int w = deviceSize.width();
    const int h = deviceSize.height();
    for (int y = 0; y < h; ++y) {
        // From 16 rows to 24, y = 0, 1, 2 give 16/48 = 0, 48/48 = 1 and 80/48 = 1, so every second
        // source row is drawn twice.
        const int sy = std::min(source.height() - 1, int((2 * y + 1) * source.height() / (2 * h)));
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < w; ++x) {
            out[x] = in[std::min(source.width() - 1, int((2 * x + 1) * source.width() / (2 * w)))];
        }
    }
    QPixmap pixmap = QPixmap::fromImage(scaled);
    if (mode != QIcon::Normal && mode != QIcon::Active) {
        // Disabled and selected looks are the style's, as for any other icon.
        QStyleOption option;
        option.palette = QApplication::palette();
        pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }
    return pixmap;
}

void CPixelArtIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                                QIcon::State)
{
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    const QSize device(int(std::lround(rect.width() * ratio)),
                       int(std::lround(rect.height() * ratio)));
    QPixmap pixmap = Render(device, mode);
    // At ratio 1.25 a rect 16 wide gives 20 device pixels; without the ratio they would be drawn
    // 20 logical units wide.
    pixmap.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect.topLeft(), pixmap);
}

QPixmap CPixelArtIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    return Render(size, mode);
}

QPixmap CPixelArtIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State,
                                          qreal scale)
{
    // Qt before 6.8 asks in device pixels, later versions in logical ones.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QSize device(int(std::lround(size.width() * scale)),
                       int(std::lround(size.height() * scale)));
#else
    const QSize device = size;
#endif
    QPixmap pixmap = Render(device, mode);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QSize CPixelArtIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine* CPixelArtIconEngine::clone() const
{
    // QImage is implicitly shared, so the clone copies no pixels.
    return new CPixelArtIconEngine(m_image);
}

QString CPixelArtIconEngine::key() const
{
    return QStringLiteral("CPixelArtIconEngine");
}
