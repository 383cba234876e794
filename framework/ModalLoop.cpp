/*
 * Counts the live CModalLoop objects and runs the stored callback when the count falls back to
 * zero.
 */
#include "ModalLoop.h"

namespace {
int g_nDepth = 0;

std::function<void()>& OnLastEnded()
{
    static std::function<void()> onLastEnded;
    return onLastEnded;
}
} // namespace

CModalLoop::CModalLoop()
{
    ++g_nDepth;
}

CModalLoop::~CModalLoop()
{
    // With two nested loops the count goes 2, 1, 0, and only the last step calls back.
    if (--g_nDepth == 0 && OnLastEnded()) {
        // A copy: the callback may install another.
        std::function<void()> onLastEnded = OnLastEnded();
        onLastEnded();
    }
}

bool CModalLoop::IsRunning()
{
    return g_nDepth > 0;
}

void CModalLoop::SetOnLastEnded(std::function<void()> onLastEnded)
{
    OnLastEnded() = std::move(onLastEnded);
}
