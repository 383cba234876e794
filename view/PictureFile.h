#pragma once
#include <memory>
#include <string>

class CPicture;

// Reads a picture file for "Carrega Bitmap", by its content whatever its name: a BMP file
// through the drawing's own decoder (CPicture::LoadFromBmpFile), a file of any other format
// Qt's image readers know (PNG, JPEG and the like) decoded here and handed over as pixels
// (CPicture::FromPixels), which then store as our 24-bit BMP. The file is opened and read
// once, so a FIFO gives what it holds. Null when the file cannot be read or decoded, or
// declares more than CPicture::kMaxPixels pixels; such a size is refused before any pixel
// is allocated, where the reader can tell it.
std::unique_ptr<CPicture> ReadPictureFile(const std::string& path);
