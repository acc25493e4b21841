#include "ui/qt/qt_dialog_services.h"

#include "commands/shown_text.h"
#include "ui/qt/input_box.h"
#include "ui/qt/windows_1252_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace varnelle {

namespace {

const QString all_files = QStringLiteral("All files (*)");

// The default extension picks the name filter the dialog opens with; "All
// files" is always there to switch to. "*.*" means every file, as it does
// on Windows (on other systems the pattern "*.*" would hide names without a
// dot, so it becomes "*").
QString filter_for(const std::string& extension)
{
    if (extension.empty() || extension == "*.*" || extension == "*") {
        return all_files;
    }
    const QString pattern = QString::fromStdString(extension);
    if (pattern == "*.enc") {
        return QStringLiteral("Encrypted files (*.enc)");
    }
    return QStringLiteral("Files (%1)").arg(pattern);
}

// No drive C: exists outside Windows; the user's home folder stands in.
QString initial_folder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QDir::homePath();
#endif
}

QString from_program(const std::string& text)
{
#ifdef Q_OS_WIN
    // The file layer's paths and reasons are UTF-8 there, not the ANSI code page.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
#else
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
#endif
}

std::string path_to_program(const QString& path)
{
#ifdef Q_OS_WIN
    // UTF-8, which the file layer turns into wide names: the ANSI code page
    // cannot hold every name a user may choose.
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
#endif
}

QWidget* box_parent(QWidget* fallback)
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : fallback;
}

// Yields between two looks at the clock (the stride of yield_due); a look
// costs tens of nanoseconds, a block of the cipher a few, so this keeps
// yielding near free.
constexpr unsigned yields_per_clock_check = 32;

}  // namespace

qt_dialog_services::qt_dialog_services() : folder_(initial_folder())
{
    set_yield_stride(yields_per_clock_check);
}

qt_dialog_services::~qt_dialog_services() = default;

file_dialog_view qt_dialog_services::file_dialog_settings() const
{
    return {"Select File...", path_to_program(folder_), filter_for(default_extension_).toStdString()};
}

std::string qt_dialog_services::choose_file()
{
    if (next_choice_) {
        std::string path = std::move(*next_choice_);
        next_choice_.reset();
        return path;
    }
    if (script_) {
        script_->file_dialogs.push_back(file_dialog_settings());
        if (script_->file_names.empty()) {
            script_->unscripted.push_back("choose_file");
            return {};
        }
        std::string path = std::move(script_->file_names.front());
        script_->file_names.pop_front();
        return path;
    }

    QFileDialog dialog(dialog_parent_, QStringLiteral("Select File..."), folder_);
    dialog.setObjectName("CommonDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QString selected = filter_for(default_extension_);
    QStringList filters{selected};
    if (selected != all_files) {
        filters << all_files;
    }
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(selected);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // The folder of this choice is where the next dialog opens.
    folder_ = dialog.directory().absolutePath();
    return path_to_program(dialog.selectedFiles().front());
}

void qt_dialog_services::set_default_extension(const std::string& extension)
{
    default_extension_ = extension;
}

std::string qt_dialog_services::default_extension() const
{
    return default_extension_;
}

std::optional<std::string> qt_dialog_services::ask_text(const std::string& prompt)
{
    if (script_) {
        script_->prompts.push_back(prompt);
        if (script_->answers.empty()) {
            script_->unscripted.push_back("ask_text: " + prompt);
            return std::nullopt;
        }
        std::optional<std::string> answer = std::move(script_->answers.front());
        script_->answers.pop_front();
        return answer;
    }

    input_box box(from_program(prompt), box_parent(dialog_parent_));
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The entry refuses characters without a byte, so this always converts.
    return to_windows_1252(box.text()).value_or(std::string());
}

bool qt_dialog_services::answer_message(const std::string& text)
{
    if (!script_) {
        return false;
    }
    script_->messages.push_back(text);
    if (script_->on_message) {
        script_->on_message(text);
    }
    if (script_->messages_to_confirm > 0) {
        --script_->messages_to_confirm;
    } else {
        script_->unscripted.push_back("show_message: " + text);
    }
    return true;
}

void qt_dialog_services::show_box(int icon, const std::string& text, const std::string& details)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Varnelle"), from_program(text),
                    QMessageBox::Ok, box_parent(dialog_parent_));
    box.setInformativeText(from_program(details));
    box.exec();
}

// A file name's control characters are shown escaped, never acted on.
void qt_dialog_services::show_message(const std::string& text)
{
    const std::string shown = shown_text(text);
    if (!answer_message(shown)) {
        show_box(QMessageBox::NoIcon, shown, {});
    }
}

void qt_dialog_services::show_warning(const std::string& message, const std::string& warning)
{
    const std::string shown = shown_text(message);
    const std::string shown_warning = shown_text(warning);
    if (!answer_message(shown + "\n\n" + shown_warning)) {
        show_box(QMessageBox::Warning, shown, shown_warning);
    }
}

void qt_dialog_services::show_failure(const std::string& text)
{
    const std::string shown = shown_text(text);
    if (!answer_message(shown)) {
        show_box(QMessageBox::Critical, shown, {});
    }
}

void qt_dialog_services::yield_due()
{
    if (ending_) {
        throw command_interrupted{};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < poll_interval_) {
        return;
    }
    last_poll_ = now;
    poll_events();
    if (ending_) {
        throw command_interrupted{};
    }
}

void qt_dialog_services::poll_events()
{
    QCoreApplication::processEvents();
    if (progress_listener_ && commands_running_ > 0 && work_started_) {
        progress_listener_({progress_done_, progress_total_,
                            std::chrono::steady_clock::now() - work_start_});
    }
}

void qt_dialog_services::report_progress(std::uint64_t done, std::uint64_t total)
{
    // The time the user spends in the command's boxes does not count: the
    // clock starts with the work on the file.
    if (!work_started_) {
        work_started_ = true;
        work_start_ = std::chrono::steady_clock::now();
    }
    progress_done_ = done;
    progress_total_ = total;
}

void qt_dialog_services::show_window(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void qt_dialog_services::close_window(QWidget& window)
{
    window.close();
}

void qt_dialog_services::end_program()
{
    ending_ = true;
    make_next_yield_due();  // a running command stops at its next yield
    if (commands_running_ > 0 || ended_) {
        return;
    }
    ended_ = true;
    if (program_end_) {
        program_end_();
    } else {
        QCoreApplication::exit(0);
    }
}

qt_dialog_services::running_command::running_command(qt_dialog_services& services)
    : services_(services)
{
    ++services_.commands_running_;
    services_.last_poll_ = std::chrono::steady_clock::now();
    services_.work_started_ = false;
    services_.set_yield_stride(yields_per_clock_check);  // the count starts again
    services_.progress_done_ = 0;
    services_.progress_total_ = 0;
}

qt_dialog_services::running_command::~running_command()
{
    --services_.commands_running_;
    if (services_.ending_ && services_.commands_running_ == 0) {
        services_.end_program();
    }
}

void qt_dialog_services::choose_next(const QString& path)
{
    next_choice_ = path_to_program(path);
}

void qt_dialog_services::set_dialog_parent(QWidget* parent)
{
    dialog_parent_ = parent;
}

void qt_dialog_services::set_program_end(std::function<void()> end)
{
    program_end_ = std::move(end);
}

void qt_dialog_services::set_progress_listener(std::function<void(const command_progress&)> listener)
{
    progress_listener_ = std::move(listener);
}

void qt_dialog_services::set_poll_interval(std::chrono::steady_clock::duration interval)
{
    poll_interval_ = interval;
}

void qt_dialog_services::use_script(dialog_script* script)
{
    script_ = script;
}

}  // namespace varnelle
