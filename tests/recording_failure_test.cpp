// recording_failure_test.cpp: a recording whose allocation is refused at
// some point of its run, on whichever thread asks: the checked-allocation
// message, status 1, nothing left, and never a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "checked_alloc.h"
#include "file_bytes.h"
#include "folder_entries.h"
#include "messages.h"
#include "recording.h"

namespace {

// More than any recording here makes: a count that never runs out.
constexpr int64_t UNLIMITED = int64_t(1) << 40;

struct outcome {
    int status = -1;  // -1: still running after a minute (and killed)
    int64_t allocations = 0;
    std::string err;
};

class RecordingAllocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        char a[] = "/tmp/recording_failure_test.XXXXXX";
        ASSERT_NE(mkdtemp(a), nullptr);
        dir = a;
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0700), 0);
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }

    // Records `output` (under out/) in a child process whose allocations
    // after the first `granted` are refused.
    outcome record(const char* output, int64_t granted)
    {
        int report[2];
        if (pipe(report) != 0)
            return {};
        const std::string err_path = dir + "/err";
        const pid_t pid = fork();
        if (pid == 0) {
            close(report[0]);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = open("/dev/null", O_WRONLY);
            if (err < 0 || null < 0 || chdir((dir + "/out").c_str()) != 0)
                _exit(90);
            dup2(null, 1);
            dup2(err, 2);
            message_out = stdout;
            message_err = stderr;
            std::srand(1);
            record_request request;
            request.output = output;
            request.seconds = 2;
            request.scale = 1;
            checked_alloc_refuse_after(granted);
            const int status = record_intro(request);
            const int64_t used = granted - checked_alloc_refuse_after(-1);
            if (write(report[1], &used, sizeof used) != sizeof used)
                _exit(91);
            _exit(status);
        }
        close(report[1]);
        outcome o;
        int s = 0;
        for (int i = 0; i < 6000 && o.status < 0; ++i) {
            if (waitpid(pid, &s, WNOHANG) == pid)
                o.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (o.status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &s, 0);
        }
        if (read(report[0], &o.allocations, sizeof o.allocations) != sizeof o.allocations)
            o.allocations = 0;
        close(report[0]);
        const std::vector<uint8_t> text = file_bytes(err_path);
        o.err.assign(text.begin(), text.end());
        return o;
    }
    std::string dir;
};

// Refused at the first allocation, early, halfway and late: wherever it
// falls (the frame loop, a worker, the encoder's queue), the same end.
TEST_F(RecordingAllocation, AnyRefusalEndsWithTheMessageAndLeavesNothing)
{
    for (const char* output : {"frames/", "a.mkv"}) {
        const outcome whole = record(output, UNLIMITED);
        ASSERT_EQ(whole.status, 0) << output << ": " << whole.err;
        ASSERT_GT(whole.allocations, 0);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/out/'*").c_str()), 0);
        for (const double at : {0.0, 0.001, 0.01, 0.1, 0.25, 0.5, 0.75}) {
            const int64_t granted = static_cast<int64_t>(at * static_cast<double>(whole.allocations));
            const outcome o = record(output, granted);
            EXPECT_EQ(o.status, 1) << output << " refused after " << granted << " allocations (-1: hung)";
            EXPECT_NE(o.err.find("allocation ("), std::string::npos) << o.err;
            EXPECT_TRUE(folder_entries(dir + "/out").empty()) << output << " refused after " << granted << " left a file: " << (folder_entries(dir + "/out").empty() ? "" : folder_entries(dir + "/out")[0]) << o.err;
            ASSERT_EQ(std::system(("rm -rf '" + dir + "/out/'* '" + dir + "/out/'.??*").c_str()), 0);
        }
    }
}

}  // namespace
