// The colour conversions a command of its own would make around the kernel,
// timed in one process on one thread: an interlaced 4:2:0 frame into BGRA
// field by field (each field the frame's planes with doubled strides) and the
// result back to 4:2:0 as one picture, by libyuv and by swscale with its exact
// flags (straight into BGRA, and by way of planar RGB as the fendrel command
// does it) and its fast ones (FFmpeg's default).
// Prints the best time of each and the ratios to swscale's exact one.
//   field_convert_bench [WIDTH HEIGHT [ROUNDS]]     (default 1920 1080 200)
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v, bgra;
};

double BestMs(int rounds, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// libyuv: BT.709 limited range in (I420ToARGB's ARGB is BGRA in memory);
// its only way back at this version is BT.601 (ARGBToI420).
void LibyuvIn(Frame& f) {
    const int cw = f.width / 2;
    for (int field = 0; field < 2; ++field)
        libyuv::I420ToARGBMatrix(f.y.data() + field * f.width, 2 * f.width, f.u.data() + field * cw, 2 * cw,
                                 f.v.data() + field * cw, 2 * cw, f.bgra.data() + field * 4 * f.width,
                                 8 * f.width, &libyuv::kYuvH709Constants, f.width, f.height / 2);
}

void LibyuvOut(Frame& f) {
    const int cw = f.width / 2;
    libyuv::ARGBToI420(f.bgra.data(), 4 * f.width, f.y.data(), f.width, f.u.data(), cw, f.v.data(), cw, f.width,
                       f.height);
}

// in: each field into BGRA, or (with pack) into planar RGB first and that
// packed into BGRA, as the fendrel command has FFmpeg do it.
struct Swscale {
    SwsContext* in;
    SwsContext* out;
    SwsContext* pack;
};

Swscale MakeSwscale(const Frame& f, int flags, bool planar) {
    Swscale s{sws_getContext(f.width, f.height / 2, AV_PIX_FMT_YUV420P, f.width, f.height / 2,
                             planar ? AV_PIX_FMT_GBRP : AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr),
              sws_getContext(f.width, f.height, AV_PIX_FMT_BGRA, f.width, f.height, AV_PIX_FMT_YUV420P, flags,
                             nullptr, nullptr, nullptr),
              planar ? sws_getContext(f.width, f.height, AV_PIX_FMT_GBRP, f.width, f.height, AV_PIX_FMT_BGRA,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr)
                     : nullptr};
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    for (SwsContext* c : {s.in, s.out})
        sws_setColorspaceDetails(c, bt709, 0, bt709, 0, 0, 1 << 16, 1 << 16);
    return s;
}

void SwscaleIn(const Swscale& s, Frame& f) {
    const int cw = f.width / 2;
    static std::vector<uint8_t> planes;
    if (s.pack)
        planes.resize(size_t(3) * f.width * f.height);
    for (int field = 0; field < 2; ++field) {
        const uint8_t* src[3] = {f.y.data() + field * f.width, f.u.data() + field * cw, f.v.data() + field * cw};
        const int src_stride[3] = {2 * f.width, 2 * cw, 2 * cw};
        if (s.pack) {
            uint8_t* dst[3];
            for (int p = 0; p < 3; ++p)
                dst[p] = planes.data() + size_t(p) * f.width * f.height + field * f.width;
            const int dst_stride[3] = {2 * f.width, 2 * f.width, 2 * f.width};
            sws_scale(s.in, src, src_stride, 0, f.height / 2, dst, dst_stride);
        } else {
            uint8_t* dst[1] = {f.bgra.data() + field * 4 * f.width};
            const int dst_stride[1] = {8 * f.width};
            sws_scale(s.in, src, src_stride, 0, f.height / 2, dst, dst_stride);
        }
    }
    if (s.pack) {
        const uint8_t* src[3];
        for (int p = 0; p < 3; ++p)
            src[p] = planes.data() + size_t(p) * f.width * f.height;
        const int src_stride[3] = {f.width, f.width, f.width};
        uint8_t* dst[1] = {f.bgra.data()};
        const int dst_stride[1] = {4 * f.width};
        sws_scale(s.pack, src, src_stride, 0, f.height, dst, dst_stride);
    }
}

void SwscaleOut(const Swscale& s, Frame& f) {
    const int cw = f.width / 2;
    const uint8_t* src[1] = {f.bgra.data()};
    const int src_stride[1] = {4 * f.width};
    uint8_t* dst[3] = {f.y.data(), f.u.data(), f.v.data()};
    const int dst_stride[3] = {f.width, cw, cw};
    sws_scale(s.out, src, src_stride, 0, f.height, dst, dst_stride);
}

// The largest distance (8-bit units, any channel) of the way in from the
// true colours of still bars of saturated colours (BT.709, limited range,
// rounded to 8 bits): what the decode of a still colour bar would show.
int BarError(const std::function<void(Frame&)>& in) {
    const int colours[][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    int worst = 0;
    for (const auto& c : colours) {
        Frame f{64, 16, {}, {}, {}, {}};
        const double r = c[0] / 255.0, g = c[1] / 255.0, b = c[2] / 255.0;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        f.y.assign(64 * 16, static_cast<uint8_t>(std::lround(16 + 219 * y)));
        f.u.assign(32 * 8, static_cast<uint8_t>(std::lround(128 + 224 * (b - y) / 1.8556)));
        f.v.assign(32 * 8, static_cast<uint8_t>(std::lround(128 + 224 * (r - y) / 1.5748)));
        f.bgra.assign(64 * 16 * 4, 0);
        in(f);
        for (int i = 0; i < 64 * 16; ++i)
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(int(f.bgra[4 * i + 2 - ch]) - c[ch]));
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    Frame f{argc > 2 ? std::atoi(argv[1]) : 1920, argc > 2 ? std::atoi(argv[2]) : 1080, {}, {}, {}, {}};
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 200;
    if (f.width < 2 || f.height < 4 || f.width % 2 || f.height % 4 || rounds < 1) {
        std::fprintf(stderr, "field_convert_bench: WIDTH and HEIGHT even (HEIGHT a multiple of 4), ROUNDS >= 1\n");
        return 1;
    }
    std::mt19937 random(1);
    const auto fill = [&](std::vector<uint8_t>& plane, size_t size) {
        plane.resize(size);
        for (auto& p : plane) p = static_cast<uint8_t>(16 + random() % 220);
    };
    fill(f.y, size_t(f.width) * f.height);
    fill(f.u, size_t(f.width / 2) * (f.height / 2));
    fill(f.v, size_t(f.width / 2) * (f.height / 2));
    f.bgra.resize(size_t(f.width) * f.height * 4);
    const Frame source = f;

    const int exact_flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    const Swscale exact = MakeSwscale(f, exact_flags, false);
    const Swscale planar = MakeSwscale(f, exact_flags, true);
    const Swscale fast = MakeSwscale(f, SWS_BICUBIC, false);
    struct Row {
        const char* name;
        std::function<void()> in, out;
        double in_ms = 0, out_ms = 0;
    } rows[] = {
        {"swscale exact (accurate_rnd+full_chroma_int)", [&] { SwscaleIn(exact, f); }, [&] { SwscaleOut(exact, f); }},
        {"swscale exact, in by way of planar RGB", [&] { SwscaleIn(planar, f); }, [&] { SwscaleOut(planar, f); }},
        {"swscale fast (bicubic)", [&] { SwscaleIn(fast, f); }, [&] { SwscaleOut(fast, f); }},
        {"libyuv (BT.709 in, BT.601 back)", [&] { LibyuvIn(f); }, [&] { LibyuvOut(f); }},
    };
    // Interleaved: each round times every form once, so that load on the
    // machine falls on all of them alike.
    for (Row& r : rows) r.in_ms = r.out_ms = 1e30;
    for (int i = 0; i < rounds; ++i)
        for (Row& r : rows) {
            f.y = source.y;
            r.in_ms = std::min(r.in_ms, BestMs(1, r.in));
            r.out_ms = std::min(r.out_ms, BestMs(1, r.out));
        }
    std::printf("%dx%d, one thread, best of %d: ms per frame (into BGRA field by field | back as one picture | "
                "both, and as a share of swscale exact)\n", f.width, f.height, rounds);
    const double reference = rows[0].in_ms + rows[0].out_ms;
    for (const Row& r : rows)
        std::printf("  %-46s %6.2f | %6.2f | %6.2f  %.2fx\n", r.name, r.in_ms, r.out_ms, r.in_ms + r.out_ms,
                    (r.in_ms + r.out_ms) / reference);
    Frame small{64, 16, {}, {}, {}, {}};
    const Swscale exact_small = MakeSwscale(small, exact_flags, false);
    const Swscale planar_small = MakeSwscale(small, exact_flags, true);
    const Swscale fast_small = MakeSwscale(small, SWS_BICUBIC, false);
    std::printf("still saturated bars into BGRA, the largest error: swscale exact %d (by way of planar RGB %d), "
                "swscale fast %d, libyuv %d\n",
                BarError([&](Frame& b) { SwscaleIn(exact_small, b); }),
                BarError([&](Frame& b) { SwscaleIn(planar_small, b); }),
                BarError([&](Frame& b) { SwscaleIn(fast_small, b); }), BarError(LibyuvIn));
    sws_freeContext(exact.in);
    sws_freeContext(exact.out);
    for (const Swscale* s : {&fast, &planar, &exact_small, &planar_small, &fast_small})
        for (SwsContext* c : {s->in, s->out, s->pack})
            sws_freeContext(c);
    return 0;
}
