// The platform file operations on Windows.
//
// Paths arrive as UTF-8 and go to the wide-character API, so that any name
// the file system holds can be opened, whatever the ANSI code page. Files
// are raw handles: no runtime text mode, every byte passes as it is.
#include "file_io/platform_files.h"

#include "file_io/file_error.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <random>
#include <string_view>

namespace varnelle::platform {

namespace {

std::string utf8_of(const wchar_t* text, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0,
                                          nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), result.data(), bytes, nullptr,
                        nullptr);
    return result;
}

// The system's own wording for an error code, without its final full stop.
std::string reason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = utf8_of(text, size);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    if (result.empty()) {
        result = "system error " + std::to_string(error);
    }
    return result;
}

[[noreturn]] void fail(const std::string& path, const char* failure, DWORD error)
{
    throw file_error(path, failure, reason(error));
}

// UTF-8 to the wide form the file API takes. A name that is not UTF-8 is
// refused rather than guessed at in some code page.
std::wstring wide(const std::string& path, const char* failure)
{
    if (path.empty()) {
        return {};
    }
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                          static_cast<int>(path.size()), nullptr, 0);
    if (units <= 0) {
        throw file_error(path, failure, "the name is not valid UTF-8");
    }
    std::wstring result(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        result.data(), units);
    return result;
}

// The folder part of a path, with its final separator or drive colon ("" for
// a bare name). Both slashes separate on Windows.
std::string folder_part(const std::string& path)
{
    const auto cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// An existing name that another program holds open so that it cannot be
// replaced (opened without sharing deletion).
bool held_open_elsewhere(const std::wstring& path)
{
    const HANDLE probe =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(probe);
    return false;
}

// FILE_DISPOSITION_INFO_EX, Windows 10 1607 on; declared here, as older
// headers hide it.
struct disposition_info_ex {
    DWORD flags;
};
constexpr DWORD disposition_delete = 0x1;    // FILE_DISPOSITION_FLAG_DELETE
constexpr DWORD disposition_on_close = 0x8;  // FILE_DISPOSITION_FLAG_ON_CLOSE
constexpr auto disposition_info_ex_class = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);  // FileDispositionInfoEx

// Marks the file to be deleted when its handle closes, however the process
// ends (a kill, a crash), or takes the mark away. Older systems have only
// the plain disposition, which does the same through "delete pending".
bool set_delete_on_close(HANDLE handle, bool delete_it)
{
    disposition_info_ex on_close{disposition_on_close | (delete_it ? disposition_delete : 0)};
    if (SetFileInformationByHandle(handle, disposition_info_ex_class, &on_close, sizeof on_close)) {
        return true;
    }
    FILE_DISPOSITION_INFO pending{};
    pending.DeleteFile = delete_it ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &pending, sizeof pending) != 0;
}

bool is_transient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

native_file& native_file::operator=(native_file&& other) noexcept
{
    if (this != &other) {
        if (is_open()) {
            CloseHandle(handle_);
        }
        handle_ = other.release();
    }
    return *this;
}

native_file::~native_file()
{
    if (is_open()) {
        CloseHandle(handle_);
    }
}

native_file open_for_reading(const std::string& path, file_state* state)
{
    const std::wstring name = wide(path, "cannot be opened");
    // Others may go on reading and writing it; we only read.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = attributes_of(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw file_error(path, "cannot be opened", "it is not a regular file");
        }
        fail(path, "cannot be opened", error);
    }
    native_file file(handle);
    // Devices (NUL, CON, COM1) and pipes never end the way a file does.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        throw file_error(path, "cannot be opened", "it is not a regular file");
    }
    if (state != nullptr) {
        *state = state_of(file, path);
    }
    return file;
}

namespace {

file_state state_from(const BY_HANDLE_FILE_INFORMATION& info)
{
    file_state state;
    state.volume = info.dwVolumeSerialNumber;
    state.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    state.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    state.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    return state;
}

}  // namespace

file_state state_of(const native_file& file, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle(), &info)) {
        fail(path, "cannot be read", GetLastError());
    }
    return state_from(info);
}

std::optional<file_state> state_at(const std::string& path)
{
    std::wstring name;
    try {
        name = wide(path, "cannot be read");
    } catch (const file_error&) {
        return std::nullopt;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    return state_from(info);
}

std::size_t read_some(native_file& file, unsigned char* into, std::size_t capacity,
                      const std::string& path)
{
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.handle(), into, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        fail(path, "cannot be read", error);
    }
    return got;
}

temporary_file create_temporary_beside(const std::string& final_path)
{
    // A name in the output's own folder, so the final step is a rename on
    // one volume, cut short so that the suffix fits a file name's limit.
    const std::string folder = folder_part(final_path);
    std::string base = final_path.substr(folder.size());
    if (base.size() > 200) {
        base.resize(200);
    }
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    for (int attempt = 0;; ++attempt) {
        std::string name = folder + "." + base + ".varnelle-";
        for (int i = 0; i < 6; ++i) {
            name += letters[pick(random)];
        }
        // CREATE_NEW never opens what is already there, a link included;
        // sharing nothing keeps every other program out while it is written.
        // WRITE_DAC: share_no_wider_than may set its permissions; DELETE:
        // it is deleted when closed until replace_file keeps it.
        const HANDLE handle = CreateFileW(wide(name, "cannot be written").c_str(),
                                          GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            temporary_file temporary{native_file(handle), name, false};
            temporary.vanishes_when_closed = set_delete_on_close(handle, true);
            return temporary;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 99) {
            fail(final_path, "cannot be written", error);
        }
    }
}

void write_all(native_file& file, const unsigned char* data, std::size_t size,
               const std::string& path)
{
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file.handle(), data, part, &put, nullptr)) {
            fail(path, "cannot be written", GetLastError());
        }
        data += put;
        size -= put;
    }
}

void share_no_wider_than(native_file& file, const std::string& model_path,
                         const std::string& path)
{
    // A new file takes the permissions its folder hands down, as every file
    // made there does. Only where the user gave the model permissions of its
    // own (a protected access list) are they copied, so that a file kept
    // private does not come out readable by the folder's other users.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring model;
    try {
        model = wide(model_path, "cannot be opened");
    } catch (const file_error&) {
        return;
    }
    if (GetNamedSecurityInfoW(model.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool protected_dacl = dacl != nullptr &&
                                GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                                (control & SE_DACL_PROTECTED) != 0;
    DWORD result = ERROR_SUCCESS;
    if (protected_dacl) {
        result = SetSecurityInfo(file.handle(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr);
    }
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS) {
        fail(path, "cannot be written", result);
    }
}

void share_no_wider_than(native_file& file, const native_file& /*model*/, const std::string& model_path,
                         const std::string& path)
{
    share_no_wider_than(file, model_path, path);
}

void start_writing_out(native_file& /*file*/, std::uint64_t /*offset*/,
                       std::uint64_t /*size*/) noexcept
{
    // FlushFileBuffers alone; the system's lazy writer is already at work.
}

void sync_data(native_file& file, const std::string& path)
{
    if (!FlushFileBuffers(file.handle())) {
        fail(path, "cannot be written", GetLastError());
    }
}

void sync_all(native_file& file, const std::string& path)
{
    if (!FlushFileBuffers(file.handle())) {
        fail(path, "cannot be written", GetLastError());
    }
}

void sync_range(native_file& file, std::uint64_t /*offset*/, std::uint64_t /*size*/,
                const std::string& path)
{
    sync_data(file, path);
}

bool sync_file_system(native_file& /*file*/, const std::string& /*path*/)
{
    // Windows has no flush of a whole volume short of administrator rights:
    // each file is forced itself.
    return false;
}

std::optional<std::uint64_t> unwritten_system_bytes() noexcept
{
    return std::nullopt;  // and no flush of a whole volume to weigh it against
}

std::uint64_t volume_of(const native_file& file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file.handle(), &info) ? info.dwVolumeSerialNumber : 0;
}

void name_file(temporary_file& temporary, const std::string& final_path)
{
    replace_file(temporary, final_path);
}

void make_room_for_open_files(std::size_t /*count*/) noexcept
{
    // Only Linux is known to hold the threads while it grows its table.
}

void sync_folder_of(const std::string& /*path*/) noexcept
{
    // MOVEFILE_WRITE_THROUGH has the rename on the disk when it returns.
}

void replace_file(temporary_file& temporary, const std::string& final_path)
{
    const std::wstring from = wide(temporary.path, "cannot be written");
    const std::wstring to = wide(final_path, "cannot be written");

    // Kept from here on; renamed at once. A failure after this leaves it to
    // discard().
    if (temporary.vanishes_when_closed && !set_delete_on_close(temporary.file.handle(), false)) {
        fail(final_path, "cannot be written", GetLastError());
    }
    temporary.vanishes_when_closed = false;
    const HANDLE handle = temporary.file.release();
    if (!CloseHandle(handle)) {
        fail(final_path, "cannot be written", GetLastError());
    }

    // Virus scanners and indexers hold a file for a moment; a program that
    // keeps the output open holds it for good. Wait about a third of a second
    // for the first kind, then tell the user about the second.
    DWORD error = ERROR_SUCCESS;
    for (DWORD pause = 10;; pause *= 2) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            temporary.path.clear();
            return;
        }
        error = GetLastError();
        if (!is_transient(error) || pause > 160) {
            break;
        }
        Sleep(pause);
    }
    if (is_transient(error) && held_open_elsewhere(to)) {
        throw file_error(final_path, "cannot be written",
                         "another program has it open; close it there and try again");
    }
    fail(final_path, "cannot be written", error);
}

void discard(temporary_file& temporary) noexcept
{
    // Closing deletes one still marked; one no longer marked goes by name.
    temporary.file = native_file();
    if (!temporary.path.empty()) {
        try {
            DeleteFileW(wide(temporary.path, "cannot be removed").c_str());
        } catch (...) {
        }
        temporary.path.clear();
    }
}

namespace {

std::string final_target(const std::string& path)
{
    std::wstring name;
    try {
        name = wide(path, "cannot be written");
    } catch (const file_error&) {
        return path;
    }
    const DWORD attributes = attributes_of(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    // Opened through the link, the handle is the target's, and the system
    // names it in full.
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::wstring target(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                           VOLUME_NAME_DOS);
    if (size >= target.size()) {
        target.resize(size + 1);
        size = GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                         VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (size == 0 || size >= target.size()) {
        return path;
    }
    return utf8_of(target.data(), size);
}

bool is_read_only(const std::string& path)
{
    try {
        const DWORD attributes = attributes_of(wide(path, "cannot be written"));
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    } catch (const file_error&) {
        return false;
    }
}

bool is_folder(const std::string& path)
{
    try {
        const DWORD attributes = attributes_of(wide(path, "cannot be opened"));
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } catch (const file_error&) {
        return false;
    }
}

}  // namespace

output_place examine_output(const std::string& path)
{
    output_place place;
    place.folder = is_folder(path);
    if (!place.folder) {
        place.target = final_target(path);
        place.read_only = is_read_only(place.target);
    } else {
        place.target = path;
    }
    return place;
}

}  // namespace varnelle::platform
