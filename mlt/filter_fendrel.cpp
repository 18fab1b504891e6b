// The fendrel filter: the deinterlacing kernel as a native MLT filter.
//
// Its get_image runs before those of the filters attached earlier, among
// them the clip's normalisers (MLT's deinterlacer, the field order, the
// rescaler), so it asks them for the interlaced picture as the clip has it:
// no deinterlacing, no field shift, the clip's own size, and YUV clips in
// 4:2:2, which MLT converts from 4:2:0 field by field. libswscale turns that
// into BGRA with the clip's matrix and range; the kernel gets the BGRA from
// its last row up (a negative stride), as VirtualDub hands a filter its
// frames, so the pixels are fendrel.vdf's; then libswscale makes what the
// consumer asked for, at the size it asked for, and the frame is marked
// progressive.
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

extern "C" {
#include <framework/mlt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "controls/controls.h"
#include "kernel/kernel.h"

namespace {

// The properties, as the YAML and the editors' descriptions name them.
const char kThreshold[] = "threshold";
const char kShowUnprocessed[] = "show_unprocessed";
const char kThreads[] = "threads";

// One frame's work for the bands: the kernel's view of the BGRA picture.
struct Work {
    const uint32_t* src;   // the source's last row
    uint32_t* dst;         // the destination's last row
    int32_t width;
    int32_t height;
    ptrdiff_t modulo;
    int32_t threshold;
    int32_t showUnprocessed;
    RowPairProc rowPair;
    int32_t pairs;
};

int RunBand(int id, int index, int jobs, void* cookie) {
    (void) id;
    const Work& w = *static_cast<const Work*>(cookie);
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(w.pairs) * index / jobs);
    const int32_t end = static_cast<int32_t>(static_cast<int64_t>(w.pairs) * (index + 1) / jobs);
    DeinterlaceBand(w.src, w.dst, w.width, w.height, w.modulo, w.threshold, w.showUnprocessed, w.rowPair, first,
                    end);
    if (w.showUnprocessed)
        MakeMarkersOpaque(w.src, w.dst, w.width, w.height, w.modulo, w.threshold, first, end);
    return 0;
}

// libswscale's pixel format for an MLT image format this filter hands
// over, or AV_PIX_FMT_NONE.
AVPixelFormat PixelFormat(mlt_image_format format) {
    switch (format) {
    case mlt_image_rgb:
        return AV_PIX_FMT_RGB24;
    case mlt_image_rgba:
        return AV_PIX_FMT_RGBA;
    case mlt_image_yuv422:
        return AV_PIX_FMT_YUYV422;
    case mlt_image_yuv420p:
        return AV_PIX_FMT_YUV420P;
    case mlt_image_yuv422p16:
        return AV_PIX_FMT_YUV422P16LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// swscale's coefficients for MLT's colorspace property (601, 709, 240, 2020).
const int* Coefficients(int colorspace) {
    switch (colorspace) {
    case 709:
        return sws_getCoefficients(SWS_CS_ITU709);
    case 240:
        return sws_getCoefficients(SWS_CS_SMPTE240M);
    case 2020:
        return sws_getCoefficients(SWS_CS_BT2020);
    default:
        return sws_getCoefficients(SWS_CS_ITU601);
    }
}

// BGRA, the kernel's side of a conversion, which MLT has no name for.
const mlt_image_format kBgra = mlt_image_invalid;

bool IsYuv(mlt_image_format format) {
    return format == mlt_image_yuv422 || format == mlt_image_yuv420p || format == mlt_image_yuv422p16;
}

// One libswscale conversion: sizes, formats, and the matrix and range of
// its YUV side (RGB is full range).
struct ConversionKey {
    int srcWidth, srcHeight, dstWidth, dstHeight;
    mlt_image_format srcFormat, dstFormat;
    int colorspace, fullRange;

    bool operator==(const ConversionKey& o) const {
        return srcWidth == o.srcWidth && srcHeight == o.srcHeight && dstWidth == o.dstWidth &&
               dstHeight == o.dstHeight && srcFormat == o.srcFormat && dstFormat == o.dstFormat &&
               colorspace == o.colorspace && fullRange == o.fullRange;
    }
};

// Each thread keeps the few contexts it last used: setting one up costs
// about as much as a conversion, and frames (and bands) come in few sizes.
struct ContextCache {
    enum { kSize = 4 };
    ConversionKey keys[kSize];
    SwsContext* contexts[kSize] = {};
    int next = 0;

    ~ContextCache() {
        for (SwsContext* context : contexts)
            sws_freeContext(context);
    }

    SwsContext* Get(const ConversionKey& key) {
        for (int i = 0; i < kSize; ++i) {
            if (contexts[i] && keys[i] == key)
                return contexts[i];
        }
        const AVPixelFormat from = key.srcFormat == kBgra ? AV_PIX_FMT_BGRA : PixelFormat(key.srcFormat);
        const AVPixelFormat to = key.dstFormat == kBgra ? AV_PIX_FMT_BGRA : PixelFormat(key.dstFormat);
        if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE)
            return nullptr;
        const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
        SwsContext* context = sws_getContext(key.srcWidth, key.srcHeight, from, key.dstWidth, key.dstHeight, to,
                                             flags, nullptr, nullptr, nullptr);
        if (!context)
            return nullptr;
        const int* table = Coefficients(key.colorspace);
        sws_setColorspaceDetails(context, table, IsYuv(key.srcFormat) ? key.fullRange : 1, table,
                                 IsYuv(key.dstFormat) ? key.fullRange : 1, 0, 1 << 16, 1 << 16);
        sws_freeContext(contexts[next]);
        contexts[next] = context;
        keys[next] = key;
        next = (next + 1) % kSize;
        return context;
    }
};

thread_local ContextCache contextCache;

// The planes and line sizes of an image, BGRA included.
void Planes(mlt_image_format format, int width, int height, uint8_t* image, uint8_t* planes[4], int strides[4]) {
    if (format == kBgra) {
        planes[0] = image;
        strides[0] = 4 * width;
        planes[1] = planes[2] = planes[3] = nullptr;
        strides[1] = strides[2] = strides[3] = 0;
        return;
    }
    mlt_image_format_planes(format, width, height, image, planes, strides);
}

// Rows first .. end - 1 of a picture as a picture of their own.
void BandPlanes(mlt_image_format format, int width, int height, uint8_t* image, int first, uint8_t* planes[4],
                int strides[4]) {
    Planes(format, width, height, image, planes, strides);
    for (int i = 0; i < 4; ++i) {
        if (planes[i])
            planes[i] += static_cast<ptrdiff_t>(first) * strides[i];
    }
}

// A conversion of a whole picture, split into bands of rows where each
// row of the result comes from the same row of the source (each band is
// converted on its own), or done whole where rows mix: where it scales,
// and where one side is 4:2:0, whose chroma rows are filtered from several.
struct Conversion {
    const uint8_t* src;
    uint8_t* dst;
    ConversionKey key;
    int bands;
    std::atomic<bool> failed;  // set by any band's thread
};

// Band index of bands: its first row and its end, in even rows.
void BandRows(int height, int index, int bands, int* first, int* end) {
    const int pairs = (height + 1) / 2;
    *first = 2 * static_cast<int>(static_cast<int64_t>(pairs) * index / bands);
    *end = index + 1 == bands ? height : 2 * static_cast<int>(static_cast<int64_t>(pairs) * (index + 1) / bands);
}

int ConvertBand(int id, int index, int jobs, void* cookie) {
    (void) id;
    Conversion& c = *static_cast<Conversion*>(cookie);
    const ConversionKey& whole = c.key;
    uint8_t* srcPlanes[4];
    uint8_t* dstPlanes[4];
    int srcStrides[4], dstStrides[4];
    if (whole.srcWidth != whole.dstWidth || whole.srcHeight != whole.dstHeight ||
        whole.srcFormat == mlt_image_yuv420p || whole.dstFormat == mlt_image_yuv420p) {
        SwsContext* context = index == 0 ? contextCache.Get(whole) : nullptr;
        if (index == 0 && !context) {
            c.failed = true;
            return 0;
        }
        if (context) {
            Planes(whole.srcFormat, whole.srcWidth, whole.srcHeight, const_cast<uint8_t*>(c.src), srcPlanes, srcStrides);
            Planes(whole.dstFormat, whole.dstWidth, whole.dstHeight, c.dst, dstPlanes, dstStrides);
            sws_scale(context, srcPlanes, srcStrides, 0, whole.srcHeight, dstPlanes, dstStrides);
        }
        return 0;
    }
    int first, end;
    BandRows(whole.srcHeight, index, jobs, &first, &end);
    if (first >= end)
        return 0;
    ConversionKey key = whole;
    key.srcHeight = key.dstHeight = end - first;
    SwsContext* context = contextCache.Get(key);
    if (!context) {
        c.failed = true;
        return 0;
    }
    BandPlanes(whole.srcFormat, whole.srcWidth, whole.srcHeight, const_cast<uint8_t*>(c.src), first, srcPlanes,
               srcStrides);
    BandPlanes(whole.dstFormat, whole.dstWidth, whole.dstHeight, c.dst, first, dstPlanes, dstStrides);
    sws_scale(context, srcPlanes, srcStrides, 0, end - first, dstPlanes, dstStrides);
    return 0;
}

// Runs the job's bands on MLT's slice pool, or here for one band.
void RunBands(int bands, mlt_slices_proc proc, void* cookie) {
    if (bands <= 1)
        proc(0, 0, 1, cookie);
    else
        mlt_slices_run_normal(bands, proc, cookie);
}

// Converts src to dst with libswscale in bands; false where it cannot.
bool Convert(const uint8_t* src, uint8_t* dst, const ConversionKey& key, int bands) {
    Conversion c = {src, dst, key, bands, false};
    RunBands(bands, ConvertBand, &c);
    return !c.failed;
}

int GetImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width, int* height, int writable) {
    (void) writable;
    mlt_filter filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
    mlt_properties frameProperties = MLT_FRAME_PROPERTIES(frame);
    mlt_properties properties = MLT_FILTER_PROPERTIES(filter);

    // The settings at this frame: the threshold animated as MLT animates
    // any property, in the dialog's units.
    const mlt_position position = mlt_filter_get_position(filter, frame);
    const mlt_position length = mlt_filter_get_length2(filter, frame);
    const int32_t threshold = ThresholdFromNumber(mlt_properties_anim_get_double(properties, kThreshold, position, length));
    const int32_t showUnprocessed = mlt_properties_get_int(properties, kShowUnprocessed) ? 1 : 0;
    int threads = mlt_properties_get_int(properties, kThreads);

    // The fields as the clip has them: MLT's deinterlacer does its work only
    // for a progressive consumer, and the field order normaliser shifts the
    // picture a row for a consumer of the other field order unless it is
    // told none (-1). consumer_deinterlace is the older MLT's name.
    mlt_properties_set_int(frameProperties, "consumer.progressive", 0);
    mlt_properties_set_int(frameProperties, "consumer_deinterlace", 0);
    mlt_properties_set_int(frameProperties, "consumer.top_field_first", -1);

    // The clip's own size, so that nothing scales the fields together; the
    // consumer's size comes after the work.
    const int outWidth = *width, outHeight = *height;
    int inWidth = mlt_properties_get_int(frameProperties, "meta.media.width");
    int inHeight = mlt_properties_get_int(frameProperties, "meta.media.height");
    if (inWidth <= 0 || inHeight <= 0) {
        inWidth = outWidth;
        inHeight = outHeight;
    }
    // RGB clips as they are; anything else in 4:2:2.
    const int native = mlt_properties_get_int(frameProperties, "format");
    mlt_image_format asked = native == mlt_image_rgb || native == mlt_image_rgba ? mlt_image_rgba : mlt_image_yuv422;
    uint8_t* input = nullptr;
    int error = mlt_frame_get_image(frame, &input, &asked, &inWidth, &inHeight, 0);
    // Where the work cannot be done, the frame goes on as it came.
    auto asItCame = [&]() {
        *image = input;
        *format = asked;
        *width = inWidth;
        *height = inHeight;
    };
    if (error || !input || (asked != mlt_image_rgba && asked != mlt_image_yuv422) || inWidth <= 0 ||
        inHeight <= 0) {
        asItCame();
        return error;
    }
    const int colorspace = mlt_properties_get_int(frameProperties, "colorspace");
    const int fullRange = mlt_properties_get_int(frameProperties, "full_range") ? 1 : 0;
    // MLT's pool takes an int of bytes: a frame whose two BGRA copies do
    // not fit in one goes on as it came.
    const size_t pixels = static_cast<size_t>(inWidth) * inHeight;
    uint32_t* bgra = 8 * pixels <= static_cast<size_t>(INT_MAX)
                         ? static_cast<uint32_t*>(mlt_pool_alloc(static_cast<int>(8 * pixels)))
                         : nullptr;
    if (!bgra) {
        asItCame();
        return 0;
    }
    uint32_t* result = bgra + pixels;
    if (threads <= 0)
        threads = mlt_slices_count_normal();
    if (threads > inHeight / 2)
        threads = inHeight / 2 > 0 ? inHeight / 2 : 1;
    const ConversionKey toBgra = {inWidth, inHeight, inWidth, inHeight, asked, kBgra, colorspace, fullRange};
    if (!Convert(input, reinterpret_cast<uint8_t*>(bgra), toBgra, threads)) {
        mlt_pool_release(bgra);
        asItCame();
        return 0;
    }

    Work work;
    work.src = bgra + (pixels - inWidth);
    work.dst = result + (pixels - inWidth);
    work.width = inWidth;
    work.height = inHeight;
    work.modulo = -8 * static_cast<ptrdiff_t>(inWidth);  // a stride of -width pixels
    work.threshold = threshold;
    work.showUnprocessed = showUnprocessed;
    work.rowPair = SelectRowPair();
    work.pairs = RowPairCount(inHeight);
    if (inHeight < 2)
        memcpy(result, bgra, 4 * pixels);
    else
        RunBands(threads, RunBand, &work);

    // What the consumer asked for, at its size: RGB clips stay RGBA, YUV
    // ones go back to 4:2:2, unless another format was asked.
    mlt_image_format out = *format;
    if (PixelFormat(out) == AV_PIX_FMT_NONE)
        out = asked;
    const int width2 = outWidth > 0 ? outWidth : inWidth, height2 = outHeight > 0 ? outHeight : inHeight;
    const int size = mlt_image_format_size(out, width2, height2, nullptr);
    uint8_t* output = static_cast<uint8_t*>(mlt_pool_alloc(size));
    const ConversionKey fromBgra = {inWidth, inHeight, width2, height2, kBgra, out, colorspace, fullRange};
    if (!output || !Convert(reinterpret_cast<uint8_t*>(result), output, fromBgra, threads)) {
        mlt_pool_release(output);
        mlt_pool_release(bgra);
        asItCame();
        return 0;
    }
    mlt_pool_release(bgra);
    mlt_frame_set_image(frame, output, size, mlt_pool_release);
    // An alpha mask of the clip's size does not fit a picture of another.
    if (width2 != inWidth || height2 != inHeight)
        mlt_frame_set_alpha(frame, nullptr, 0, nullptr);
    *image = output;
    *format = out;
    *width = width2;
    *height = height2;
    mlt_properties_set_int(frameProperties, "width", width2);
    mlt_properties_set_int(frameProperties, "height", height2);
    mlt_properties_set_int(frameProperties, "format", out);
    mlt_properties_set_int(frameProperties, "progressive", 1);
    return 0;
}

mlt_frame Process(mlt_filter filter, mlt_frame frame) {
    mlt_frame_push_service(frame, filter);
    mlt_frame_push_get_image(frame, GetImage);
    return frame;
}

}  // namespace

extern "C" mlt_filter filter_fendrel_init(mlt_profile profile, mlt_service_type type, const char* id, char* arg) {
    (void) profile;
    (void) type;
    (void) id;
    mlt_filter filter = mlt_filter_new();
    if (!filter)
        return nullptr;
    mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
    // melt's "-filter fendrel=60" gives the threshold as the argument.
    if (arg && *arg)
        mlt_properties_set(properties, kThreshold, arg);
    else
        mlt_properties_set_int(properties, kThreshold, kDefaultThreshold);
    mlt_properties_set_int(properties, kShowUnprocessed, 0);
    mlt_properties_set_int(properties, kThreads, 0);
    filter->process = Process;
    return filter;
}
