// base_band_pool_test.cpp: the worker pool that shares out the bands of a
// frame: every band once per run, whatever the threads, run after run; the
// count changed up and down; the bands' rows; the default count per size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "address_space_limit.h"
#include "band_pool.h"

namespace {

// Drives band_pool, band_rows, picture_bands and frame_threads_for through tables of cases and
// single scenarios. The pool tests set a thread count first, hand run a lambda that takes the band
// number, and check the results on the calling thread straight afterwards, which relies on run
// returning only when its last band is done. Jobs may overlap in time, so most of them count with
// atomics, guard shared containers with a mutex or write separate cells. The later tests are plain
// arithmetic: how rows split into bands, and how many bands and threads a size gets.
struct pool_case {
    int threads;
    int bands;
};

class BandPool : public ::testing::TestWithParam<pool_case> {};

TEST_P(BandPool, EveryBandRunsOnceInEveryRun)
{
    const pool_case& c = GetParam();
    band_pool pool;
    ASSERT_EQ(pool.set_threads(c.threads), 1);
    EXPECT_EQ(pool.threads(), c.threads);
    // One counter per band. The vector gets its full size here because atomics cannot be copied or
    // moved, so it could not grow later.
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.bands));
    std::mutex seen_lock;
    std::set<std::thread::id> seen;
    for (int run = 0; run < 200; ++run) {
        auto job = [&](int band) {
            runs[static_cast<size_t>(band)]++;
            std::lock_guard<std::mutex> hold(seen_lock);
            seen.insert(std::this_thread::get_id());
        };
        // The counters are not reset between runs, so after run 0 each reads 1 and after run 199
        // each reads 200. A skipped band falls short and a repeated one overshoots.
        pool.run(c.bands, job);
        // Every band is done when run returns, not later.
        for (int b = 0; b < c.bands; ++b)
            ASSERT_EQ(runs[static_cast<size_t>(b)].load(), run + 1) << "band " << b << " in run " << run;
    }
    // Only an upper bound holds: a quick thread may take several bands, and with 3 bands for 64
    // threads most have nothing to do in a run.
    EXPECT_LE(static_cast<int>(seen.size()), c.threads);
    if (c.threads == 1 || c.bands == 1) {
        EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()}) << "the caller's own";
    }
}

// The pairs cover more threads than bands (8 and 5, 64 and 3) as well as more bands than threads
// (3 and 32, 64 and 256), where threads must come back for further bands.
INSTANTIATE_TEST_SUITE_P(Cases, BandPool,
                         ::testing::Values(pool_case{1, 1}, pool_case{1, 7}, pool_case{2, 1}, pool_case{2, 2},
                                           pool_case{3, 32}, pool_case{8, 5}, pool_case{8, 64},
                                           pool_case{64, 3}, pool_case{64, 256}),
                         [](const ::testing::TestParamInfo<pool_case>& i) {
                             return std::to_string(i.param.threads) + "Threads" + std::to_string(i.param.bands) +
                                    "Bands";
                         });

// Bands that write disjoint parts of one buffer and are read by the caller
// after the run: what the threads wrote is there (ThreadSanitizer checks
// the hand-over too).
TEST(BandPoolRuns, TheCallerSeesWhatTheBandsWrote)
{
    band_pool pool;
    ASSERT_EQ(pool.set_threads(4), 1);
    std::vector<int> cells(4096);
    for (int run = 0; run < 50; ++run) {
        // Band b owns cells b * 64 to b * 64 + 63, so band 63 ends at 4095 and the 64 bands fill
        // the vector exactly. No lock is needed because the ranges never overlap.
        auto job = [&](int band) {
            for (int k = band * 64; k < band * 64 + 64; ++k)
                cells[static_cast<size_t>(k)] = run * 100000 + k;
        };
        pool.run(64, job);
        // The run number is part of the value, and k stays below 100000, so a cell left over from
        // an earlier run cannot pass.
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ(cells[static_cast<size_t>(k)], run * 100000 + k);
    }
}

TEST(BandPoolRuns, TheCountChangesUpAndDownAndStaysInRange)
{
    band_pool pool;
    EXPECT_EQ(pool.threads(), 1);
    // Goes both ways: 4 to 2 must drop workers, 2 to 9 must add them, and 1 leaves the caller
    // alone.
    for (int n : {4, 2, 9, 1, 3}) {
        ASSERT_EQ(pool.set_threads(n), 1);
        EXPECT_EQ(pool.threads(), n);
        std::atomic<int> total{0};
        // Adding band + 1 makes band 0 count too: bands 0 to 9 give 1 + 2 + ... + 10 = 55.
        auto job = [&](int band) { total += band + 1; };
        pool.run(10, job);
        EXPECT_EQ(total.load(), 55) << n << " threads";
    }
    // Counts out of range are clamped, not refused: 0 and -3 become 1, one above the maximum
    // becomes the maximum, and the call still returns 1.
    EXPECT_EQ(pool.set_threads(0), 1);
    EXPECT_EQ(pool.threads(), 1);
    EXPECT_EQ(pool.set_threads(-3), 1);
    EXPECT_EQ(pool.threads(), 1);
    EXPECT_EQ(pool.set_threads(BAND_THREADS_MAX + 1), 1);
    EXPECT_EQ(pool.threads(), BAND_THREADS_MAX);
}

TEST(BandPoolRuns, NoBandsOrNoJobRunNothing)
{
    band_pool pool;
    ASSERT_EQ(pool.set_threads(3), 1);
    std::atomic<int> calls{0};
    auto job = [&](int) { calls++; };
    pool.run(0, job);
    pool.run(-2, job);
    // The band count is valid here, so the null job alone has to stop the run.
    pool.run(5, nullptr, nullptr);
    EXPECT_EQ(calls.load(), 0);
}

// A pool going out of scope with its workers idle joins them (the address
// sanitizer's leak check and ThreadSanitizer see the end).
TEST(BandPoolRuns, ManyPoolsComeAndGo)
{
    // k varies both numbers: threads cycle through 1 to 5 while bands grow from 0 to 19. With k =
    // 7 that is 3 threads and 7 calls; with k = 0 the pool is destroyed without having run a band.
    for (int k = 0; k < 20; ++k) {
        band_pool pool;
        ASSERT_EQ(pool.set_threads(1 + k % 5), 1);
        std::atomic<int> calls{0};
        auto job = [&](int) { calls++; };
        pool.run(k, job);
        EXPECT_EQ(calls.load(), k);
    }
}

// Threads the system refuses (no address space for their stacks) leave the
// pool with those it could start, and the caller still draws every band.
using BandPoolDeathTest = ::testing::Test;

TEST_F(BandPoolDeathTest, NoThreadToBeHadLeavesTheCallerDrawingEveryBand)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
    // The threadsafe style starts the test binary afresh for the child instead of only forking, so
    // no state of threads from earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address limit applies to the whole process, hence the child. Its headroom is 2 MiB, and
    // the inner block ends before run so that the old limit is back when the bands are drawn. Exit
    // code 3 stands for any failed condition, including a limit that could not be set.
    EXPECT_EXIT(
        {
            band_pool pool;
            int refused = 0;
            int threads = 0;
            {
                address_space_limit limit(2u << 20);
                refused = limit.ok() && pool.set_threads(8) == 0;
                threads = pool.threads();
            }
            int calls = 0;
            auto job = [&](int) { ++calls; };
            pool.run(10, job);
            std::exit(refused && threads < 8 && calls == 10 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

struct rows_case {
    int32_t first, end;
    int bands;
};

class BandRows : public ::testing::TestWithParam<rows_case> {};

TEST_P(BandRows, TileTheRowsInOrderWithHeightsOneApart)
{
    const rows_case& c = GetParam();
    int32_t next = c.first, shortest = INT32_MAX, tallest = 0;
    for (int b = 0; b < c.bands; ++b) {
        // No case has a negative row, so a top that band_rows leaves unset fails the first
        // comparison.
        int32_t top = -1, bottom = -1;
        band_rows(c.first, c.end, c.bands, b, &top, &bottom);
        // Each band must start where the one before ended, which rules out gaps and overlaps. Rows
        // 10 to 190 in 7 bands are 180 rows: five bands of 26, then two of 25.
        EXPECT_EQ(top, next) << "band " << b;
        EXPECT_GE(bottom, top);
        // The taller bands come first.
        EXPECT_LE(bottom - top, b == 0 ? INT32_MAX : tallest);
        shortest = std::min(shortest, bottom - top);
        tallest = std::max(tallest, bottom - top);
        next = bottom;
    }
    // An empty range such as 5 to 5 ends where it began, with all four bands empty.
    EXPECT_EQ(next, std::max(c.first, c.end));
    EXPECT_LE(tallest - shortest, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BandRows,
                         ::testing::Values(rows_case{10, 190, 1}, rows_case{10, 190, 7}, rows_case{0, 2160, 32},
                                           rows_case{54, 2106, 24}, rows_case{0, 3, 8}, rows_case{5, 5, 4}),
                         [](const ::testing::TestParamInfo<rows_case>& i) {
                             return std::to_string(i.param.first) + "To" + std::to_string(i.param.end) + "In" +
                                    std::to_string(i.param.bands);
                         });

TEST(BandRowsOutside, ABandNotThereIsEmpty)
{
    // Four bands are numbered 0 to 3, so 4 is the first number past the end.
    for (int band : {-1, 4, 100}) {
        int32_t top = -1, bottom = -1;
        band_rows(10, 190, 4, band, &top, &bottom);
        EXPECT_EQ(top, bottom) << "band " << band;
    }
}

TEST(PictureBands, OneForOneThreadElseFourAThreadWithinTheRows)
{
    // Four bands a thread, capped by the rows: 64 threads want 256 but 200 rows allow 200. The
    // result never drops below 1, even for 0 rows.
    const struct {
        int threads;
        int32_t rows;
        int bands;
    } cases[] = {{1, 2160, 1}, {0, 2160, 1}, {2, 2160, 8}, {8, 2160, 32}, {64, 2160, 256},
                 {64, 200, 200}, {3, 1, 1}, {4, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(picture_bands(c.threads, c.rows), c.bands) << c.threads << " threads, " << c.rows << " rows";
}

struct threads_for_case {
    int32_t width, height;
    int wanted;  // before the machine's cap
};

class FrameThreadsFor : public ::testing::TestWithParam<threads_for_case> {};

TEST_P(FrameThreadsFor, OnePerMillionPixelsAtMostTheCoresAndEight)
{
    const threads_for_case& c = GetParam();
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, which counts as one core. On a four-core machine a
    // wanted 8 becomes 4.
    const int most = static_cast<int>(cores < 1 ? 1 : cores < 8 ? cores : 8);
    EXPECT_EQ(frame_threads_for(c.width, c.height), std::min(c.wanted, most));
}

// A started million counts in full: 1000x1000 is exactly one and gets 1 thread, 1280x800 is
// 1,024,000 pixels and gets 2.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameThreadsFor,
                         ::testing::Values(threads_for_case{320, 200, 1}, threads_for_case{1000, 1000, 1},
                                           threads_for_case{1280, 800, 2}, threads_for_case{1728, 1080, 2},
                                           threads_for_case{3456, 2160, 8}, threads_for_case{7680, 4320, 8},
                                           threads_for_case{0, 200, 1}, threads_for_case{-5, -5, 1}),
                         [](const ::testing::TestParamInfo<threads_for_case>& i) {
                             // Test names may not contain a minus sign, so -5 by -5 becomes
                             // Minus5x5.
                             return (i.param.width < 0 ? std::string("Minus") + std::to_string(-i.param.width)
                                                       : std::to_string(i.param.width)) +
                                    "x" + std::to_string(i.param.height < 0 ? -i.param.height : i.param.height);
                         });

}  // namespace
