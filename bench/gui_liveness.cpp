// Does the windows program stay live while it encrypts a large file?
//
// The main window, with its real Qt window services (boxes answered by the
// tests' fake dialogs), runs "Encrypt a File" on a generated text file. Meanwhile
// a 10 ms timer notes how late each of its ticks comes, and a thread posts
// an event to the window's thread every 10 ms and notes how long each waits
// before it is handled. Prints the median, 99th percentile and maximum of both,
// and the command's throughput. The aim: every event handled within 50 ms.
// With --drop FILES the text is FILES files of N / FILES MiB each, run as
// files dropped on the window are (run_chosen_files, the files side by side).
//
//   gui_liveness [--folder DIR] [--mib N] [--drop FILES]
//
// DIR (default: the system's temporary folder) must hold no dot in its path,
// since output names are cut at the path's first dot. Run offscreen
// (QT_QPA_PLATFORM=offscreen is set unless a platform is chosen).
#include "bench/end_to_end_text.h"
#include "bench/event_delays.h"
#include "commands/file_commands.h"
#include "engine/secret_text.h"
#include "tests/support/fake_dialogs.h"
#include "ui/qt/main_frm.h"
#include "ui/qt/qt_window_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;
using varnelle::bench::as_ms;
using varnelle::bench::event_delays;

constexpr milliseconds tick{10};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    QString parent = QDir::tempPath();
    std::uint64_t mib = 256;
    std::uint64_t dropped = 0;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder") {
            parent = args[i + 1];
        } else if (args[i] == "--mib") {
            mib = args[i + 1].toULongLong();
        } else if (args[i] == "--drop") {
            dropped = args[i + 1].toULongLong();
        }
    }
    QTemporaryDir folder(parent + "/varnelle-gui-liveness-XXXXXX");
    if (!folder.isValid() || folder.path().contains('.') || mib == 0) {
        std::fprintf(stderr, "gui_liveness: needs a writable folder without a dot in its path\n");
        return 2;
    }
    const QString text_path = folder.path() + "/text.txt";
    const std::string text_name = QFile::encodeName(text_path).toStdString();
    std::vector<std::string> drop;
    for (std::uint64_t i = 0; i < dropped; ++i) {
        drop.push_back(QFile::encodeName(folder.path() + "/drop" + QString::number(i) + ".txt").toStdString());
    }
    for (const std::string& name : dropped > 0 ? drop : std::vector<std::string>{text_name}) {
        if (!varnelle::bench::write_benchmark_text(name.c_str(), (mib << 20) / (dropped > 0 ? dropped : 1))) {
            std::perror(name.c_str());
            return 1;
        }
    }

    varnelle::testing::fake_dialogs boxes;
    boxes.chosen_files = {text_name};
    boxes.answers = {std::string("B3nchm4k")};
    clock_type::time_point done;
    boxes.on_message = [&done](const std::string&) { done = clock_type::now(); };

    varnelle::qt::qt_window_services services;
    varnelle::qt::main_frm window(boxes, services);
    window.show();

    // Events are posted while the command runs; ticks and posted events
    // count until a little after it, so that one held up by its last step
    // (the output forced to disk) is counted too.
    event_delays timer_lateness;
    event_delays posted_waits;
    std::atomic<bool> running{false};
    bool measuring = false;
    clock_type::time_point last_tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(tick);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = clock_type::now();
        if (measuring) {
            timer_lateness.ms.push_back(std::max(0.0, as_ms(now - last_tick - tick)));
        }
        last_tick = now;
    });

    // Posted from another thread, so each is posted on time however busy
    // the window's thread is.
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        auto next = clock_type::now();
        while (posting) {
            next += tick;
            std::this_thread::sleep_until(next);
            if (!running) {
                continue;
            }
            const auto posted = clock_type::now();
            QMetaObject::invokeMethod(
                &window, [&posted_waits, posted] {
                    posted_waits.ms.push_back(as_ms(clock_type::now() - posted));
                },
                Qt::QueuedConnection);
        }
    });

    clock_type::time_point started;
    QTimer::singleShot(100, &window, [&] {
        last_tick = clock_type::now();
        measuring = true;
        running = true;
        started = clock_type::now();
        if (dropped > 0) {
            varnelle::secret_text password;
            password.text = "B3nchm4k";
            varnelle::run_chosen_files(password, boxes, services, drop);
        } else {
            window.findChild<QPushButton*>("enc_btn")->click();  // returns when the command ends
        }
        running = false;
        QTimer::singleShot(3 * tick, &window, [&] {
            measuring = false;
            QApplication::quit();
        });
    });
    timer.start();
    QApplication::exec();
    posting = false;
    poster.join();

    const bool completed = boxes.messages.size() == std::max<std::size_t>(1, drop.size()) &&
                           boxes.failures.empty() && boxes.warnings.empty() &&
                           QFile::exists(folder.path() + (dropped > 0 ? "/drop0.enc" : "/text.enc"));
    if (!completed) {
        std::fprintf(stderr, "gui_liveness: the command did not complete\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(done - started).count();
    if (dropped > 0) {
        std::printf("%llu files dropped on the window, %llu MiB in all: %.2f s, %.1f MiB/s\n",
                    static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(mib), seconds,
                    static_cast<double>(mib) / seconds);
    } else {
        std::printf("Encrypt a File through the main window, %llu MiB text file: %.2f s, %.1f MiB/s\n",
                    static_cast<unsigned long long>(mib), seconds, static_cast<double>(mib) / seconds);
    }
    timer_lateness.print("10 ms timer, lateness of a tick:");
    posted_waits.print("posted event, wait until handled:");
    return posted_waits.within_target() ? 0 : 1;
}
