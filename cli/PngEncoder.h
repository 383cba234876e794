#pragma once
#include <string>

#include "raster/Image.h"

// Encodes rendered images as PNG quickly. Renders are mostly large flat areas: a row the
// same as the one above takes the Up filter and becomes all zeros, every other row the Sub
// filter, which turns a run of one colour into zeros, and the rows are deflated at the
// fastest level with run-length matching, which such zeros suit. Run-length matches never
// reach back past the previous byte, so bands of rows are deflated apart, on several
// threads, and joined into one stream. Opaque images are written as 8-bit RGB, others as
// 8-bit RGBA.
class CPngEncoder
{
public:
    // The PNG file's bytes; empty when the image is null or too large to encode, and
    // std::bad_alloc when memory runs out on any of the threads. threads
    // is how many may deflate at once (0: the machine's cores, at most kDefaultMaxThreads);
    // the bytes are the same for any number.
    static std::string Encode(const raster::Image& image, int threads = 0);

    static constexpr int kDefaultMaxThreads = 8;
};
