// Shows the settings dialog as a host would, for scripts/dialog-screenshot.
//
//   show_dialog.exe THRESHOLD WIDTHxHEIGHT FRAME.bgra PREVIEW.bgra [MILLISECONDS]
//
// Once the dialog is up it moves the slider to THRESHOLD and ticks "Show not
// processed area", as a user would, then prints the dialog's screen rectangle
// ("x y width height"), keeps it open for the given time (default 5000) and
// presses OK. Its preview runs the filter on the first raw BGRA frame of
// FRAME.bgra at every redraw the dialog asks for, handed over bottom row first
// as VirtualDub hands frames over, and the last preview is written to
// PREVIEW.bgra (top row first).
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>

#include <vector>

#include "resources/resource.h"
#include "tools/cli/arguments.h"
#include "tools/cli/files.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"
#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"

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

// Flushed and checked before the close, which does not report a failed flush
// under msvcrt.
static bool WriteFrame(const char* path, const std::vector<uint32_t>& frame) {
    FILE* file = OpenFile(path, "wb");
    const size_t bytes = 4 * frame.size();
    bool written = file && fwrite(frame.data(), 1, bytes, file) == bytes && fflush(file) == 0 && !ferror(file);
    if (file && fclose(file) != 0)
        written = false;
    return written;
}

static const ProgramSpec kProgram = {
    "show_dialog", "THRESHOLD WIDTHxHEIGHT FRAME.bgra PREVIEW.bgra [MILLISECONDS]", 4, 5, nullptr, 0, nullptr,
    nullptr, 2,
};

int main(int argc, char** argv) {
    ParsedArguments arguments;
    const int read = ReadArguments(kProgram, argc, argv, &arguments);
    if (read != kArgumentsRead)
        return read;
    const std::vector<const char*>& args = arguments.positional;
    int32_t width = 0, height = 0;
    int64_t milliseconds = keepOpen;
    char error[512];
    if (!ParseInt32(args[0], &wantedThreshold))
        return Fail("\"%s\" is not a 32-bit threshold", args[0]);
    if (!ParseSize(args[1], &width, &height, error, sizeof error))
        return Fail("%s", error);
    if (args.size() > 4 && !ParseCount(args[4], 600000, &milliseconds))
        return Fail("\"%s\" is not a time in milliseconds (0..600000)", args[4]);
    keepOpen = static_cast<DWORD>(milliseconds);
    // The first frame of the file, stored top-down, handed over bottom row
    // first by a negative pitch; the preview is laid out the same way.
    Clip clip;
    if (!LoadClip(args[2], width, height, &clip, error, sizeof error))
        return Fail("%s", error);
    FrameLayout layout;
    SetFrameLayout(&layout, width, height, 0, true, false);
    std::vector<uint32_t> preview(layout.bufferBytes / 4, 0);

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HostFilter host;
    if (!LoadFilterLibrary(FENDREL_DLL_PATH, &host, error, sizeof error)) {
        FreeClip(&clip);
        return Fail("%s", error);
    }
    HostInstance instance;
    CreateInstance(&host, &instance);
    const ptrdiff_t filterRow0 = layout.filterRow0 / 4;  // in pixels
    SetBitmap(&instance.src, clip.frames[0] + filterRow0, width, height, layout.modulo);
    SetBitmap(&instance.dst, preview.data() + filterRow0, width, height, layout.modulo);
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
    FreeClip(&clip);
    if (result != 0)
        return Fail("the dialog could not be shown or did not end with OK");
    if (window.redraws == 0)
        return Fail("the dialog never asked for a preview");
    if (!WriteFrame(args[3], preview))
        return Fail("cannot write \"%s\"", args[3]);
    return 0;
}
