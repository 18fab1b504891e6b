// Shows the settings dialog as a host would, for a screenshot: prints the
// dialog's screen rectangle ("x y width height") once it is up, keeps it open
// for the given number of milliseconds (default 5000), then cancels it.
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>

#include "tools/host/filter_host.h"

static DWORD shownAt = 0;
static DWORD keepOpen = 5000;

static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", "Deinterlace \"Fendrel\"");
    if (!dialog || !IsWindowVisible(dialog))
        return;
    if (!shownAt) {
        shownAt = GetTickCount();
        RECT r;
        GetWindowRect(dialog, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        fflush(stdout);
    } else if (GetTickCount() - shownAt > keepOpen) {
        EndDialog(dialog, 1);
    }
}

int main(int argc, char** argv) {
    if (argc > 1)
        keepOpen = static_cast<DWORD>(strtoul(argv[1], nullptr, 10));
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HostFilter host;
    char error[512];
    if (!LoadFilterLibrary(FENDREL_DLL_PATH, false, &host, error, sizeof error)) {
        fprintf(stderr, "show_dialog: %s\n", error);
        return 1;
    }
    HostInstance instance;
    CreateInstance(&host, &instance, 0);
    SetTimer(nullptr, 0, 50, Tick);
    int32_t result = host.definition.configProc(&instance.activation.record, &host.callbacks.table, nullptr);
    DestroyInstance(&instance);
    UnloadFilterLibrary(&host);
    if (result < 0) {
        fprintf(stderr, "show_dialog: the dialog could not be created\n");
        return 1;
    }
    return 0;
}
