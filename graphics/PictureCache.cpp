#include "PictureCache.h"

#include "Picture.h"

CPictureCache::CPictureCache() : m_limit(2 * CPicture::kMaxPixels) {}

CPictureCache& CPictureCache::Instance()
{
    // Never destroyed: pictures held by other statics may still let go of their images
    // while the program exits.
    static CPictureCache* s_cache = new CPictureCache;
    return *s_cache;
}

std::int64_t CPictureCache::Pixels(const raster::Image& image)
{
    return std::int64_t(image.width()) * image.height();
}

raster::Image CPictureCache::Acquire(std::uint64_t key,
                                     const std::function<raster::Image()>& decode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            m_uses.splice(m_uses.begin(), m_uses, found->second.use);
            return found->second.image;
        }
    }
    // Decoded without the lock, so other pictures are drawn meanwhile; a thread that
    // decoded the same picture first wins.
    raster::Image image = decode();
    if (image.isNull()) {
        return image;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_decodes;
    auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        m_uses.splice(m_uses.begin(), m_uses, found->second.use);
        return found->second.image;
    }
    const std::int64_t pixels = Pixels(image);
    if (pixels > m_limit) {
        return image; // drawn this once, never kept
    }
    TrimLocked(m_limit - pixels);
    m_uses.push_front(key);
    m_entries.emplace(key, Entry{image, m_uses.begin()});
    m_held += pixels;
    return image;
}

void CPictureCache::Remove(std::uint64_t key)
{
    raster::Image dropped; // freed after the lock is let go
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return;
    }
    dropped = std::move(found->second.image);
    m_held -= Pixels(dropped);
    m_uses.erase(found->second.use);
    m_entries.erase(found);
}

std::uint64_t CPictureCache::NewKey()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextKey++;
}

std::int64_t CPictureCache::GetLimit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limit;
}

void CPictureCache::SetLimit(std::int64_t pixels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = pixels < 0 ? 0 : pixels;
    TrimLocked(m_limit);
}

std::int64_t CPictureCache::GetHeldPixels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

std::uint64_t CPictureCache::GetDecodeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decodes;
}

void CPictureCache::TrimLocked(std::int64_t room)
{
    // Pixels still drawn by another thread stay alive in its copy until it is done.
    while (m_held > room && !m_uses.empty()) {
        auto found = m_entries.find(m_uses.back());
        m_held -= Pixels(found->second.image);
        m_entries.erase(found);
        m_uses.pop_back();
    }
}
