#pragma once
#include <deque>
#include <functional>
#include <memory>

class QTimer;

// Work that replaces or closes the drawing (New, Open, a running instance's request, a
// drop, Exit, closing the window), served in order and only while nothing that may hold on
// to the drawing runs: no modal loop (CModalRunner::IsRunning) and nothing the owner names
// (a drag). Each piece of work is handed a turn, and everything that replaces the drawing
// or asks to save it first takes one: a turn can be had only from here, so none of it can
// be reached from inside a dialog, a menu or a drag.
class CReplacementQueue
{
public:
    // The proof that work runs in its turn; made only by the queue, never copied.
    class CTurn
    {
    public:
        CTurn(const CTurn&) = delete;
        CTurn& operator=(const CTurn&) = delete;

    private:
        friend class CReplacementQueue;
        CTurn() = default;
    };
    using Work = std::function<void(const CTurn& turn)>;

    // isBusy tells of anything besides modal loops that work must wait for. Construct
    // after the QApplication; the queue is told when the last modal loop ends.
    explicit CReplacementQueue(std::function<bool()> isBusy);
    ~CReplacementQueue();
    CReplacementQueue(const CReplacementQueue&) = delete;
    CReplacementQueue& operator=(const CReplacementQueue&) = delete;

    // Runs work now when nothing blocks it and nothing waits before it, else later in order.
    void Queue(Work work);
    // Runs work now, as Queue would, and TRUE; FALSE, running nothing and keeping nothing,
    // when it would have to wait. For callers that need the outcome at once; what is
    // queued meanwhile is served from the event loop afterwards.
    bool RunNow(const Work& work);
    // TRUE while work waits.
    bool HasPending() const { return !m_pending.empty(); }
    // What isBusy reported has ended: waiting work is served from the event loop.
    void ServeSoon();

private:
    bool IsBlocked() const;
    void Serve();

    std::function<bool()> m_isBusy;
    std::deque<Work> m_pending;
    bool m_bServing = false;
    // Serves the queue once a modal loop has ended; while one we did not start runs (a
    // menu bar popup, a dialog of Qt's own) it looks again a little later.
    std::unique_ptr<QTimer> m_pTimer;
};
