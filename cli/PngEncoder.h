#pragma once
#include <QByteArray>

class QImage;

// Encodes rendered images as PNG quickly. Renders are mostly large flat areas: every row
// takes the Sub filter, which turns a run of one colour into zeros, and the rows are
// deflated at the fastest level with run-length matching, which such zeros suit. Opaque
// images are written as 8-bit RGB, others as 8-bit RGBA.
class CPngEncoder
{
public:
    // The PNG file's bytes; empty when the image is null or too large to encode.
    static QByteArray Encode(const QImage& image);
};
