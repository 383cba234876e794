#pragma once
#include "raster/Image.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

// The process-wide store of the whole images of pictures a load kept undecoded to spare
// memory, for callers that ask for a whole image (CPicture::AcquireImage); drawing reads
// kept pictures from their bytes instead and never comes here. It holds at most GetLimit()
// pixels, dropping the least recently used pictures first; a picture it no longer holds is
// decoded again when next asked for.
//
// Safe to use from several threads at once. What Acquire returns is a copy that shares the
// pixels: it stays valid while the caller holds it, whatever the cache drops meanwhile.
class CPictureCache
{
public:
    static CPictureCache& Instance();

    // The image kept under key, decoding it with decode (outside the lock) when it is not
    // held. A null image when decode gives none; that result is not kept.
    raster::Image Acquire(std::uint64_t key, const std::function<raster::Image()>& decode);
    // Drops the image kept under key, if any; its picture is going away.
    void Remove(std::uint64_t key);

    // A new key for a picture, never given out before in this process.
    std::uint64_t NewKey();

    std::int64_t GetLimit() const;
    // Lowers or raises the bound; what exceeds a lower bound is dropped at once.
    void SetLimit(std::int64_t pixels);
    std::int64_t GetHeldPixels() const;
    // How many times a picture was decoded for the cache.
    std::uint64_t GetDecodeCount() const;

private:
    CPictureCache();

    struct Entry
    {
        raster::Image image;
        std::list<std::uint64_t>::iterator use; // its place in m_uses
    };

    static std::int64_t Pixels(const raster::Image& image);
    void TrimLocked(std::int64_t room);

    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::list<std::uint64_t> m_uses; // most recently used first
    std::int64_t m_limit;
    std::int64_t m_held = 0;
    std::uint64_t m_nextKey = 1;
    std::uint64_t m_decodes = 0;
};
