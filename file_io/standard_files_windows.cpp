/*
 * Duplicates the process's standard handles, recognises a disk file behind one, and writes a
 * buffer in bounded pieces. Error codes that end in a file_error are first turned into the
 * system's message text.
 */
#include "file_io/standard_files.h"

#include "file_io/file_error.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace varnelle::platform {

namespace {

std::string reason(DWORD error)
{
    // The system allocates the message and stores its address here, hence the cast below. On
    // failure the pointer stays null, which LocalFree accepts, and the number is reported instead.
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages usually end in a full stop and CR LF, unwanted inside a longer error text.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) {
        result.pop_back();
    }
    return result;
}

native_file duplicate(DWORD which, const std::string& name)
{
    const HANDLE stream = GetStdHandle(which);
    HANDLE copy = nullptr;
    // Null means the process has no such stream; the invalid value means the lookup failed.
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), stream, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        throw file_error(name, "cannot be opened", reason(GetLastError()));
    }
    return native_file(copy);
}

// WriteFile takes at most a DWORD at once.
constexpr std::size_t largest_write = std::size_t{1} << 30;

}  // namespace

native_file standard_input(const std::string& name) { return duplicate(STD_INPUT_HANDLE, name); }
native_file standard_output(const std::string& name) { return duplicate(STD_OUTPUT_HANDLE, name); }

std::optional<file_state> file_behind(const native_file& stream)
{
    if (GetFileType(stream.handle()) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    // A disk handle whose state cannot be read counts as no file, not as an error.
    try {
        return state_of(stream, "standard stream");
    } catch (const file_error&) {
        return std::nullopt;
    }
}

bool write_to_stream(native_file& stream, const unsigned char* data, std::size_t size,
                     const std::string& name)
{
    while (size > 0) {
        DWORD put = 0;
        // The cap keeps the cast to DWORD lossless; 2.5 GiB takes at least three calls.
        if (!WriteFile(stream.handle(), data, static_cast<DWORD>(std::min(size, largest_write)), &put,
                       nullptr)) {
            const DWORD error = GetLastError();
            // Both codes mean the pipe's reading end has closed.
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
                return false;
            }
            throw file_error(name, "cannot be written", reason(error));
        }
        data += put;
        size -= put;
    }
    return true;
}

}  // namespace varnelle::platform
