// The host's filter interface, version 8 (compatible down to 4), as this module
// sees it. Every record here belongs to the host: field order, sizes and calling
// conventions must match the host's binary exactly. The plug-in and the host-side
// tools' driver include it; nothing here needs a Windows header, so it builds on
// any compiler that checks its sizes and offsets.
//
// On 32-bit Windows every field is 32 bits. On 64-bit Windows pointers, handles
// and the pitch/modulo/size/offset fields are 64 bits, ints stay 32 bits.
#ifndef FENDREL_HOST_VDFILTER_H
#define FENDREL_HOST_VDFILTER_H

#include <stddef.h>
#include <stdint.h>

// Interface version this module is written for, and the oldest it works with.
enum { kFilterInterfaceVersion = 8, kFilterInterfaceOldest = 4 };

// Calling convention of every plain function that crosses the boundary. On x86
// the host uses cdecl; on x64 there is only one convention.
#if defined(_M_IX86) || defined(__i386__)
#  if defined(_MSC_VER) || defined(__GNUC__)
#    define VDAPI __cdecl
#  endif
#endif
#ifndef VDAPI
#  define VDAPI
#endif

typedef void* WindowHandle;   // HWND
typedef void* InstanceHandle; // HINSTANCE

struct FilterDefinition;
struct FilterActivation;
struct FilterCallbacks;

// The host's record for one loaded library. The host hands its address to the
// module entry and stores it in slot 3 of its copy of the definition record.
struct FilterModule {
    FilterModule* next;
    FilterModule* prev;
    InstanceHandle instance;  // the library's own instance handle
    // host fields follow
};

// A frame as the host lays it out. Pixel data points at row 0 (the bottom
// scanline on screen); rows follow at 4 * width + modulo bytes.
struct FrameBitmap {
    void* reserved;           // a table address of the host's
    uint32_t* data;
    uint32_t* palette;
    int32_t depth;
    int32_t w;
    int32_t h;
    ptrdiff_t pitch;
    ptrdiff_t modulo;         // bytes from the end of a row to the next row
    ptrdiff_t size;
    ptrdiff_t offset;
    // host fields follow
};

// The host's preview window as a C++ object: the first field points at a table
// of twelve operations, called as virtual member functions (thiscall on x86).
// The module calls TogglePreviewWindow, RedrawPreview and BindPreviewButton only.
class PreviewInterface {
public:
    virtual void SetButtonCallback(void* callback, void* data) = 0;
    virtual void SetSampleCallback(void* callback, void* data) = 0;
    virtual bool IsPreviewEnabled() = 0;
    virtual void TogglePreviewWindow(WindowHandle dialog) = 0;
    virtual void Display(WindowHandle window, bool show) = 0;
    virtual void RedrawPreview() = 0;
    virtual void RedoSystem() = 0;
    virtual void UndoSystem() = 0;
    virtual void BindPreviewButton(WindowHandle button) = 0;
    virtual void Close() = 0;
    virtual bool SampleCurrentFrame() = 0;
    virtual long SampleFrames() = 0;
};

// What the host passes to every proc of an instance.
struct FilterActivation {
    FilterDefinition* filter;     // the host's copy of the definition record
    void* filterData;             // the instance data (the module's settings)
    FrameBitmap* dst;
    FrameBitmap* src;
    FrameBitmap* reserved;
    FrameBitmap* last;
    int32_t x1, y1, x2, y2;
    void* frameState;
    PreviewInterface* preview;
    // a host of a later version appends further fields
};

// The host's callback table; the module uses the first two operations.
typedef FilterDefinition* (VDAPI* AddFilterProc)(FilterModule* module, FilterDefinition* definition,
                                                 int32_t size);
typedef void (VDAPI* RemoveFilterProc)(FilterDefinition* handle);

struct FilterCallbacks {
    AddFilterProc addFilter;
    RemoveFilterProc removeFilter;
    // the host fills further slots the module does not use
};

// Script language: one argument value. On x86 it is 16 bytes with the integer
// at byte 8; on x64 24 bytes with the integer at byte 16.
struct ScriptValue {
    int32_t kind;
    void* object;
    union {
        int32_t i;
        int64_t l;
        double d;
    } value;
};

typedef void (VDAPI* ScriptFunctionProc)(void* interpreter, void* activation, ScriptValue* argv,
                                         int32_t argc);

struct ScriptFunctionEntry {
    ScriptFunctionProc function;
    const char* name;
    const char* signature;  // result kind, then one character per argument
};

struct ScriptObject {
    void* lookup;                     // null
    const ScriptFunctionEntry* functions;
    void* objects;                    // null
};

// The procs of a filter definition record.
typedef int32_t (VDAPI* FilterInitProc)(FilterActivation* fa, const FilterCallbacks* ff);
typedef void (VDAPI* FilterDeinitProc)(FilterActivation* fa, const FilterCallbacks* ff);
typedef int32_t (VDAPI* FilterRunProc)(const FilterActivation* fa, const FilterCallbacks* ff);
typedef long (VDAPI* FilterParamProc)(FilterActivation* fa, const FilterCallbacks* ff);
typedef int32_t (VDAPI* FilterConfigProc)(FilterActivation* fa, const FilterCallbacks* ff,
                                          WindowHandle parent);
typedef void (VDAPI* FilterStringProc)(const FilterActivation* fa, const FilterCallbacks* ff,
                                       char* buffer);
typedef int32_t (VDAPI* FilterStartProc)(FilterActivation* fa, const FilterCallbacks* ff);
typedef int32_t (VDAPI* FilterEndProc)(FilterActivation* fa, const FilterCallbacks* ff);
typedef bool (VDAPI* FilterScriptStringProc)(FilterActivation* fa, const FilterCallbacks* ff,
                                             char* buffer, int32_t size);

// The filter definition record: 22 slots.
struct FilterDefinition {
    FilterDefinition* next;
    FilterDefinition* prev;
    FilterModule* module;           // filled in by the host
    const char* name;
    const char* description;
    const char* author;
    void* privateData;
    int32_t instanceDataSize;
    FilterInitProc initProc;
    FilterDeinitProc deinitProc;
    FilterRunProc runProc;
    FilterParamProc paramProc;
    FilterConfigProc configProc;
    FilterStringProc stringProc;
    FilterStartProc startProc;
    FilterEndProc endProc;
    const ScriptObject* scriptObject;
    FilterScriptStringProc scriptStringProc;
    void* stringProc2;
    void* serializeProc;
    void* deserializeProc;
    void* copyProc;
};

// The two exports, by their plain names.
typedef int32_t (VDAPI* ModuleInitProc)(FilterModule* module, const FilterCallbacks* ff,
                                        int32_t* version, int32_t* oldestVersion);
typedef void (VDAPI* ModuleDeinitProc)(FilterModule* module, const FilterCallbacks* ff);

// The layout the host's binary relies on, checked for each Windows target.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "32-bit target");
static_assert(sizeof(FilterDefinition) == 88, "definition record is 22 slots of 4 bytes");
static_assert(offsetof(FilterDefinition, module) == 8, "module record in slot 3");
static_assert(offsetof(FilterDefinition, instanceDataSize) == 28, "instance data size in slot 8");
static_assert(offsetof(FilterDefinition, scriptObject) == 64, "script object in slot 17");
static_assert(offsetof(FilterDefinition, copyProc) == 84, "copy proc in slot 22");
static_assert(offsetof(FilterModule, instance) == 8, "instance handle is the third field");
static_assert(offsetof(FilterActivation, filterData) == 4, "instance data in field 2");
static_assert(offsetof(FilterActivation, dst) == 8, "destination in field 3");
static_assert(offsetof(FilterActivation, src) == 12, "source in field 4");
static_assert(offsetof(FilterActivation, preview) == 44, "preview interface in field 12");
static_assert(offsetof(FrameBitmap, data) == 4, "pixel data in field 2");
static_assert(offsetof(FrameBitmap, w) == 16, "width in field 5");
static_assert(offsetof(FrameBitmap, h) == 20, "height in field 6");
static_assert(offsetof(FrameBitmap, modulo) == 28, "modulo in field 8");
static_assert(sizeof(ScriptValue) == 16, "script value is 16 bytes");
static_assert(offsetof(ScriptValue, value) == 8, "script value's int at byte 8");
static_assert(sizeof(ScriptFunctionEntry) == 12, "script table entry is three fields");
static_assert(sizeof(ScriptObject) == 12, "script object is three fields");
#elif defined(_WIN64)
static_assert(sizeof(FilterDefinition) == 176, "definition record is 22 slots of 8 bytes");
static_assert(offsetof(FilterDefinition, module) == 16, "module record in slot 3");
static_assert(offsetof(FilterDefinition, instanceDataSize) == 56, "instance data size in slot 8");
static_assert(offsetof(FilterDefinition, scriptObject) == 128, "script object in slot 17");
static_assert(offsetof(FilterModule, instance) == 16, "instance handle is the third field");
static_assert(offsetof(FilterActivation, src) == 24, "source in field 4");
static_assert(offsetof(FilterActivation, x1) == 48, "ints after the six pointers");
static_assert(offsetof(FilterActivation, preview) == 72, "preview interface in field 12");
static_assert(offsetof(FrameBitmap, data) == 8, "pixel data in field 2");
static_assert(offsetof(FrameBitmap, w) == 28, "width in field 5");
static_assert(offsetof(FrameBitmap, h) == 32, "height in field 6");
static_assert(offsetof(FrameBitmap, modulo) == 48, "modulo in field 8");
static_assert(sizeof(ScriptValue) == 24, "script value is 24 bytes");
static_assert(offsetof(ScriptValue, value) == 16, "script value's int at byte 16");
#endif

#endif
