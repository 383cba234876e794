/*
 * Speaks the X11 start-up notification and activation protocols over the connection Qt already
 * holds. PrepareActivation tags the window and sends a timed activation request, and
 * CompleteStartup later broadcasts that the start is over; both take the same id, parsed by
 * TimestampOf and quoted by RemoveMessage. Without xcb at build time, or when Qt runs on another
 * platform, the first returns false and the second does nothing, while the two string helpers
 * still work.
 */
#include "X11Activation.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#if !defined(DRAVEK_NO_XCB) && QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#define DRAVEK_X11_ACTIVATION 1
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#ifdef DRAVEK_X11_ACTIVATION
namespace {
xcb_connection_t* Connection()
{
    // Null before the application object exists and on platforms other than X11, which callers
    // treat as nothing to do.
    auto* pX11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return pX11 != nullptr ? pX11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* pConnection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(pConnection, 0, uint16_t(std::strlen(name)), name);
    // Waits for a server round trip. The reply is allocated by xcb and ours to free; a failed
    // request yields XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(pConnection, cookie, nullptr);
    const xcb_atom_t atom = pReply != nullptr ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(pReply);
    return atom;
}

xcb_window_t RootWindow(xcb_connection_t* pConnection)
{
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(pConnection));
    return it.rem > 0 ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}
} // namespace
#endif

unsigned long CX11Activation::TimestampOf(const QString& startupId)
{
    // The last marker counts, since the text before it may itself contain "_TIME": "host_TIME123"
    // gives at = 4, and the digits start at 9.
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0) {
        return 0;
    }
    bool ok = false;
    const unsigned long time = startupId.mid(at + 5).toULong(&ok);
    // X11 times are 32 bits; anything else is no time.
    return ok && time <= 0xFFFFFFFFul ? time : 0;
}

QByteArray CX11Activation::RemoveMessage(const QString& startupId)
{
    // Values are quoted, with the quote and the backslash escaped.
    QByteArray value = startupId.toLatin1();
    // Backslashes go first; the other way round, those added before quotes would be doubled too.
    value.replace('\\', "\\\\").replace('"', "\\\"");
    return "remove: ID=\"" + value + "\"";
}

bool CX11Activation::PrepareActivation(QWidget* pWindow, const QString& startupId)
{
#ifdef DRAVEK_X11_ACTIVATION
    xcb_connection_t* pConnection = Connection();
    if (pConnection == nullptr || pWindow == nullptr || startupId.isEmpty()) {
        return false;
    }
    // winId() creates the native window if there is none yet, so the property has something to sit
    // on.
    const auto window = xcb_window_t(pWindow->winId());
    const QByteArray id = startupId.toLatin1();
    xcb_change_property(pConnection, XCB_PROP_MODE_REPLACE, window,
                        Atom(pConnection, "_NET_STARTUP_ID"), Atom(pConnection, "UTF8_STRING"), 8,
                        uint32_t(id.size()), id.constData());
    // Asked as the application, with the time of the user's action that asked for it.
    if (const unsigned long time = TimestampOf(startupId); time != 0) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom(pConnection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;
        event.data.data32[1] = uint32_t(time);
        // Goes to the root window with the substructure masks, because that is where a window
        // manager listens for such requests.
        xcb_send_event(pConnection, 0, RootWindow(pConnection),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb only buffers requests; without the flush they could sit unsent. An id without a time
    // still returns true, with the window just tagged.
    xcb_flush(pConnection);
    return true;
#else
    (void)pWindow;
    (void)startupId;
    return false;
#endif
}

void CX11Activation::CompleteStartup(const QString& startupId)
{
#ifdef DRAVEK_X11_ACTIVATION
    xcb_connection_t* pConnection = Connection();
    if (pConnection == nullptr || startupId.isEmpty()) {
        return;
    }
    const xcb_window_t root = RootWindow(pConnection);
    // The message goes out in pieces of 20 bytes, the first marked as the beginning, from a
    // window of ours; the terminating NUL is part of it.
    const xcb_window_t sender = xcb_generate_id(pConnection);
    xcb_create_window(pConnection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = Atom(pConnection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(pConnection, "_NET_STARTUP_INFO");
    QByteArray message = RemoveMessage(startupId);
    message.append('\0');
    // For "a_TIME5" the message is 20 characters plus the NUL, 21 bytes: a begin event with 20,
    // then a second with the NUL alone, its other bytes zero from the initialiser.
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        const QByteArray piece = message.mid(offset, 20);
        std::memcpy(event.data.data8, piece.constData(), size_t(piece.size()));
        xcb_send_event(pConnection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // The sender window must outlive the loop, as its id is what ties the pieces together for the
    // receiver.
    xcb_destroy_window(pConnection, sender);
    xcb_flush(pConnection);
#else
    (void)startupId;
#endif
}
