#pragma once
#include <cstdint>

// How many decoded pixels the pictures of one load may still take. Memory, not the file,
// bounds what a load decodes: a picture that does not fit what is left is kept undecoded
// and drawn from its bytes instead.
class CPictureLoadBudget
{
public:
    // The budget for reading a file of this many bytes: one picture of the largest size,
    // more only in proportion to the file (no sound file packs more than
    // kPixelsPerFileByte picture pixels into a byte), and never beyond kMaxPixels.
    static std::int64_t ForFile(std::uint64_t fileBytes);
    static constexpr std::int64_t kMaxPixels = std::int64_t(4) * 4096 * 4096;
    // Run-length coding packs 255 pixels into two bytes, a one-bit picture eight into one: a
    // file whose pictures claim more per byte than this mostly claims pixels it does not
    // hold.
    static constexpr std::int64_t kPixelsPerFileByte = 128;

    // No budget yet: IsSet is false until Set.
    CPictureLoadBudget() = default;
    void Set(std::int64_t pixels)
    {
        m_pixelsLeft = pixels;
        m_bSet = true;
    }
    bool IsSet() const { return m_bSet; }
    // Whether pixels fit what is left; Take then takes them.
    bool Fits(std::int64_t pixels) const { return pixels <= m_pixelsLeft; }
    void Take(std::int64_t pixels) { m_pixelsLeft -= pixels; }
    std::int64_t Left() const { return m_pixelsLeft; }

private:
    std::int64_t m_pixelsLeft = 0;
    bool m_bSet = false;
};
