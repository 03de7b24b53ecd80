// File streams: open modes, reads, writes, seeks and resizes on temp files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sbinfile.h"

namespace {

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/streams_file_XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() { EXPECT_EQ(0, std::system(("rm -rf '" + path_ + "'").c_str())) << "cannot remove " << path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string read_file(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return bytes;
}

struct ModeCase {
    const char* label;
    int mode;
    bool exists;   // the file is there before open
    int opened;    // open's answer
    int32_t flags;
    int32_t size;  // length seen after open
};

const ModeCase mode_cases[] = {
    {"ReadExisting", OPEN_READ, true, 1, 5, 6},
    {"ReadMissing", OPEN_READ, false, 0, 0, 0},
    {"UpdateExisting", OPEN_UPDATE, true, 1, 15, 6},
    {"UpdateMissing", OPEN_UPDATE, false, 0, 0, 0},
    {"CreateTruncates", OPEN_CREATE, true, 1, 15, 0},
    {"CreateMissing", OPEN_CREATE, false, 1, 15, 0},
    {"CreateNewExisting", OPEN_CREATE_NEW, true, 0, 0, 0},
    {"CreateNewMissing", OPEN_CREATE_NEW, false, 1, 15, 0},
    {"UnknownMode", 4, true, 0, 0, 0},
    {"NegativeMode", -1, true, 0, 0, 0},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }

class FileModes : public testing::TestWithParam<ModeCase> {};

TEST_P(FileModes, OpenGivesFlagsAndLength)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("f.bin");
    if (c.exists)
        write_file(path, "abcdef");
    sbinfile s;
    EXPECT_EQ(c.opened, s.open(path.c_str(), c.mode));
    EXPECT_EQ(c.flags, s.flags);
    EXPECT_EQ(c.size, s.length());
    EXPECT_EQ(0, s.tell());
    s.close();
    if (c.exists) {
        EXPECT_EQ(c.mode == OPEN_CREATE ? "" : "abcdef", read_file(path));
    } else if (c.opened) {
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(static_cast<mode_t>(S_IRUSR | S_IWUSR), st.st_mode & 0777)
            << "new files get owner read and write";
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, FileModes, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

TEST(FileStream, ReadOnlyRefusesWritesAndResize)
{
    TempDir dir;
    std::string path = dir.file("r.bin");
    write_file(path, "\x34\x12xyz");
    sbinfile s;
    ASSERT_EQ(1, s.open(path.c_str(), OPEN_READ));
    EXPECT_EQ(0x1234u, s.getWord());
    EXPECT_EQ(0, s.write("q", 1));
    EXPECT_EQ(5, s.resize(1));
    unsigned char out[10];
    EXPECT_EQ(3, s.read(out, 10));
    EXPECT_EQ(1, s.eof());
    EXPECT_EQ(0, s.seek(-5));
    EXPECT_EQ(5, s.seek(50));
    s.close();
    EXPECT_EQ("\x34\x12xyz", read_file(path));
}

TEST(FileStream, UpdateWriteAtEndGrows)
{
    TempDir dir;
    std::string path = dir.file("u.bin");
    write_file(path, "abcdef");
    sbinfile s;
    ASSERT_EQ(1, s.open(path.c_str(), OPEN_UPDATE));
    EXPECT_EQ(6, s.seekFromEnd(0));
    EXPECT_EQ(3, s.write("ghi", 3));
    EXPECT_EQ(9, s.length());
    EXPECT_EQ(2, s.seek(2));
    EXPECT_EQ(1, s.writeWord(0x5958));  // "XY" over "cd"
    s.close();
    EXPECT_EQ("abXYefghi", read_file(path));
}

TEST(FileStream, ResizeTruncatesAndExtendsWithZeros)
{
    TempDir dir;
    std::string path = dir.file("z.bin");
    sbinfile s;
    ASSERT_EQ(1, s.open(path.c_str(), OPEN_CREATE));
    s.putDword(0x44434241).putByte('E');
    EXPECT_EQ(5, s.tell());
    EXPECT_EQ(2, s.resize(2));
    EXPECT_EQ(2, s.tell()) << "the position follows the new end";
    EXPECT_EQ(6, s.resize(6));
    EXPECT_EQ(2, s.tell());
    EXPECT_EQ(6, s.resize(-1)) << "a negative length changes nothing";
    s.close();
    EXPECT_EQ(std::string("AB\0\0\0\0", 6), read_file(path));
}

TEST(FileStream, ReopenClosesThePreviousFile)
{
    TempDir dir;
    std::string a = dir.file("a.bin");
    std::string b = dir.file("b.bin");
    write_file(a, "aaaa");
    write_file(b, "bb");
    sbinfile s;
    ASSERT_EQ(1, s.open(a.c_str(), OPEN_READ));
    ASSERT_EQ(1, s.open(b.c_str(), OPEN_READ));
    EXPECT_EQ(2, s.length());
    EXPECT_EQ('b', s.getByte());
    EXPECT_EQ(0, s.open(dir.file("missing").c_str(), OPEN_READ));
    EXPECT_EQ(0, s.flags);
    EXPECT_EQ(0, s.open(nullptr, OPEN_READ));
}

}  // namespace
