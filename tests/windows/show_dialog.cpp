// Shows the settings dialog as a host would, for scripts/dialog-screenshot.
//
//   show_dialog.exe THRESHOLD WIDTHxHEIGHT FRAME.bgra PREVIEW.bgra [MILLISECONDS]
//
// Once the dialog is up it moves the slider to THRESHOLD and ticks "Show not
// processed area", as a user would, then prints the dialog's screen rectangle
// ("x y width height"), keeps it open for the given time (default 5000) and
// presses OK. Its preview runs the filter on the one raw BGRA frame at every
// redraw the dialog asks for, laid out bottom row first as VirtualDub hands
// frames over, and the last preview is written to PREVIEW.bgra (top row first).
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "resources/resource.h"
#include "tools/host/filter_host.h"

static int32_t wantedThreshold = 0;
static DWORD keepOpen = 5000;
static DWORD shownAt = 0;
static bool inputGiven = false;

// The host's preview window, reduced to what a redraw does: run the filter on
// the current frame.
class FramePreview : public PreviewInterface {
public:
    HostFilter* host = nullptr;
    HostInstance* instance = nullptr;
    int redraws = 0;

    void SetButtonCallback(void*, void*) override {}
    void SetSampleCallback(void*, void*) override {}
    bool IsPreviewEnabled() override { return false; }
    void TogglePreviewWindow(WindowHandle) override {}
    void Display(WindowHandle, bool) override {}
    void RedrawPreview() override {
        host->definition.runProc(&instance->activation.record, &host->callbacks.table);
        ++redraws;
    }
    void RedoSystem() override {}
    void UndoSystem() override {}
    void BindPreviewButton(WindowHandle) override {}
    void Close() override {}
    bool SampleCurrentFrame() override { return false; }
    long SampleFrames() override { return 0; }
};

static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", "Deinterlace \"Fendrel\"");
    if (!dialog || !IsWindowVisible(dialog))
        return;
    if (!inputGiven) {
        // The slider moves by its own message and then tells the dialog, as a
        // drag ends; the box is clicked.
        inputGiven = true;
        SetForegroundWindow(dialog);
        SendMessageA(dialog, WM_NCACTIVATE, TRUE, 0);  // no window manager makes it active
        HWND slider = GetDlgItem(dialog, IDC_THRESHOLD);
        SendMessageA(slider, TBM_SETPOS, TRUE, wantedThreshold);
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
        SendDlgItemMessageA(dialog, IDC_SHOW_UNPROCESSED, BM_CLICK, 0, 0);
    } else if (!shownAt) {
        shownAt = GetTickCount();
        RECT r;
        GetWindowRect(dialog, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        fflush(stdout);
    } else if (GetTickCount() - shownAt > keepOpen) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
}

// Reads one frame of rows top first into pixels laid out bottom row first.
static bool ReadFrame(const char* path, int32_t width, int32_t height, std::vector<uint32_t>* pixels) {
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    pixels->assign(static_cast<size_t>(width) * height, 0);
    bool whole = true;
    for (int32_t y = height - 1; y >= 0 && whole; --y)
        whole = fread(&(*pixels)[static_cast<size_t>(y) * width], 4, width, file) == static_cast<size_t>(width);
    fclose(file);
    return whole;
}

static bool WriteFrame(const char* path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    bool whole = true;
    for (int32_t y = height - 1; y >= 0 && whole; --y)
        whole = fwrite(&pixels[static_cast<size_t>(y) * width], 4, width, file) == static_cast<size_t>(width);
    return fclose(file) == 0 && whole;
}

int main(int argc, char** argv) {
    int32_t width = 0, height = 0;
    if (argc < 5 || argc > 6 || sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 2) {
        fprintf(stderr, "usage: show_dialog THRESHOLD WIDTHxHEIGHT FRAME.bgra PREVIEW.bgra [MILLISECONDS]\n");
        return 2;
    }
    wantedThreshold = atoi(argv[1]);
    if (argc > 5)
        keepOpen = static_cast<DWORD>(strtoul(argv[5], nullptr, 10));
    std::vector<uint32_t> frame, preview;
    if (!ReadFrame(argv[3], width, height, &frame)) {
        fprintf(stderr, "show_dialog: cannot read a %dx%d frame from %s\n", width, height, argv[3]);
        return 1;
    }
    preview.assign(frame.size(), 0);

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
    SetBitmap(&instance.src, frame.data(), width, height, 0);
    SetBitmap(&instance.dst, preview.data(), width, height, 0);
    instance.activation.record.x2 = width;
    instance.activation.record.y2 = height;
    FramePreview window;
    window.host = &host;
    window.instance = &instance;
    instance.activation.record.preview = &window;

    SetTimer(nullptr, 0, 50, Tick);
    int32_t result = host.definition.configProc(&instance.activation.record, &host.callbacks.table, nullptr);
    DestroyInstance(&instance);
    UnloadFilterLibrary(&host);
    if (result != 0) {
        fprintf(stderr, "show_dialog: the dialog could not be shown or did not end with OK\n");
        return 1;
    }
    if (window.redraws == 0) {
        fprintf(stderr, "show_dialog: the dialog never asked for a preview\n");
        return 1;
    }
    if (!WriteFrame(argv[4], width, height, preview)) {
        fprintf(stderr, "show_dialog: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
