/*
 * Builds the main window from its layout table and passes its events to logic_, which in turn
 * drives the window through the methods that enable buttons, move the focus, show progress and
 * close boxes. The constructor creates the controls first and then finds by object name the ones
 * it connects or keeps. A close hides the window before logic_ hears of it, and dragged data is
 * cut down to local regular files before logic_ sees it.
 */
#include "ui/qt/main_frm.h"

#include "ui/logic/window_layout.h"
#include "ui/qt/command_button.h"
#include "ui/qt/layout_widgets.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/resources.h"
#include "ui/qt/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <string>
#include <vector>

namespace varnelle::qt {

namespace {

// The bar counts in thousandths: a part of 0.25 becomes the value 250.
constexpr int progress_steps = 1000;

QString picture_resource(picture_id picture)
{
    switch (picture) {
    case picture_id::padlock:
        return QStringLiteral(":/varnelle/padlock.png");
    case picture_id::key_tile:
        return QStringLiteral(":/varnelle/key_tile.png");
    case picture_id::none:
        break;
    }
    return {};
}

// Returns a widget owned by `parent`, or null for the frame and timer kinds. The object name set
// here is what findChild and link_keyboard later search for, so it has to match the layout table.
QWidget* make_control(QWidget* parent, const control_layout& control)
{
    QWidget* widget = nullptr;
    switch (control.kind) {
    case control_kind::push_button:
        // The hidden buttons of the first layout take no part: plain buttons.
        widget = control.visible ? make_command_button(parent, control.name.data(), to_qstring(control.caption))
                                 : new QPushButton(to_qstring(control.caption), parent);
        break;
    case control_kind::text_box:
    case control_kind::masked_text_box:
        widget = new QLineEdit(parent);
        break;
    case control_kind::label:
        widget = new QLabel(to_qstring(control.caption), parent);
        break;
    case control_kind::picture: {
        auto* picture = new QLabel(parent);
        picture->setPixmap(QPixmap(picture_resource(control.picture)));
        picture->setScaledContents(true);
        widget = picture;
        break;
    }
    case control_kind::progress_bar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, progress_steps);
        bar->setFocusPolicy(Qt::NoFocus);
        widget = bar;
        break;
    }
    case control_kind::frame:
    case control_kind::timer:
        return nullptr;  // the main window has none
    }
    widget->setObjectName(to_qstring(control.name));
    place(*widget, control);
    // Labels that size themselves to their caption keep only their corner.
    if (control.fit == caption_fit::fit) {
        widget->adjustSize();
    }
    if (!control.visible) {
        // Qt shows child widgets along with their parent unless they were hidden explicitly, so
        // this has to be done before the window appears.
        widget->hide();
    }
    widget->setEnabled(control.enabled);
    return widget;
}

// The regular files among what is dragged: what the open-file dialog could
// have given for each.
std::vector<std::string> local_files(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        // Remote URLs, folders and paths that do not exist drop out here, so the list may be
        // shorter than what was dragged, or empty.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
#ifdef Q_OS_WIN
            // On Windows the path is passed on as UTF-8; elsewhere encodeName gives the bytes that
            // the system's file calls take.
            files.push_back(url.toLocalFile().toStdString());
#else
            files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
#endif
        }
    }
    return files;
}

}  // namespace

main_frm::main_frm(dialogs& boxes, qt_window_services& services)
    : logic_(*this, boxes, services), password(logic_.password)
{
    load_resources();
    const window_layout& layout = main_window_layout();
    setObjectName(to_qstring(layout.name));
    setWindowTitle(to_qstring(layout.caption));
    setWindowIcon(QIcon(picture_resource(picture_id::padlock)));
    setAcceptDrops(true);
    size_in_twips(*this, layout.width, layout.height);

    for (const control_layout& control : layout.controls) {
        make_control(this, control);
    }
    enc_btn = findChild<QPushButton*>("enc_btn");
    dec_btn = findChild<QPushButton*>("dec_btn");
    progress_bar = findChild<QProgressBar*>("progress_bar");

    connect(enc_btn, &QPushButton::clicked, this, [this] { enc_btn_click(); });
    connect(dec_btn, &QPushButton::clicked, this, [this] { dec_btn_click(); });
    connect(findChild<QPushButton*>("quit_btn"), &QPushButton::clicked, this, [this] { quit_btn_click(); });

    link_keyboard(*this, layout);
}

main_frm::~main_frm() = default;

void main_frm::show_window()
{
    qt_window_services::show_window(*this);
}

void main_frm::set_commands_enabled(bool enabled)
{
    enc_btn->setEnabled(enabled);
    dec_btn->setEnabled(enabled);
}

std::string main_frm::focused_control() const
{
    // This is the window's own focus widget, which Qt remembers while another window is active, so
    // the answer holds while a box is up.
    const QWidget* focused = focusWidget();
    return focused ? focused->objectName().toStdString() : std::string();
}

void main_frm::set_focus(std::string_view control)
{
    // A name that no control has leaves the focus where it is.
    if (auto* widget = findChild<QWidget*>(to_qstring(control))) {
        widget->setFocus();
    }
}

void main_frm::show_progress(double part)
{
    // isHidden tells whether the bar itself was hidden, not whether it can be seen on the screen.
    // It is therefore placed and raised once after each hide_progress, and not at every report.
    if (progress_bar->isHidden()) {
        place_progress_bar();
        progress_bar->show();
        progress_bar->raise();
    }
    // The cast cuts off the fraction: 0.9996 gives 999, and only a part of 1.0 fills the bar.
    progress_bar->setValue(static_cast<int>(part * progress_steps));
}

void main_frm::hide_progress()
{
    progress_bar->hide();
}

void main_frm::call_soon(std::function<void()> work)
{
    // The work runs from the event loop and not inside this call. With the window as context, Qt
    // drops it if the window is destroyed first.
    QTimer::singleShot(0, this, std::move(work));
}

void main_frm::close_boxes()
{
    // A box runs its own event loop inside the command; rejecting it lets
    // the command go on from where it asked, and stop there.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // A dialog is rejected so that its caller sees a cancel; any other modal widget can only
        // be asked to close. With boxes nested, each round takes the active one, and the next
        // round finds the one beneath it.
        if (auto* box = qobject_cast<QDialog*>(modal)) {
            box->reject();
        } else {
            modal->close();
        }
        // The same widget still being active means that it refused, and without this test the loop
        // would never end.
        if (QApplication::activeModalWidget() == modal) {
            break;  // it would not close
        }
    }
}

void main_frm::closeEvent(QCloseEvent* event)
{
    event->accept();
    window_closed();
}

void main_frm::window_closed()
{
    // Gone from the screen at once; the program ends once a running
    // command has unwound.
    hide();
    logic_.closed();
}

void main_frm::resizeEvent(QResizeEvent* event)
{
    // Resizing moves none of the window's controls; only the progress strip
    // keeps to the bottom edge.
    place_progress_bar();
    QWidget::resizeEvent(event);
}

void main_frm::place_progress_bar()
{
    if (!progress_bar) {
        return;
    }
    const int strip = twips_to_pixels_y(main_window_layout().control("progress_bar").rect.height, *this);
    // The strip spans the full width at the bottom: with a window 300 pixels high and a strip of
    // 10, its top is at 290.
    progress_bar->setGeometry(0, height() - strip, width(), strip);
}

// Qt delivers a drop only where the drag was accepted, so a drag without a usable file, or at a
// time when logic_ takes none, is turned away here.
void main_frm::dragEnterEvent(QDragEnterEvent* event)
{
    if (logic_.accepts_drops() && !local_files(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void main_frm::dropEvent(QDropEvent* event)
{
    // The files are read again from the drop's own data, and logic_ has the last word: the drop
    // counts as accepted only if it took them.
    if (logic_.files_dropped(local_files(event->mimeData()))) {
        event->acceptProposedAction();
    }
}

}  // namespace varnelle::qt
