// The settings dialog, the config proc ConfigureFilter (plugin/module.h): a
// slider for the threshold, a check box for the view of unprocessed pixels and
// a button for the host's preview window. Every change goes straight into the
// instance's FilterSettings and asks the preview to redraw; Cancel puts the
// threshold back to what the dialog found.
//
// The module neither imports nor initialises the common controls: the host
// registers the trackbar class before it opens any filter's dialog.
#include <windows.h>
#include <commctrl.h>

#include "controls/controls.h"
#include "plugin/module.h"
#include "plugin/settings.h"
#include "resources/resource.h"

enum { kTickFrequency = 30 };

// The dialog window's user-data slot holds the address of the settings record.
static FilterSettings* StoredSettings(HWND dialog) {
#ifdef _WIN64
    return reinterpret_cast<FilterSettings*>(GetWindowLongPtrA(dialog, DWLP_USER));
#else
    return reinterpret_cast<FilterSettings*>(GetWindowLongA(dialog, DWL_USER));
#endif
}

static void StoreSettings(HWND dialog, LPARAM settings) {
#ifdef _WIN64
    SetWindowLongPtrA(dialog, DWLP_USER, settings);
#else
    SetWindowLongA(dialog, DWL_USER, static_cast<LONG>(settings));
#endif
}

// A host may hand over no preview interface; then the preview calls are skipped.
static void RedrawPreview(const FilterSettings* settings) {
    if (settings->preview)
        settings->preview->RedrawPreview();
}

static int32_t SliderPosition(HWND dialog) {
    return static_cast<int32_t>(SendDlgItemMessageA(dialog, IDC_THRESHOLD, TBM_GETPOS, 0, 0));
}

static int32_t BoxTicked(HWND dialog) {
    return IsDlgButtonChecked(dialog, IDC_SHOW_UNPROCESSED) ? 1 : 0;
}

static INT_PTR InitSettingsDialog(HWND dialog, LPARAM lParam) {
    StoreSettings(dialog, lParam);
    FilterSettings* settings = reinterpret_cast<FilterSettings*>(lParam);
    SendDlgItemMessageA(dialog, IDC_THRESHOLD, TBM_SETTICFREQ, kTickFrequency, 0);
    SendDlgItemMessageA(dialog, IDC_THRESHOLD, TBM_SETRANGE, FALSE, MAKELONG(kThresholdSliderMin, kThresholdSliderMax));
    // The trackbar shows a value outside its range at the nearer end; the
    // record keeps the value until the slider moves or OK is pressed.
    SendDlgItemMessageA(dialog, IDC_THRESHOLD, TBM_SETPOS, TRUE, settings->threshold);
    CheckDlgButton(dialog, IDC_SHOW_UNPROCESSED, settings->showUnprocessed ? BST_CHECKED : BST_UNCHECKED);
    settings->savedThreshold = settings->threshold;
    if (settings->preview)
        settings->preview->BindPreviewButton(GetDlgItem(dialog, IDC_SHOW_PREVIEW));
    return TRUE;  // the dialog manager focuses the first tab stop, OK
}

static INT_PTR OnSettingsCommand(HWND dialog, FilterSettings* settings, WORD command) {
    switch (command) {
    case IDC_SHOW_PREVIEW:
        if (settings->preview)
            settings->preview->TogglePreviewWindow(dialog);
        RedrawPreview(settings);
        return FALSE;
    case IDC_SHOW_UNPROCESSED:
        // The box is an automatic check box: its state has already changed.
        settings->showUnprocessed = BoxTicked(dialog);
        RedrawPreview(settings);
        return TRUE;
    case IDOK:
        settings->showUnprocessed = BoxTicked(dialog);
        settings->threshold = SliderPosition(dialog);
        EndDialog(dialog, 0);
        return TRUE;
    case IDCANCEL:
        // The view option stays where the box last set it.
        settings->threshold = settings->savedThreshold;
        EndDialog(dialog, 1);
        return FALSE;
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    FilterSettings* settings = StoredSettings(dialog);
    if (message == WM_INITDIALOG)
        return InitSettingsDialog(dialog, lParam);
    if (!settings)
        return FALSE;  // nothing but the initialisation comes before the record
    switch (message) {
    case WM_HSCROLL:
        // Every notification of the trackbar, whatever its scroll code, stores
        // the position and asks for a redraw.
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, IDC_THRESHOLD))
            return FALSE;
        settings->threshold = SliderPosition(dialog);
        RedrawPreview(settings);
        return FALSE;
    case WM_COMMAND:
        return OnSettingsCommand(dialog, settings, LOWORD(wParam));
    default:
        return FALSE;
    }
}

int32_t VDAPI ConfigureFilter(FilterActivation* fa, const FilterCallbacks*, WindowHandle parent) {
    FilterSettings* settings = SettingsOf(fa);
    settings->preview = fa->preview;
    HINSTANCE instance = static_cast<HINSTANCE>(fa->filter->module->instance);
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETTINGS), static_cast<HWND>(parent),
                                     SettingsDialogProc, reinterpret_cast<LPARAM>(settings));
    return static_cast<int32_t>(result);
}
