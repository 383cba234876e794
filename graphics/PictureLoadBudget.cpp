/*
 * Derives a load's pixel budget from its file size, capping the bytes first so the product cannot
 * overflow.
 */
#include "PictureLoadBudget.h"

#include "Picture.h"

#include <algorithm>

std::int64_t CPictureLoadBudget::ForFile(std::uint64_t fileBytes)
{
    const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, kMaxPixels);
    return std::min(kMaxPixels, CPicture::kMaxPixels + kPixelsPerFileByte * std::int64_t(bytes));
}
