// The command line: what each argv asks for, and what a bad one prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "options.h"

namespace {

struct parse_outcome {
    int result = 0;
    intro_options options;
    std::string out;
    std::string err;
};

parse_outcome parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "silent-orbit");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    char* out_text = nullptr;
    char* err_text = nullptr;
    size_t out_size = 0;
    size_t err_size = 0;
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = open_memstream(&err_text, &err_size);
    parse_outcome o;
    o.result = options_parse(static_cast<int>(args.size()), argv.data(), &o.options, out, err);
    std::fclose(out);
    std::fclose(err);
    o.out.assign(out_text, out_size);
    o.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return o;
}

std::string usage()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    options_print_usage(f);
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

struct run_case {
    std::vector<std::string> args;
    int window, window_scale, once, mute;
};

class RunningCommandLine : public testing::TestWithParam<run_case> {};

TEST_P(RunningCommandLine, RunsWithTheOptionsAskedForAndPrintsNothing)
{
    const run_case& c = GetParam();
    const parse_outcome o = parse(c.args);
    EXPECT_EQ(o.result, OPTIONS_RUN);
    EXPECT_EQ(o.options.window, c.window);
    EXPECT_EQ(o.options.window_scale, c.window_scale);
    EXPECT_EQ(o.options.once, c.once);
    EXPECT_EQ(o.options.mute, c.mute);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunningCommandLine,
    testing::Values(run_case{{}, 0, 0, 0, 0},  // today's intro
                    run_case{{"--fullscreen"}, 0, 0, 0, 0},
                    run_case{{"--window"}, 1, 0, 0, 0},
                    run_case{{"--window=3"}, 1, 3, 0, 0},
                    run_case{{"--window=1"}, 1, 1, 0, 0},
                    run_case{{"--window=64"}, 1, 64, 0, 0},
                    run_case{{"--window=2", "--fullscreen"}, 0, 0, 0, 0},  // the last one wins
                    run_case{{"--fullscreen", "--window"}, 1, 0, 0, 0},
                    run_case{{"--once", "--mute"}, 0, 0, 1, 1},
                    run_case{{"--mute", "--window=2", "--once"}, 1, 2, 1, 1},
                    run_case{{"--win=2"}, 1, 2, 0, 0},  // an unambiguous prefix
                    run_case{{"--w"}, 1, 0, 0, 0},      // the prefixes --window-id shares too
                    run_case{{"--once", "--"}, 0, 0, 1, 0}),
    [](const testing::TestParamInfo<run_case>& info) { return case_name(info.param.args); });

struct refused_case {
    std::vector<std::string> args;
    std::string line;  // the first line on the error stream
};

class RefusedCommandLine : public testing::TestWithParam<refused_case> {};

TEST_P(RefusedCommandLine, NamesTheFaultThenTheUsageAndExitsTwo)
{
    const refused_case& c = GetParam();
    const parse_outcome o = parse(c.args);
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "silent-orbit: " + c.line + "\n" + usage());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLine,
    testing::Values(refused_case{{"--bogus"}, "unknown option '--bogus'"},
                    refused_case{{"--bogus=1"}, "unknown option '--bogus=1'"},
                    refused_case{{"-x"}, "unknown option '-x'"},
                    refused_case{{"--once", "-hx"}, "unknown option '-x'"},
                    refused_case{{"--window=0"}, "bad value '0' for option '--window'"},
                    refused_case{{"--window=-2"}, "bad value '-2' for option '--window'"},
                    refused_case{{"--window=2x"}, "bad value '2x' for option '--window'"},
                    refused_case{{"--window=+2"}, "bad value '+2' for option '--window'"},
                    refused_case{{"--window= 2"}, "bad value ' 2' for option '--window'"},
                    refused_case{{"--window="}, "bad value '' for option '--window'"},
                    refused_case{{"--window=65"}, "bad value '65' for option '--window'"},
                    refused_case{{"--window=99999999999999999999"},
                                 "bad value '99999999999999999999' for option '--window'"},
                    refused_case{{"--once=yes"}, "option '--once' takes no value"},
                    refused_case{{"--help=1"}, "option '--help' takes no value"},
                    refused_case{{"--window", "2"}, "unexpected argument '2'"},
                    refused_case{{"extra"}, "unexpected argument 'extra'"},
                    refused_case{{"--", "--once"}, "unexpected argument '--once'"},
                    refused_case{{"--record", "a.mkv", "--scale", "0"}, "bad value '0' for option '--scale'"},
                    refused_case{{"--record", "a.mkv", "--scale=17"}, "bad value '17' for option '--scale'"},
                    refused_case{{"--record", "a.mkv", "--seconds", "-1"}, "bad value '-1' for option '--seconds'"},
                    refused_case{{"--record", "a.mkv", "--seconds=0"}, "bad value '0' for option '--seconds'"},
                    refused_case{{"--record", "a.mkv", "--fps=30"}, "bad value '30' for option '--fps'"},
                    refused_case{{"--seed=4294967296"}, "bad value '4294967296' for option '--seed'"},
                    refused_case{{"--record="}, "bad value '' for option '--record'"},
                    refused_case{{"--record"}, "option '--record' needs a value"},
                    refused_case{{"--scale=2"}, "option '--scale' needs --record"},
                    refused_case{{"--resolution=1920"}, "bad value '1920' for option '--resolution'"},
                    refused_case{{"--resolution=1920x"}, "bad value '1920x' for option '--resolution'"},
                    refused_case{{"--resolution=x1080"}, "bad value 'x1080' for option '--resolution'"},
                    refused_case{{"--resolution=1920X1080"}, "bad value '1920X1080' for option '--resolution'"},
                    refused_case{{"--resolution=-1920x1080"}, "bad value '-1920x1080' for option '--resolution'"},
                    refused_case{{"--resolution=1920x1080x2"}, "bad value '1920x1080x2' for option '--resolution'"},
                    refused_case{{"--resolution=319x200"}, "the resolution must be 320x200 to 7680x4320"},
                    refused_case{{"--resolution=320x199"}, "the resolution must be 320x200 to 7680x4320"},
                    refused_case{{"--resolution=7681x4320"}, "the resolution must be 320x200 to 7680x4320"},
                    refused_case{{"--resolution=7680x4321"}, "the resolution must be 320x200 to 7680x4320"},
                    refused_case{{"--resolution=99999x99999"}, "the resolution must be 320x200 to 7680x4320"},
                    refused_case{{"--record=a.mkv", "--scale=2", "--resolution=1280x800"},
                                 "options '--scale' and '--resolution' exclude each other"},
                    refused_case{{"--resolution=1280x800", "--record=a.mkv", "--scale=4"},
                                 "options '--scale' and '--resolution' exclude each other"},
                    refused_case{{"--native", "--resolution=1280x800"},
                                 "options '--native' and '--resolution' exclude each other"},
                    refused_case{{"--native", "--record=a.mkv"},
                                 "option '--native' shows the intro on the display; give a recording '--resolution'"},
                    refused_case{{"--native", "--window"}, "option '--native' is full screen; a window takes '--resolution'"},
                    refused_case{{"--resolution=1280x800", "--window=2"}, "a window of '--resolution' takes no SCALE"},
                    refused_case{{"--native", "--root"},
                                 "a host's window keeps its own size: no '--resolution' or '--native' there"},
                    refused_case{{"--threads=0"}, "bad value '0' for option '--threads'"},
                    refused_case{{"--threads=65"}, "bad value '65' for option '--threads'"},
                    refused_case{{"--threads=-4"}, "bad value '-4' for option '--threads'"},
                    refused_case{{"--threads=4x"}, "bad value '4x' for option '--threads'"},
                    refused_case{{"--record=a.mkv", "--threads="}, "bad value '' for option '--threads'"},
                    refused_case{{"--threads"}, "option '--threads' needs a value"},
                    refused_case{{"--fps=60", "--seconds=3"}, "option '--fps' needs --record"},
                    refused_case{{"--force"}, "option '--force' needs --record"},
                    // A prefix of several options names none of them.
                    refused_case{{"--record=a.mkv", "--s=1"}, "ambiguous option '--s=1'"},
                    refused_case{{"--record=a.mkv", "--f"}, "ambiguous option '--f'"},
                    // A name no recording can be written to is a fault of the command line.
                    refused_case{{"--record=a.avi"}, "bad value 'a.avi' for option '--record'"},
                    refused_case{{"--record=noextension"}, "bad value 'noextension' for option '--record'"},
                    refused_case{{"--window-id=0"}, "bad value '0' for option '--window-id'"},
                    refused_case{{"--window-id=0x"}, "bad value '0x' for option '--window-id'"},
                    refused_case{{"--window-id=12ab"}, "bad value '12ab' for option '--window-id'"},
                    refused_case{{"--window-id=0x0x1"}, "bad value '0x0x1' for option '--window-id'"},
                    refused_case{{"--window-id=-5"}, "bad value '-5' for option '--window-id'"},
                    refused_case{{"--window-id=0x100000000"}, "bad value '0x100000000' for option '--window-id'"},
                    refused_case{{"--window-id"}, "option '--window-id' needs a value"},
                    refused_case{{"--root=1"}, "option '--root' takes no value"},
                    // A fault wins over --help, wherever it stands.
                    refused_case{{"--help", "--bogus"}, "unknown option '--bogus'"}),
    [](const testing::TestParamInfo<refused_case>& info) { return case_name(info.param.args); });

struct size_option_case {
    std::vector<std::string> args;
    int width, height, native, window;
};

class SizeCommandLine : public testing::TestWithParam<size_option_case> {};

TEST_P(SizeCommandLine, RunsAtTheSizeAskedFor)
{
    const size_option_case& c = GetParam();
    const parse_outcome o = parse(c.args);
    EXPECT_EQ(o.result, OPTIONS_RUN) << o.err;
    EXPECT_EQ(o.options.width, c.width);
    EXPECT_EQ(o.options.height, c.height);
    EXPECT_EQ(o.options.native, c.native);
    EXPECT_EQ(o.options.window, c.window);
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeCommandLine,
    testing::Values(size_option_case{{}, 0, 0, 0, 0},  // 320x200 enlarged
                    size_option_case{{"--resolution=1920x1080"}, 1920, 1080, 0, 0},
                    size_option_case{{"--resolution", "320x200"}, 320, 200, 0, 0},
                    size_option_case{{"--resolution=7680x4320", "--window"}, 7680, 4320, 0, 1},
                    size_option_case{{"--window", "--resolution=1280x800"}, 1280, 800, 0, 1},
                    size_option_case{{"--record=a.mkv", "--resolution=3840x2160"}, 3840, 2160, 0, 0},
                    size_option_case{{"--native"}, 0, 0, 1, 0},
                    size_option_case{{"--native", "--fullscreen", "--mute"}, 0, 0, 1, 0}),
    [](const testing::TestParamInfo<size_option_case>& info) { return case_name(info.param.args); });

struct threads_option_case {
    std::vector<std::string> args;
    int threads;  // 0: the frame size's own count
};

class ThreadsCommandLine : public testing::TestWithParam<threads_option_case> {};

TEST_P(ThreadsCommandLine, RunsWithTheThreadsAskedFor)
{
    const parse_outcome o = parse(GetParam().args);
    EXPECT_EQ(o.result, OPTIONS_RUN) << o.err;
    EXPECT_EQ(o.options.threads, GetParam().threads);
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadsCommandLine,
    testing::Values(threads_option_case{{}, 0},
                    threads_option_case{{"--threads=1"}, 1},
                    threads_option_case{{"--threads", "64"}, 64},
                    threads_option_case{{"--native", "--threads=3"}, 3},
                    threads_option_case{{"--record=a.mkv", "--resolution=3840x2160", "--threads=8"}, 8},
                    threads_option_case{{"--threads=2", "--threads=5"}, 5}),  // the last one wins
    [](const testing::TestParamInfo<threads_option_case>& info) { return case_name(info.param.args); });

TEST(CommandLine, HelpAndVersionPrintOnTheOutputAndExitZero)
{
    for (const char* help : {"--help", "-h"}) {
        const parse_outcome o = parse({"--window", help});
        EXPECT_EQ(o.result, 0) << help;
        EXPECT_EQ(o.out, usage()) << help;
        EXPECT_EQ(o.err, "") << help;
    }
    const std::string text = usage();
    for (const char* name : {"--fullscreen", "--window[=SCALE]", "--resolution=WxH", "--native", "--once", "--mute",
                             "--window-id=ID", "--root", "--sound", "--record=OUT", "--seconds=N", "--scale=N",
                             "--fps=20|60", "--force", "--seed=N", "-h, --help", "--version"})
        EXPECT_NE(text.find(name), std::string::npos) << name;

    const parse_outcome v = parse({"--version"});
    EXPECT_EQ(v.result, 0);
    // The GNU layout: name and version, copyright, licence, warranty.
    EXPECT_TRUE(std::regex_match(v.out, std::regex("SILENT ORBIT [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                   "Copyright \\(C\\) [0-9]{4}(-[0-9]{4})? [^\n]+\n"
                                                   "License MIT: <https://opensource\\.org/licenses/MIT>\n"
                                                   "This is free software: [^\n]+\n[^\n]+\n"
                                                   "There is NO WARRANTY, to the extent permitted by law\\.\n")))
        << v.out;
    EXPECT_EQ(v.err, "");
}

TEST(CommandLine, RecordingTakesItsLengthScaleRateAndSeed)
{
    const parse_outcome d = parse({"--record", "out.mkv"});
    EXPECT_EQ(d.result, OPTIONS_RUN);
    EXPECT_EQ(d.options.record, "out.mkv");
    EXPECT_EQ(d.options.seconds, 0) << "the music's first pass";
    EXPECT_EQ(d.options.record_scale, 4);
    EXPECT_EQ(d.options.fps, 20);
    EXPECT_EQ(d.options.seed_given, 0);
    EXPECT_EQ(d.options.force, 0) << "an existing output is kept";

    const parse_outcome o =
        parse({"--record=frames/", "--seconds=12", "--scale", "1", "--fps=60", "--seed", "4294967295", "--once",
               "--force"});
    EXPECT_EQ(o.result, OPTIONS_RUN) << o.err;
    EXPECT_EQ(o.options.record, "frames/");
    EXPECT_EQ(o.options.seconds, 12);
    EXPECT_EQ(o.options.record_scale, 1);
    EXPECT_EQ(o.options.fps, 60);
    EXPECT_EQ(o.options.seed_given, 1);
    EXPECT_EQ(o.options.seed, 4294967295u);
    EXPECT_EQ(o.options.force, 1);
    EXPECT_EQ(o.err, "");

    // A seed alone makes the live intro's ring the same every run.
    const parse_outcome s = parse({"--seed=7"});
    EXPECT_EQ(s.result, OPTIONS_RUN);
    EXPECT_EQ(s.options.seed, 7u);
}

struct host_case {
    const char* name;
    std::vector<std::string> args;
    const char* xscreensaver_window;  // null: unset
    int result;
    unsigned long window;
};

class HostWindow : public testing::TestWithParam<host_case> {};

TEST_P(HostWindow, ComesFromTheOptionThenTheHostsVariableThenTheRoot)
{
    const host_case& c = GetParam();
    const parse_outcome o = parse(c.args);
    ASSERT_EQ(o.result, OPTIONS_RUN) << o.err;
    char* text = nullptr;
    size_t size = 0;
    FILE* err = open_memstream(&text, &size);
    unsigned long window = 12345;
    const int result = options_take_host_window(o.options, c.xscreensaver_window, &window, err);
    std::fclose(err);
    const std::string said(text, size);
    std::free(text);
    EXPECT_EQ(result, c.result);
    if (result == 1) {
        EXPECT_EQ(window, c.window);
    }
    if (result < 0)
        EXPECT_EQ(said, "silent-orbit: XSCREENSAVER_WINDOW is '" + std::string(c.xscreensaver_window) +
                            "', not a window id\n");
    else
        EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindow,
    testing::Values(host_case{"None", {}, nullptr, 0, 0},
                    host_case{"EmptyVariable", {"--window=2"}, "", 0, 0},
                    host_case{"Decimal", {"--window-id=4194305"}, nullptr, 1, 4194305},
                    host_case{"Hex", {"--window-id", "0x40000A"}, nullptr, 1, 0x40000A},
                    host_case{"LargestId", {"--window-id=0xffffffff"}, nullptr, 1, 0xFFFFFFFF},
                    host_case{"OptionBeforeVariable", {"--window-id=7"}, "0x99", 1, 7},
                    host_case{"Root", {"--root"}, nullptr, 1, 0},
                    host_case{"VariableAlone", {}, "0x2a00007", 1, 0x2a00007},
                    host_case{"VariableStandsForTheRoot", {"--root", "--sound"}, "123", 1, 123},
                    host_case{"SingleDashRoot", {"-root"}, nullptr, 1, 0},
                    host_case{"SingleDashWindowId", {"-window-id", "0x2a"}, nullptr, 1, 0x2a},
                    host_case{"BadVariable", {}, "window", -1, 0},
                    host_case{"BadVariableEvenWithRoot", {"--root"}, "0x", -1, 0}),
    [](const testing::TestParamInfo<host_case>& info) { return std::string(info.param.name); });

TEST(CommandLine, ASecondParseStartsAfresh)
{
    EXPECT_EQ(parse({"--bogus"}).result, 2);
    const parse_outcome o = parse({"--window=2"});
    EXPECT_EQ(o.result, OPTIONS_RUN);
    EXPECT_EQ(o.options.window_scale, 2);
    EXPECT_EQ(parse({}).options.window, 0);
}

}  // namespace
