#pragma once
#include <functional>

class CModalRunner;

// Marks a modal loop of the program's own (a dialog, a message box, a popup menu) for as
// long as it lives. Such a loop runs the event loop, so anything may arrive inside it;
// whatever would replace or destroy the drawing asks IsRunning and waits. Qt cannot tell
// a popup menu's loop from the main one, hence the count of our own. Only the runner of
// dialogs and menus (view/ModalRunner) makes one, around the loop it runs, so that no loop
// is left uncounted by a guard forgotten or placed around the wrong call.
class CModalLoop
{
public:
    ~CModalLoop();
    CModalLoop(const CModalLoop&) = delete;
    CModalLoop& operator=(const CModalLoop&) = delete;

    // TRUE while any CModalLoop lives.
    static bool IsRunning();
    // Called each time the last running loop ends, so that waiting work can go on.
    static void SetOnLastEnded(std::function<void()> onLastEnded);

private:
    friend class CModalRunner;
    CModalLoop();
};
