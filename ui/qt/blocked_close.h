// A window manager's close of a window that a modal box blocks. Qt drops
// such a request (the window is blocked, so its close event never comes):
// the main window closed while the open-file dialog or a message was up
// stayed open, and the command went on. This sees the request on X11 (the
// WM_DELETE_WINDOW message the window manager sends) and reports it.
// Elsewhere (Wayland, offscreen) it sees nothing and Qt's handling stands.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace varnelle::qt {

class blocked_close : public QAbstractNativeEventFilter {
public:
    // `closed` runs when `window` is asked to close while a modal box is up.
    blocked_close(QWidget& window, std::function<void()> closed);
    ~blocked_close() override;
    blocked_close(const blocked_close&) = delete;
    blocked_close& operator=(const blocked_close&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QWidget& window_;
    std::function<void()> closed_;
    std::uint32_t protocols_atom_ = 0;
    std::uint32_t delete_atom_ = 0;
};

}  // namespace varnelle::qt
