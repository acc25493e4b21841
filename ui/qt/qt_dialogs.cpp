#include "ui/qt/qt_dialogs.h"

#include "commands/shown_text.h"
#include "ui/logic/open_file_dialog.h"
#include "ui/qt/input_box.h"
#include "ui/qt/windows_1252_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace varnelle::qt {

namespace {

// "All files (*)", "Encrypted files (*.enc)": as the rule gives them.
QStringList name_filters(const std::string& extension)
{
    QStringList filters;
    for (const name_filter& filter : open_file_filters(extension)) {
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.description),
                                                 QString::fromStdString(filter.pattern));
    }
    return filters;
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

// Where the program's user settings would go: a path no folder can be made
// under. The program keeps no settings, but Qt's file dialog saves its own
// (last folder, history, sizes) for every program as "QtProject" in the
// user's configuration folder; they now go nowhere.
constexpr const char* no_settings_folder = "/dev/null";

void keep_no_settings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(no_settings_folder));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(no_settings_folder));
}

// The boxes belong to the window the user is working in.
QWidget* box_parent()
{
    return QApplication::activeWindow();
}

}  // namespace

qt_dialogs::qt_dialogs() : folder_(initial_folder())
{
    keep_no_settings();
}

qt_dialogs::~qt_dialogs() = default;

std::string qt_dialogs::choose_file()
{
    QFileDialog dialog(box_parent(), QString::fromUtf8(open_file_title.data(),
                                                         static_cast<qsizetype>(open_file_title.size())),
                       folder_);
    dialog.setObjectName("CommonDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A desktop's own dialog (GTK's, KDE's) notes the file chosen in its
    // recent files, under the user's home; Qt's writes nothing there.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = name_filters(default_extension_);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    // A typed name without an extension gets the default one.
    dialog.setDefaultSuffix(QString::fromStdString(default_suffix(default_extension_)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // The folder of this choice is where the next dialog opens.
    folder_ = dialog.directory().absolutePath();
    return path_to_program(dialog.selectedFiles().front());
}

void qt_dialogs::set_default_extension(const std::string& extension)
{
    default_extension_ = extension;
}

std::string qt_dialogs::default_extension() const
{
    return default_extension_;
}

std::optional<std::string> qt_dialogs::ask_text(const std::string& prompt)
{
    input_box box(from_program(prompt), box_parent());
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The entry refuses characters without a byte, so this always converts.
    return to_windows_1252(box.text()).value_or(std::string());
}

bool qt_dialogs::show_box(int icon, const std::string& text, const std::string& details, bool ask)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Varnelle"), from_program(text),
                    ask ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, box_parent());
    if (ask) {
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setInformativeText(from_program(details));
    return box.exec() == QMessageBox::Ok;
}

// A file name's control characters are shown escaped, never acted on.
void qt_dialogs::show_message(const std::string& text)
{
    show_box(QMessageBox::NoIcon, shown_text(text), {});
}

void qt_dialogs::show_warning(const std::string& message, const std::vector<std::string>& warnings)
{
    show_box(QMessageBox::Warning, shown_text(message), shown_lines(warnings));
}

bool qt_dialogs::confirm(const std::string& message, const std::vector<std::string>& warnings,
                         const std::string& question)
{
    std::vector<std::string> lines = warnings;
    lines.push_back(question);
    return show_box(QMessageBox::Warning, shown_text(message), shown_lines(lines), true);
}

void qt_dialogs::show_failure(const std::string& text)
{
    show_box(QMessageBox::Critical, shown_text(text), {});
}

}  // namespace varnelle::qt
