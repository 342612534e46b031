// Tests of the console, log-file, dump-file and folder functions and of the timing helpers.
// Files are written only inside a temporary folder that each test makes and removes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tSTD/Log.h"

namespace
{
const char* kNull = nullptr;

// Calls through function pointers, which carry no format checking, to pass a null format.
void (*const Print)(const char*, ...) = tSTD::PrintMessage;
void (*const Log)(const char*, const char*, ...) = tSTD::LogToFile;
void (*const Write)(void*, const char*, ...) = tSTD::FileWrite;

// m_Made holds the paths in the order the test asked for them, and TearDown walks it backwards.
class LogFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "tstd_log_XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable copy; the iterators leave
        // out the terminator, which is added by hand.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // A fatal failure here skips the test body but still runs TearDown, with m_Folder and
        // m_Made both empty.
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_Folder = buffer.data();
    }
    void TearDown() override
    {
        // Newest first, so that something registered inside a folder goes before the folder. On
        // POSIX std::remove deletes empty directories too, and a path that was never created just
        // fails, its result ignored.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        {
            std::remove(it->c_str());
        }
        // rmdir takes only an empty folder: whatever a test makes without Path would keep it on
        // disk.
        rmdir(m_Folder.c_str());
    }

    // A path inside the folder, removed at the end of the test.
    std::string Path(const std::string& name)
    {
        m_Made.push_back(m_Folder + "/" + name);
        return m_Made.back();
    }

    // The text "<missing>" keeps an absent file distinct from an empty one, which gives "".
    static std::string Contents(const std::string& path)
    {
        std::string text;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
        {
            return "<missing>";
        }
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) != 0)
        {
            text.append(buffer, n);
        }
        std::fclose(file);
        return text;
    }

    std::string m_Folder;
    std::vector<std::string> m_Made;
};
} // namespace

TEST(LogTest, PrintMessageCarriesThePrefix)
{
    ::testing::internal::CaptureStdout();
    tSTD::PrintMessage("value %d\n", 5);
    // A null format prints neither text nor prefix: the expected output goes from the first
    // newline straight to the second prefix.
    Print(kNull);
    tSTD::PrintMessage("no newline");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "GHAL3D: value 5\nGHAL3D: no newline");
}

TEST_F(LogFilesTest, FileWriteWritesOnlyTheCharacters)
{
    const std::string path = Path("dump.txt");
    void* file = tSTD::FileOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    tSTD::FileWrite(file, "%u,%u\n", 3u, 4u);
    Write(file, kNull);
    tSTD::FileWrite(nullptr, "%u", 1u);
    tSTD::FileClose(file);
    tSTD::FileClose(nullptr);
    EXPECT_EQ(Contents(path), "3,4\n");

    EXPECT_EQ(tSTD::FileOpen(Path("missing/x.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(tSTD::FileOpen(nullptr, "r"), nullptr);
}

TEST_F(LogFilesTest, LogToFileAppends)
{
    const std::string path = Path("log.txt");
    tSTD::LogToFile(path.c_str(), "first %s\n", "line");
    tSTD::LogToFile(path.c_str(), "second %d\n", 2);
    // The null format must leave the two earlier lines as they are.
    Log(path.c_str(), kNull);
    EXPECT_EQ(Contents(path), "first line\nsecond 2\n");

    // A folder that does not exist: nothing written, nothing made, no failure.
    const std::string missing = m_Folder + "/absent/log.txt";
    tSTD::LogToFile(missing.c_str(), "x");
    struct stat info;
    EXPECT_NE(stat((m_Folder + "/absent").c_str(), &info), 0);
    tSTD::LogToFile(nullptr, "x");
}

TEST_F(LogFilesTest, CreateDirectory)
{
    const std::string folder = Path("made");
    // With a usual mask of 022, a requested 0775 would reach the disk as 0755. The old mask
    // returns before the first ASSERT, which could otherwise leave the test with the process mask
    // still cleared.
    const mode_t old = umask(0);
    const int made = tSTD::CreateDirectory(folder.c_str());
    umask(old);
    ASSERT_EQ(made, 0);
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0775u);

    EXPECT_EQ(tSTD::CreateDirectory(folder.c_str()), -1) << "exists";
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0775u) << "unchanged";
    EXPECT_EQ(tSTD::CreateDirectory((m_Folder + "/no/parent").c_str()), -1);
    EXPECT_EQ(tSTD::CreateDirectory(nullptr), -1);
}

TEST(TimingTest, ClockAndWait)
{
    EXPECT_EQ(tSTD::GetTimestampFrequency(), 0u);
    const uint64_t a = tSTD::GetTimestampCounter();
    const uint64_t b = tSTD::GetTimestampCounter();
    EXPECT_GE(b, a);
    const uint64_t start = tSTD::GetTimestampCounter();
    tSTD::Wait(1000);
    // Wait is measured in counter units, with no upper bound since the scheduler may prolong it.
    EXPECT_GE(tSTD::GetTimestampCounter() - start, 1000u);
    tSTD::Wait(0);
    tSTD::Pause();
}
