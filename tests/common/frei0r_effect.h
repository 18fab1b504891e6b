// A frei0r effect as a host drives it, for the checks of fendrel.so and of
// fendrel.dll: its functions, found by the host's own lookup (dlsym,
// GetProcAddress); its description as text; and the frames of the frame
// table (tests/common/frame_cases.h) through it, as digests. The native
// effect's text and digests are the reference the DLL's are held to.
#ifndef FENDREL_TESTS_COMMON_FREI0R_EFFECT_H
#define FENDREL_TESTS_COMMON_FREI0R_EFFECT_H

#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "controls/controls.h"
#include "tests/common/frame_cases.h"

struct Frei0rEffect {
    int (*init)();
    void (*deinit)();
    void (*getPluginInfo)(f0r_plugin_info_t*);
    void (*getParamInfo)(f0r_param_info_t*, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*getParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

// The address of an exported name in the loaded library, or null.
typedef void* (*Frei0rLookup)(void* library, const char* name);

// Every function of the effect; the name of the first one missing, or null.
inline const char* ResolveFrei0rEffect(Frei0rLookup lookup, void* library, Frei0rEffect* e) {
    const char* missing = nullptr;
    auto resolve = [&](const char* name, auto* out) {
        *out = reinterpret_cast<typename std::remove_pointer<decltype(out)>::type>(lookup(library, name));
        if (!*out && !missing)
            missing = name;
    };
    resolve("f0r_init", &e->init);
    resolve("f0r_deinit", &e->deinit);
    resolve("f0r_get_plugin_info", &e->getPluginInfo);
    resolve("f0r_get_param_info", &e->getParamInfo);
    resolve("f0r_construct", &e->construct);
    resolve("f0r_destruct", &e->destruct);
    resolve("f0r_set_param_value", &e->setParam);
    resolve("f0r_get_param_value", &e->getParam);
    resolve("f0r_update", &e->update);
    return missing;
}

inline void SetFrei0rDouble(const Frei0rEffect& e, f0r_instance_t instance, int index, double value) {
    e.setParam(instance, &value, index);
}

// The frei0r value that stands for a threshold in the dialog's units: the
// threshold itself above 1, else on the slider's 0 to 1 scale.
inline double Frei0rThresholdValue(int32_t threshold) {
    return threshold > 1 ? static_cast<double>(threshold) : static_cast<double>(threshold) / kThresholdSliderMax;
}

inline std::string Frei0rText(const char* text) {
    return text ? text : "(null)";
}

// What a host reads of the effect, one item a line: the plug-in's
// information, and each parameter's with the value a new instance holds.
inline std::string DescribeFrei0rEffect(const Frei0rEffect& e) {
    f0r_plugin_info_t info = {};
    e.getPluginInfo(&info);
    char line[160];
    std::string text = "name: " + Frei0rText(info.name) + "\nauthor: " + Frei0rText(info.author) + "\n";
    snprintf(line, sizeof line, "type %d, colour model %d, frei0r %d, version %d.%d, %d parameters\n",
             info.plugin_type, info.color_model, info.frei0r_version, info.major_version, info.minor_version,
             info.num_params);
    text += line;
    text += "explanation: " + Frei0rText(info.explanation) + "\n";
    f0r_instance_t instance = e.construct(16, 8);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param = {};
        e.getParamInfo(&param, i);
        double value = -12345.0;
        if (instance && (param.type == F0R_PARAM_BOOL || param.type == F0R_PARAM_DOUBLE))
            e.getParam(instance, &value, i);
        snprintf(line, sizeof line, "parameter %d: type %d, new instance %.17g, name: ", i, param.type, value);
        text += line + Frei0rText(param.name) + "\n";
        snprintf(line, sizeof line, "parameter %d explanation: ", i);
        text += line + Frei0rText(param.explanation) + "\n";
    }
    if (instance)
        e.destruct(instance);
    return text;
}

// FNV-1a over a frame's bytes.
inline uint64_t FrameDigest(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t pixel : pixels)
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (pixel >> (8 * byte)) & 0xFF;
            hash *= 1099511628211ull;
        }
    return hash;
}

// Each size and kind of content of the frame table, and frames of video's
// sizes (large enough for an effect to split them across threads), packed as
// frei0r frames are, through the effect at a few thresholds with the view
// option off and on: a line of digests a size and kind.
inline std::string Frei0rFrameDigests(const Frei0rEffect& e) {
    std::string text;
    std::vector<std::tuple<int32_t, int32_t, int>> frames;
    std::set<std::tuple<int32_t, int32_t, int>> seen;
    for (const FrameCase& c : FrameCaseTable())
        if (seen.insert(std::make_tuple(c.width, c.height, static_cast<int>(c.kind))).second)
            frames.push_back(std::make_tuple(c.width, c.height, static_cast<int>(c.kind)));
    for (int32_t height : {576, 577, 1080})
        for (FrameKind kind : {kCombed, kSmooth})
            frames.push_back(std::make_tuple(height == 1080 ? 1920 : 720, height, static_cast<int>(kind)));
    CaseRandom r = {0xF0E1u};
    for (const auto& frame : frames) {
        const int32_t width = std::get<0>(frame), height = std::get<1>(frame);
        const FrameKind kind = static_cast<FrameKind>(std::get<2>(frame));
        const Image image = RandomImage(&r, kind, width, height);
        char line[64];
        snprintf(line, sizeof line, "%dx%d %s:", width, height, KindName(kind));
        text += line;
        f0r_instance_t instance = e.construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
        for (int32_t threshold : kFewThresholds)
            for (int32_t show : kFewShowValues) {
                std::vector<uint32_t> out(image.pixels.size(), 0xDEADBEEFu);
                if (instance) {
                    SetFrei0rDouble(e, instance, 0, Frei0rThresholdValue(threshold));
                    SetFrei0rDouble(e, instance, 1, show);
                    e.update(instance, 0.0, image.pixels.data(), out.data());
                }
                snprintf(line, sizeof line, " %016llx", static_cast<unsigned long long>(FrameDigest(out)));
                text += line;
            }
        if (instance)
            e.destruct(instance);
        text += "\n";
    }
    return text;
}

#endif
