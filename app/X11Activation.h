#pragma once
class QByteArray;
class QString;
class QWidget;

// Brings a window forward on X11 for the start-up id of another start (DESKTOP_STARTUP_ID)
// that handed its drawing over, as that start would have done with a window of its own.
// Qt follows the start-up notification protocol only for the id its own process was started
// with; a running instance handed a later start's id does it here, through Qt's X11
// connection.
class CX11Activation
{
public:
    // TRUE when the program shows on X11 and startupId could be used.
    //
    // Before the window is activated: tags it with the id and, when the id carries the
    // time of the user's action ("..._TIME<n>"), asks the window manager to activate it as
    // of that time, so that focus-stealing prevention lets it come forward. (Qt's own
    // request carries the time of the last event this program saw.)
    static bool PrepareActivation(QWidget* pWindow, const QString& startupId);
    // After: tells the desktop that the start with this id has finished (its busy cursor
    // or launch feedback ends), as a start that maps a window of its own does.
    static void CompleteStartup(const QString& startupId);

    // The user time an id carries after "_TIME", or 0 when it carries none.
    static unsigned long TimestampOf(const QString& startupId);
    // The "remove" message of the start-up notification protocol for startupId.
    static QByteArray RemoveMessage(const QString& startupId);
};
