// The settings dialog, run for real from a test host and driven as a user
// drives it: keystrokes and clicks go through the dialog's own modal loop,
// posted to the control that has the focus, one step per timer tick.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "plugin/settings.h"
#include "tests/windows/test_host.h"

namespace {

enum { kTrackbar = 1002, kShowPreview = 1005, kShowUnprocessed = 1006 };
const char kCaption[] = "Deinterlace \"Fendrel\"";
const INT_PTR kTimedOut = 99;

// The host's preview window, reduced to a log: each call with the record's
// fields and the slider's position at that moment.
enum class Call { Bind, Toggle, Redraw, Other };

struct PreviewCall {
    Call call;
    HWND window;
    int32_t threshold;
    int32_t showUnprocessed;
    int32_t slider;
};

class RecordingPreview : public PreviewInterface {
public:
    const FilterSettings* settings = nullptr;
    HWND dialog = nullptr;
    std::vector<PreviewCall> calls;

    void SetButtonCallback(void*, void*) override { Record(Call::Other, nullptr); }
    void SetSampleCallback(void*, void*) override { Record(Call::Other, nullptr); }
    bool IsPreviewEnabled() override { Record(Call::Other, nullptr); return false; }
    void TogglePreviewWindow(WindowHandle window) override { Record(Call::Toggle, window); }
    void Display(WindowHandle window, bool) override { Record(Call::Other, window); }
    void RedrawPreview() override { Record(Call::Redraw, nullptr); }
    void RedoSystem() override { Record(Call::Other, nullptr); }
    void UndoSystem() override { Record(Call::Other, nullptr); }
    void BindPreviewButton(WindowHandle button) override {
        dialog = GetParent(static_cast<HWND>(button));
        Record(Call::Bind, button);
    }
    void Close() override { Record(Call::Other, nullptr); }
    bool SampleCurrentFrame() override { Record(Call::Other, nullptr); return false; }
    long SampleFrames() override { Record(Call::Other, nullptr); return 0; }

    size_t Count(Call call) const {
        size_t n = 0;
        for (const PreviewCall& c : calls)
            n += c.call == call;
        return n;
    }

private:
    void Record(Call call, WindowHandle window) {
        int32_t slider = dialog ? static_cast<int32_t>(SendDlgItemMessageA(dialog, kTrackbar, TBM_GETPOS, 0, 0)) : -1;
        calls.push_back({call, static_cast<HWND>(window), settings->threshold, settings->showUnprocessed, slider});
    }
};

// One run of the dialog: the steps, taken one per tick of a thread timer that
// fires inside the dialog's modal loop, so each step sees what the previous
// one's input has done. A dialog still open after its steps and a few seconds
// is ended and the test fails; a thread ends the process if even that hangs.
using Step = std::function<void(HWND dialog)>;

struct DialogRun {
    std::vector<Step> steps;
    size_t next;
    DWORD start;
    std::vector<int32_t> notifications;  // slider position at each WM_HSCROLL from it
    WNDPROC dialogProc;
};

DialogRun* currentRun = nullptr;

BOOL CALLBACK FindSettingsDialog(HWND window, LPARAM found) {
    char name[64], caption[64];
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(name, "#32770") == 0 && strcmp(caption, kCaption) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND SettingsDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindSettingsDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Counts the trackbar's notifications on their way to the dialog's procedure.
LRESULT CALLBACK CountingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogRun* run = currentRun;
    if (message == WM_HSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kTrackbar))
        run->notifications.push_back(static_cast<int32_t>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0)));
    return CallWindowProcA(run->dialogProc, dialog, message, wParam, lParam);
}

void CALLBACK TakeStep(HWND, UINT, UINT_PTR, DWORD) {
    DialogRun* run = currentRun;
    HWND dialog = SettingsDialog();
    if (!run || !dialog || !IsWindowVisible(dialog))
        return;
    if (!run->dialogProc)
        run->dialogProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingDialogProc)));
    if (GetTickCount() - run->start > 8000) {
        ADD_FAILURE() << "the dialog did not end after its steps";
        EndDialog(dialog, kTimedOut);
        return;
    }
    if (run->next < run->steps.size())
        run->steps[run->next++](dialog);
}

DWORD WINAPI Watchdog(void* done) {
    if (WaitForSingleObject(static_cast<HANDLE>(done), 20000) == WAIT_TIMEOUT) {
        fprintf(stderr, "watchdog: the dialog hung; ending the test program\n");
        fflush(stderr);
        ExitProcess(3);
    }
    return 0;
}

// What the user does: keys to the focused control, clicks on a control.
void PressKey(WORD key) {
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr) << "no control has the focus";
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
    PostMessageA(focus, WM_KEYDOWN, key, scan | 1);
    PostMessageA(focus, WM_KEYUP, key, scan | 1 | 0xC0000000);
}

Step Key(WORD key, int times = 1) {
    return [key, times](HWND) {
        for (int i = 0; i < times; ++i)
            PressKey(key);
    };
}

Step Click(int id) {
    return [id](HWND dialog) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
}

Step CloseFromCaption() {
    return [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
}

Step ExpectFocusOn(int id) {
    return [id](HWND dialog) { EXPECT_EQ(GetFocus(), GetDlgItem(dialog, id)) << "focus is not on control " << id; };
}

int32_t SliderOf(HWND dialog) {
    return static_cast<int32_t>(SendDlgItemMessageA(dialog, kTrackbar, TBM_GETPOS, 0, 0));
}

// Without a window manager on the display, Wine waits two seconds at every hide
// of a window it leaves to the window manager. This program's windows are
// drawn by Wine itself instead; the setting applies from the next start on.
void DrawOwnWindowFrames() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\dialog_tests.exe\\X11 Driver", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
}

class Dialog : public HostTest {
protected:
    void SetUp() override {
        DrawOwnWindowFrames();
        // As a real host does before it opens any filter's dialog.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&controls));
        ASSERT_NO_FATAL_FAILURE(LoadWithInstance(0xAB));
        ASSERT_NE(host.definition.configProc, nullptr);
        settings = reinterpret_cast<FilterSettings*>(instance.data);
        preview.settings = settings;
        instance.activation.record.preview = &preview;
        owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        HostTest::TearDown();
    }

    // Opens the dialog through the config proc and runs the steps in it.
    int32_t Run(std::vector<Step> steps) {
        DialogRun run = {std::move(steps), 0, GetTickCount(), {}, nullptr};
        currentRun = &run;
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, done, 0, nullptr);
        UINT_PTR timer = SetTimer(nullptr, 0, 15, TakeStep);
        int32_t result = host.definition.configProc(&instance.activation.record, &host.callbacks.table, owner);
        KillTimer(nullptr, timer);
        SetEvent(done);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
        CloseHandle(done);
        EXPECT_EQ(run.next, run.steps.size()) << "the dialog ended before all its steps";
        notifications = run.notifications;
        currentRun = nullptr;
        preview.dialog = nullptr;
        return result;
    }

    void ReplayConfig(int32_t threshold) {
        ScriptValue argument = {};
        argument.value.i = threshold;
        host.definition.scriptObject->functions[0].function(nullptr, &instance.activation.record, &argument, 1);
    }

    // Every redraw asked for since the dialog opened saw the slider's new position.
    void ExpectOneRedrawPerNotification() {
        std::vector<int32_t> redrawn;
        for (const PreviewCall& c : preview.calls) {
            if (c.call == Call::Redraw) {
                redrawn.push_back(c.threshold);
                EXPECT_EQ(c.threshold, c.slider);
            }
        }
        EXPECT_EQ(redrawn, notifications);
    }

    FilterSettings* settings = nullptr;
    RecordingPreview preview;
    HWND owner = nullptr;
    std::vector<int32_t> notifications;
};

TEST_F(Dialog, NewInstanceOpensWithTheDefaultsAndOkKeepsThem) {
    int32_t result = Run({
        [&](HWND dialog) {
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
            HWND trackbar = GetDlgItem(dialog, kTrackbar);
            EXPECT_EQ(SendMessageA(trackbar, TBM_GETPOS, 0, 0), 150);
            EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMIN, 0, 0), 0);
            EXPECT_EQ(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0), 300);
            // A tick every 30 positions: both ends and the nine between.
            EXPECT_EQ(SendMessageA(trackbar, TBM_GETNUMTICS, 0, 0), 11);
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(SendMessageA(trackbar, TBM_GETTIC, i, 0), 30 * (i + 1)) << "tick " << i;
            EXPECT_EQ(IsDlgButtonChecked(dialog, kShowUnprocessed), BST_UNCHECKED);
            EXPECT_EQ(settings->savedThreshold, 150);
            ASSERT_EQ(preview.calls.size(), 1u);
            EXPECT_EQ(preview.calls[0].call, Call::Bind);
            EXPECT_EQ(preview.calls[0].window, GetDlgItem(dialog, kShowPreview));
        },
        ExpectFocusOn(IDOK),
        Key(VK_RETURN),
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(settings->threshold, 150);
    EXPECT_EQ(settings->showUnprocessed, 0);
    EXPECT_EQ(settings->preview, &preview);
    EXPECT_EQ(preview.calls.size(), 1u) << "OK asks for no redraw";
}

// A replayed script line may leave the threshold outside the slider's range.
TEST_F(Dialog, ThresholdOutsideTheSliderRangeShowsTheNearerEndAndOkStoresIt) {
    struct Case {
        int32_t threshold;
        int32_t shown;
        bool ok;
        int32_t after;
    };
    const Case cases[] = {
        {500, 300, true, 300},
        {500, 300, false, 500},
        {-20, 0, true, 0},
        {-20, 0, false, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threshold) + (c.ok ? " then OK" : " then Cancel"));
        ReplayConfig(c.threshold);
        settings->showUnprocessed = 0;
        preview.calls.clear();
        int32_t result = Run({
            [&](HWND dialog) {
                EXPECT_EQ(SliderOf(dialog), c.shown);
                EXPECT_EQ(settings->threshold, c.threshold);
                EXPECT_EQ(settings->savedThreshold, c.threshold);
            },
            Click(kShowUnprocessed),
            Click(kShowPreview),
            Click(c.ok ? IDOK : IDCANCEL),
        });
        EXPECT_EQ(result, c.ok ? 0 : 1);
        EXPECT_EQ(settings->threshold, c.after);
        EXPECT_EQ(settings->showUnprocessed, 1);
        // The redraws after the box and "Show preview" still process with the
        // record's value, not the slider's.
        ASSERT_EQ(preview.calls.size(), 4u);
        EXPECT_EQ(preview.calls[1].call, Call::Redraw);
        EXPECT_EQ(preview.calls[1].showUnprocessed, 1);
        EXPECT_EQ(preview.calls[2].call, Call::Toggle);
        EXPECT_EQ(preview.calls[3].call, Call::Redraw);
        for (size_t i = 1; i < preview.calls.size(); ++i)
            EXPECT_EQ(preview.calls[i].threshold, c.threshold);
    }
}

TEST_F(Dialog, CancelAfterMovingTheSliderRestoresTheThreshold) {
    size_t callsBeforeCancel = 0;
    int32_t result = Run({
        Key(VK_TAB, 2),
        ExpectFocusOn(kTrackbar),
        Key(VK_PRIOR, 2),  // a page is a fifth of the range: 150, 90, 30
        Key(VK_RIGHT, 10),
        [&](HWND dialog) {
            EXPECT_EQ(SliderOf(dialog), 40);
            EXPECT_EQ(settings->threshold, 40);
            callsBeforeCancel = preview.calls.size();
        },
        Key(VK_ESCAPE),
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(settings->threshold, 150);
    EXPECT_EQ(settings->savedThreshold, 150);
    EXPECT_EQ(preview.calls.size(), callsBeforeCancel) << "Cancel asks for no redraw";
    // Each key sends a notification going down and one (end of track) going up.
    EXPECT_EQ(notifications.size(), 24u);
    ExpectOneRedrawPerNotification();
    EXPECT_EQ(preview.Count(Call::Toggle), 0u);
}

TEST_F(Dialog, DraggingTheThumbRedrawsAtEveryStep) {
    int32_t result = Run({
        [&](HWND dialog) {
            HWND trackbar = GetDlgItem(dialog, kTrackbar);
            RECT thumb;
            SendMessageA(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
            int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
            PostMessageA(trackbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            for (int dx = 5; dx <= 30; dx += 5)
                PostMessageA(trackbar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y));
            PostMessageA(trackbar, WM_LBUTTONUP, 0, MAKELPARAM(x + 30, y));
        },
        [&](HWND dialog) {
            EXPECT_GT(SliderOf(dialog), 150);
            EXPECT_EQ(settings->threshold, SliderOf(dialog));
        },
        Click(IDOK),
    });
    EXPECT_EQ(result, 0);
    EXPECT_GT(settings->threshold, 150);
    EXPECT_GE(notifications.size(), 6u);
    ExpectOneRedrawPerNotification();
}

// The view option is not undone by Cancel, however the dialog is cancelled.
TEST_F(Dialog, CancelRestoresTheThresholdButKeepsTheViewOption) {
    struct Case {
        const char* name;
        int clicks;
        Step close;
        int32_t showUnprocessed;
    };
    const Case cases[] = {
        {"ticked, Cancel button", 1, Click(IDCANCEL), 1},
        {"ticked, Escape", 1, Key(VK_ESCAPE), 1},
        {"ticked, caption's close", 1, CloseFromCaption(), 1},
        {"ticked and cleared, Cancel button", 2, Click(IDCANCEL), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->threshold = 150;
        settings->showUnprocessed = 0;
        preview.calls.clear();
        std::vector<Step> steps = {
            Key(VK_TAB, 2),
            Key(VK_LEFT, 3),
            [&](HWND) { EXPECT_EQ(settings->threshold, 147); },
        };
        for (int i = 0; i < c.clicks; ++i)
            steps.push_back(Click(kShowUnprocessed));
        steps.push_back(c.close);
        EXPECT_EQ(Run(steps), 1);
        EXPECT_EQ(settings->threshold, 150);
        EXPECT_EQ(settings->showUnprocessed, c.showUnprocessed);
        // The bind, two redraws per key on the slider, then one per click with
        // the box's new state; none at Cancel.
        const size_t first = 1 + 2 * 3;
        ASSERT_EQ(preview.calls.size(), first + c.clicks);
        for (int i = 0; i < c.clicks; ++i) {
            EXPECT_EQ(preview.calls[first + i].call, Call::Redraw);
            EXPECT_EQ(preview.calls[first + i].showUnprocessed, i % 2 == 0 ? 1 : 0);
            EXPECT_EQ(preview.calls[first + i].threshold, 147);
        }
    }
}

// Any nonzero view value shows as ticked; what the dialog stores is exactly 1 or 0.
TEST_F(Dialog, ViewValueIsStoredAsOneOrZero) {
    struct Case {
        int32_t stored;
        int clicks;
        int32_t after;
    };
    const Case cases[] = {{7, 0, 1}, {7, 1, 0}, {-1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " with " + std::to_string(c.clicks) + " clicks");
        settings->showUnprocessed = c.stored;
        std::vector<Step> steps = {
            [](HWND dialog) { EXPECT_EQ(IsDlgButtonChecked(dialog, kShowUnprocessed), BST_CHECKED); }};
        for (int i = 0; i < c.clicks; ++i) {
            steps.push_back(Click(kShowUnprocessed));
            steps.push_back([&, i](HWND) { EXPECT_EQ(settings->showUnprocessed, i % 2 == 0 ? 0 : 1); });
        }
        steps.push_back(Click(IDOK));
        EXPECT_EQ(Run(steps), 0);
        EXPECT_EQ(settings->showUnprocessed, c.after);
    }
}

TEST_F(Dialog, ShowPreviewTogglesAndRedrawsEachTime) {
    settings->showUnprocessed = 1;
    HWND dialogWindow = nullptr;
    int32_t result = Run({
        [&](HWND dialog) { dialogWindow = dialog; },
        Click(kShowPreview),
        Click(kShowPreview),
        CloseFromCaption(),
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(preview.calls.size(), 5u);
    const Call expected[] = {Call::Bind, Call::Toggle, Call::Redraw, Call::Toggle, Call::Redraw};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(preview.calls[i].call, expected[i]) << "call " << i;
        EXPECT_EQ(preview.calls[i].threshold, 150);
        EXPECT_EQ(preview.calls[i].showUnprocessed, 1);
    }
    EXPECT_EQ(preview.calls[1].window, dialogWindow);
    EXPECT_EQ(preview.calls[3].window, dialogWindow);
    EXPECT_EQ(settings->threshold, 150);
    EXPECT_EQ(settings->showUnprocessed, 1);
}

// Enter confirms from any control that is not a push button.
TEST_F(Dialog, EnterOnTheTrackbarOrTheBoxIsOk) {
    struct Case {
        const char* name;
        int tabs;
        int focus;
    };
    const Case cases[] = {{"trackbar", 2, kTrackbar}, {"box", 4, kShowUnprocessed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->threshold = 150;
        settings->showUnprocessed = 0;
        int32_t result = Run({
            Key(VK_TAB, 2),
            Key(VK_END),  // the slider to 300
            Key(VK_TAB, c.tabs - 2),
            ExpectFocusOn(c.focus),
            Key(VK_RETURN),
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(settings->threshold, 300);
        EXPECT_EQ(settings->showUnprocessed, 0);
    }
}

TEST_F(Dialog, ScrollMessageFromAnotherWindowChangesNothing) {
    ReplayConfig(500);
    int32_t result = Run({
        [&](HWND dialog) {
            HWND others[] = {GetDlgItem(dialog, IDOK), owner, nullptr};
            for (HWND other : others)
                SendMessageA(dialog, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(other));
            EXPECT_EQ(settings->threshold, 500);
            EXPECT_EQ(preview.calls.size(), 1u);
        },
        Click(IDCANCEL),
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(settings->threshold, 500);
}

TEST_F(Dialog, ReopeningTakesTheSavedThresholdAfresh) {
    EXPECT_EQ(Run({Key(VK_TAB, 2), Key(VK_RIGHT), Click(IDOK)}), 0);
    EXPECT_EQ(settings->threshold, 151);

    RecordingPreview second;
    second.settings = settings;
    instance.activation.record.preview = &second;
    EXPECT_EQ(Run({
                  [&](HWND) { EXPECT_EQ(settings->savedThreshold, 151); },
                  Key(VK_TAB, 2),
                  Key(VK_LEFT, 5),
                  Key(VK_ESCAPE),
              }),
              1);
    EXPECT_EQ(settings->threshold, 151);
    EXPECT_EQ(settings->preview, &second);
    EXPECT_EQ(second.Count(Call::Bind), 1u);
    EXPECT_EQ(second.Count(Call::Redraw), 10u);

    ReplayConfig(77);
    EXPECT_EQ(Run({
                  [&](HWND dialog) {
                      EXPECT_EQ(settings->savedThreshold, 77);
                      EXPECT_EQ(SliderOf(dialog), 77);
                  },
                  CloseFromCaption(),
              }),
              1);
    EXPECT_EQ(settings->threshold, 77);
}

// A host may give no preview interface: the dialog works without it.
TEST_F(Dialog, WorksWithoutAPreviewInterface) {
    instance.activation.record.preview = nullptr;
    int32_t result = Run({
        Key(VK_TAB, 2),
        Key(VK_RIGHT, 2),
        Click(kShowUnprocessed),
        Click(kShowPreview),
        Key(VK_TAB),  // a click takes the focus: from "Show preview" to the box
        ExpectFocusOn(kShowUnprocessed),
        Key(VK_RETURN),
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(settings->preview, nullptr);
    EXPECT_EQ(settings->threshold, 152);
    EXPECT_EQ(settings->showUnprocessed, 1);
    EXPECT_EQ(notifications.size(), 4u);
    EXPECT_TRUE(preview.calls.empty());
}

}  // namespace
