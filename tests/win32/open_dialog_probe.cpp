// The system's open-file dialog (IFileOpenDialog) and nothing else, titled
// "Open dialog probe": prints the path chosen. scripts/wine-faults types a
// long path into it to show Wine's dialog code failing with no Varnelle
// code about.
#include <windows.h>

#include <shobjidl.h>

#include <cstdio>

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 3;
    }
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog)))) {
        return 3;
    }
    dialog->SetTitle(L"Open dialog probe");
    if (FAILED(dialog->Show(nullptr))) {
        std::puts("cancelled");
        return 1;
    }
    IShellItem* chosen = nullptr;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(&chosen)) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        return 2;
    }
    std::printf("chosen %ls\n", path);
    CoTaskMemFree(path);
    chosen->Release();
    dialog->Release();
    CoUninitialize();
    return 0;
}
