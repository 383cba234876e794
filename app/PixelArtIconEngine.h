#pragma once
#include <QIconEngine>
#include <QImage>

// An icon drawn from one small pixel-art image at whatever size is asked for, by repeating
// pixels (nearest neighbour), never by smoothing: at twice the size every pixel is a 2 x 2
// square, and at sizes between, the image stays as sharp as its pixels, with no blended
// colours. Qt's own icon engine smooths an image it has to enlarge, which blurs the tool bar
// at display scales other than 1.
class CPixelArtIconEngine : public QIconEngine
{
public:
    explicit CPixelArtIconEngine(const QImage& image);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    // The image at a size in device pixels, in the look of mode.
    QPixmap Render(const QSize& deviceSize, QIcon::Mode mode) const;

    QImage m_image;
};
