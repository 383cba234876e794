#include "ReplacementQueue.h"

#include "ModalRunner.h"

#include <QTimer>

namespace {
// How soon the queue looks again while a modal loop we did not start blocks it.
constexpr int kModalPollMs = 100;
// The queue told when modal loops end: the newest one made.
const CReplacementQueue* g_pListener = nullptr;

// Marks the queue as serving for as long as it lives, also when the work throws.
class CServing
{
public:
    explicit CServing(bool& bServing) : m_bServing(bServing) { m_bServing = true; }
    ~CServing() { m_bServing = false; }
    CServing(const CServing&) = delete;
    CServing& operator=(const CServing&) = delete;

private:
    bool& m_bServing;
};
} // namespace

CReplacementQueue::CReplacementQueue(std::function<bool()> isBusy)
    : m_isBusy(std::move(isBusy)), m_pTimer(std::make_unique<QTimer>())
{
    m_pTimer->setSingleShot(true);
    QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] { Serve(); });
    g_pListener = this;
    CModalLoop::SetOnLastEnded([this] {
        if (HasPending()) {
            ServeSoon();
        }
    });
}

CReplacementQueue::~CReplacementQueue()
{
    // A newer queue may have put in its own.
    if (g_pListener == this) {
        CModalLoop::SetOnLastEnded({});
        g_pListener = nullptr;
    }
    m_pTimer.reset();
    m_pending.clear();
}

void CReplacementQueue::Queue(Work work)
{
    m_pending.push_back(std::move(work));
    Serve();
}

bool CReplacementQueue::RunNow(const Work& work)
{
    if (m_bServing || HasPending() || IsBlocked()) {
        return false;
    }
    {
        const CServing serving(m_bServing);
        const CTurn turn;
        work(turn);
    }
    // Work that arrived during it waits for the event loop, not for the caller's return.
    if (HasPending()) {
        ServeSoon();
    }
    return true;
}

void CReplacementQueue::ServeSoon()
{
    if (HasPending()) {
        m_pTimer->start(0);
    }
}

bool CReplacementQueue::IsBlocked() const
{
    return CModalRunner::IsRunning() || (m_isBusy && m_isBusy());
}

void CReplacementQueue::Serve()
{
    // Work that arrives while work is served waits for it: it is taken in turn below.
    if (m_bServing) {
        return;
    }
    const CServing serving(m_bServing);
    while (HasPending()) {
        if (IsBlocked()) {
            // Our own loops and the owner's ServeSoon start the timer; others are looked at
            // again.
            m_pTimer->start(kModalPollMs);
            break;
        }
        Work work = std::move(m_pending.front());
        m_pending.pop_front();
        const CTurn turn;
        work(turn);
    }
}
