// peer_harness.cpp: the alternating timer, pixel counts and pictures shared
// by the peer renderer binaries.
#include "peer_harness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using clock_type = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double timed_render(frame_renderer& r, size_t k)
{
    r.prepare(k);
    const auto t0 = clock_type::now();
    r.render(k);
    const auto t1 = clock_type::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

int frame_width = scene_dump::CLASSIC_WIDTH, frame_height = scene_dump::CLASSIC_HEIGHT;

// Pixels the renderer wrote over its cleared target, and the copy of them.
long covered_pixels(frame_renderer& r, size_t k, std::vector<uint32_t>& copy)
{
    r.clear_for_count();
    int stride = 0;
    const uint32_t clear = r.pixels(stride)[0];
    r.prepare(k);
    r.render(k);
    const uint32_t* p = r.pixels(stride);
    copy.assign(static_cast<size_t>(frame_width) * frame_height, 0);
    long n = 0;
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x) {
            const uint32_t v = p[static_cast<size_t>(y) * stride + x];
            copy[static_cast<size_t>(y) * frame_width + x] = v == clear ? 0xff00ffu : v & 0xffffffu;
            n += v != clear;
        }
    return n;
}

bool write_ppm(const std::string& path, const std::vector<uint32_t>& px)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", frame_width, frame_height);
    for (uint32_t v : px) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                      static_cast<unsigned char>(v)};
        std::fwrite(rgb, 3, 1, f);
    }
    return std::fclose(f) == 0;
}

struct frame_check {
    long ours = 0, peer = 0;
    long ours_lit = 0, peer_lit = 0;  // without the unlit textured polygons
    double same_pct = 0;     // pixels the two drew to exactly the same value
};

const char* option(int argc, char** argv, const char* name)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], name, n)) return argv[i] + n;
    return nullptr;
}

}  // namespace

int peer_main(int argc, char** argv, frame_renderer* peer_raw)
{
    std::unique_ptr<frame_renderer> peer(peer_raw);
    std::unique_ptr<frame_renderer> ours(make_our_renderer());
    const char* dump_path = option(argc, argv, "--dump=");
    const char* pictures = option(argc, argv, "--pictures=");
    const char* alternations = option(argc, argv, "--alternations=");
    const int iterations = alternations ? std::max(1, std::atoi(alternations)) : 300;
    const char* warm_up_option = option(argc, argv, "--warm-up=");
    const int warm_up = warm_up_option ? std::max(0, std::atoi(warm_up_option)) : std::max(20, iterations / 10);
    const char* picture_frame = option(argc, argv, "--picture-frame=");
    const char* threads_option = option(argc, argv, "--threads=");
    const int threads_asked = threads_option ? std::max(1, std::atoi(threads_option)) : 1;

    benchmark::Initialize(&argc, argv);
    static scene_dump::file dump;
    if (!dump_path || !scene_dump::load(dump_path, dump) || dump.frames.empty()) {
        std::fprintf(stderr, "%s: cannot read the scene dump (--dump=PATH)\n", peer->name());
        return 1;
    }
    frame_width = dump.width;
    frame_height = dump.height;
    std::fprintf(stderr, "%s: frames of %dx%d (a %dx%d screen), %s texels\n", peer->name(), dump.width, dump.height,
                 dump.screen_width, dump.screen_height, dump.bilinear ? "bilinear" : "nearest");
    // Before init, whose replay check then holds at this thread count.
    static int our_threads = 1;
    our_threads = ours->use_threads(threads_asked);
    if (our_threads != threads_asked)
        std::fprintf(stderr, "our renderer: %d threads asked, drawing on %d\n", threads_asked, our_threads);
    std::string why;
    if (!ours->init(dump, why)) {
        std::fprintf(stderr, "our renderer: %s\n", why.c_str());
        return 1;
    }
    if (!peer->init(dump, why)) {
        std::fprintf(stderr, "%s: %s\n", peer->name(), why.c_str());
        return 1;
    }

    if (pictures) {
        std::error_code ignored;
        std::filesystem::create_directories(pictures, ignored);
    }
    static std::vector<frame_check> checks(dump.frames.size());
    bool coverage_ok = true;
    for (size_t k = 0; k < dump.frames.size(); ++k) {
        std::vector<uint32_t> a, b;
        std::vector<uint32_t> a_lit, b_lit;
        ours->skip_unlit(true);
        peer->skip_unlit(true);
        checks[k].ours_lit = covered_pixels(*ours, k, a_lit);
        checks[k].peer_lit = covered_pixels(*peer, k, b_lit);
        ours->skip_unlit(false);
        peer->skip_unlit(false);
        checks[k].ours = covered_pixels(*ours, k, a);
        checks[k].peer = covered_pixels(*peer, k, b);
        long same = 0;
        for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
        checks[k].same_pct = 100.0 * same / a.size();
        auto off = [](long ours_n, long peer_n) {
            return ours_n ? 100.0 * std::fabs(double(peer_n - ours_n)) / ours_n : 0.0;
        };
        const double off_all = off(checks[k].ours, checks[k].peer);
        const double off_lit = off(checks[k].ours_lit, checks[k].peer_lit);
        if (off_all > 3.0 || off_lit > 3.0) coverage_ok = false;
        std::fprintf(stderr,
                     "%s frame %u: pixels ours %ld, peer %ld (%.2f%% off); without the sky ours %ld, peer %ld "
                     "(%.2f%% off); identical %.1f%%\n",
                     peer->name(), dump.frames[k].index, checks[k].ours, checks[k].peer, off_all, checks[k].ours_lit,
                     checks[k].peer_lit, off_lit, checks[k].same_pct);
        if (pictures && (!picture_frame || static_cast<uint32_t>(std::atol(picture_frame)) == dump.frames[k].index)) {
            const std::string stem = std::string(pictures) + "/" + peer->name() + "_" + std::to_string(dump.frames[k].index);
            write_ppm(stem + ".ppm", b);
            write_ppm(std::string(pictures) + "/ours_" + std::to_string(dump.frames[k].index) + ".ppm", a);
        }
    }
    if (!coverage_ok) std::fprintf(stderr, "%s: pixel counts differ by more than 3%%\n", peer->name());

    static frame_renderer* s_ours = ours.get();
    static frame_renderer* s_peer = peer.get();
    for (size_t k = 0; k < dump.frames.size(); ++k) {
        const std::string name = std::string(peer->name()) + "/frame:" + std::to_string(dump.frames[k].index);
        benchmark::RegisterBenchmark(name.c_str(), [k, warm_up](benchmark::State& st) {
            // Warm caches and clocks before the pairs that count.
            for (int w = 0; w < warm_up; ++w) timed_render(*s_ours, k), timed_render(*s_peer, k);
            std::vector<double> a, b, r;
            size_t i = 0;
            for (auto _ : st) {
                double ta, tb;
                if (i++ & 1) {
                    tb = timed_render(*s_peer, k);
                    ta = timed_render(*s_ours, k);
                } else {
                    ta = timed_render(*s_ours, k);
                    tb = timed_render(*s_peer, k);
                }
                st.SetIterationTime(ta + tb);
                a.push_back(ta);
                b.push_back(tb);
                r.push_back(tb / ta);
            }
            st.counters["ours_us"] = median(a) * 1e6;
            st.counters["peer_us"] = median(b) * 1e6;
            st.counters["ratio"] = median(r);
            st.counters["px_ours"] = static_cast<double>(checks[k].ours);
            st.counters["px_peer"] = static_cast<double>(checks[k].peer);
            st.counters["px_lit_ours"] = static_cast<double>(checks[k].ours_lit);
            st.counters["px_lit_peer"] = static_cast<double>(checks[k].peer_lit);
            st.counters["same_pct"] = checks[k].same_pct;
            st.counters["ours_threads"] = our_threads;
        })->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return coverage_ok ? 0 : 2;
}
