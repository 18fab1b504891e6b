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
#include <math.h>
#include <stdint.h>
#include <string.h>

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

// Converts with libswscale, in the given matrix and range for the YUV side
// (RGB is full range). Returns false where libswscale cannot.
bool Convert(const uint8_t* src, mlt_image_format srcFormat, int srcWidth, int srcHeight, uint8_t* dst,
             mlt_image_format dstFormat, int dstWidth, int dstHeight, int colorspace, int fullRange) {
    const AVPixelFormat from = PixelFormat(srcFormat), to = PixelFormat(dstFormat);
    // The kernel's side is BGRA, which MLT has no name for.
    const AVPixelFormat fromPix = srcFormat == mlt_image_invalid ? AV_PIX_FMT_BGRA : from;
    const AVPixelFormat toPix = dstFormat == mlt_image_invalid ? AV_PIX_FMT_BGRA : to;
    if (fromPix == AV_PIX_FMT_NONE || toPix == AV_PIX_FMT_NONE)
        return false;
    const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    SwsContext* context =
        sws_getContext(srcWidth, srcHeight, fromPix, dstWidth, dstHeight, toPix, flags, nullptr, nullptr, nullptr);
    if (!context)
        return false;
    const int* table = Coefficients(colorspace);
    const bool fromYuv = srcFormat == mlt_image_yuv422 || srcFormat == mlt_image_yuv420p ||
                         srcFormat == mlt_image_yuv422p16;
    const bool toYuv = dstFormat == mlt_image_yuv422 || dstFormat == mlt_image_yuv420p ||
                       dstFormat == mlt_image_yuv422p16;
    sws_setColorspaceDetails(context, table, fromYuv ? fullRange : 1, table, toYuv ? fullRange : 1, 0, 1 << 16,
                             1 << 16);
    uint8_t* srcPlanes[4];
    uint8_t* dstPlanes[4];
    int srcStrides[4], dstStrides[4];
    if (srcFormat == mlt_image_invalid) {
        srcPlanes[0] = const_cast<uint8_t*>(src);
        srcStrides[0] = 4 * srcWidth;
        srcPlanes[1] = srcPlanes[2] = srcPlanes[3] = nullptr;
        srcStrides[1] = srcStrides[2] = srcStrides[3] = 0;
    } else {
        mlt_image_format_planes(srcFormat, srcWidth, srcHeight, const_cast<uint8_t*>(src), srcPlanes, srcStrides);
    }
    if (dstFormat == mlt_image_invalid) {
        dstPlanes[0] = dst;
        dstStrides[0] = 4 * dstWidth;
        dstPlanes[1] = dstPlanes[2] = dstPlanes[3] = nullptr;
        dstStrides[1] = dstStrides[2] = dstStrides[3] = 0;
    } else {
        mlt_image_format_planes(dstFormat, dstWidth, dstHeight, dst, dstPlanes, dstStrides);
    }
    sws_scale(context, srcPlanes, srcStrides, 0, srcHeight, dstPlanes, dstStrides);
    sws_freeContext(context);
    return true;
}

// BGRA, the kernel's side of Convert.
const mlt_image_format kBgra = mlt_image_invalid;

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
    if (error || !input || (asked != mlt_image_rgba && asked != mlt_image_yuv422) || inWidth <= 0 ||
        inHeight <= 0) {
        // Nothing to deinterlace: the frame goes on as it came.
        *image = input;
        *format = asked;
        *width = inWidth;
        *height = inHeight;
        return error;
    }
    const int colorspace = mlt_properties_get_int(frameProperties, "colorspace");
    const int fullRange = mlt_properties_get_int(frameProperties, "full_range") ? 1 : 0;
    const size_t pixels = static_cast<size_t>(inWidth) * inHeight;
    uint32_t* bgra = static_cast<uint32_t*>(mlt_pool_alloc(static_cast<int>(8 * pixels)));
    if (!bgra) {
        *image = input;
        *format = asked;
        *width = inWidth;
        *height = inHeight;
        return 0;
    }
    uint32_t* result = bgra + pixels;
    Convert(input, asked, inWidth, inHeight, reinterpret_cast<uint8_t*>(bgra), kBgra, inWidth, inHeight, colorspace,
            fullRange);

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
    if (inHeight < 2) {
        memcpy(result, bgra, 4 * pixels);
    } else {
        if (threads <= 0)
            threads = mlt_slices_count_normal();
        if (threads > work.pairs)
            threads = work.pairs > 0 ? work.pairs : 1;
        if (threads <= 1)
            RunBand(0, 0, 1, &work);
        else
            mlt_slices_run_normal(threads, RunBand, &work);
    }

    // What the consumer asked for, at its size: RGB clips stay RGBA, YUV
    // ones go back to 4:2:2, unless another format was asked.
    mlt_image_format out = *format;
    if (PixelFormat(out) == AV_PIX_FMT_NONE)
        out = asked;
    const int width2 = outWidth > 0 ? outWidth : inWidth, height2 = outHeight > 0 ? outHeight : inHeight;
    const int size = mlt_image_format_size(out, width2, height2, nullptr);
    uint8_t* output = static_cast<uint8_t*>(mlt_pool_alloc(size));
    if (!output || !Convert(reinterpret_cast<uint8_t*>(result), kBgra, inWidth, inHeight, output, out, width2, height2,
                            colorspace, fullRange)) {
        mlt_pool_release(output);
        mlt_pool_release(bgra);
        *image = input;
        *format = asked;
        *width = inWidth;
        *height = inHeight;
        return 0;
    }
    mlt_pool_release(bgra);
    mlt_frame_set_image(frame, output, size, mlt_pool_release);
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
