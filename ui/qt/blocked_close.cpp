/*
 * Catches an X11 close request for one window while a modal widget is active, and runs the
 * callback in place of Qt's own handling. The constructor looks up the two atoms that the filter
 * compares client messages with; with delete_atom_ at zero the filter passes every event on.
 */
#include "ui/qt/blocked_close.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace varnelle::qt {

namespace {

std::uint32_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    // Waits for the server's answer; the reply is the caller's to free, and a null one becomes 0,
    // which is no valid atom.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) {
        return 0;
    }
    const std::uint32_t found = reply->atom;
    std::free(reply);
    return found;
}

}  // namespace

blocked_close::blocked_close(QWidget& window, std::function<void()> closed)
    : window_(window), closed_(std::move(closed))
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;  // not on X11
    }
    protocols_atom_ = atom(x11->connection(), "WM_PROTOCOLS");
    delete_atom_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    qApp->installNativeEventFilter(this);
}

blocked_close::~blocked_close()
{
    if (delete_atom_ != 0) {
        qApp->removeNativeEventFilter(this);
    }
}

bool blocked_close::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t" || delete_atom_ == 0) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, so 0xA1 has to compare as 0x21, the
    // client message type.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // windowHandle() is tested first because winId() would create a native window where there is
    // none yet.
    if (client->format != 32 || client->type != protocols_atom_ || client->data.data32[0] != delete_atom_ ||
        !window_.windowHandle() || client->window != window_.winId()) {
        return false;
    }
    // Unblocked, Qt delivers the close event itself.
    if (!QApplication::activeModalWidget()) {
        return false;
    }
    closed_();
    return true;
}

}  // namespace varnelle::qt
