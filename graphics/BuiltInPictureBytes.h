#pragma once
// The bytes of the built-in picture (a BMP file), compiled into the library.
extern const unsigned char kBuiltInPictureBytes[];
extern const unsigned long kBuiltInPictureSize;
