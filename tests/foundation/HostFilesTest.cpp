/*
 * Creates real folders, files and a named pipe in a temporary folder, then checks which paths the
 * host functions accept and how they spell the result. A match comes back as it is spelled on
 * disk, and an empty result is a refusal. Read needs an existing file, while Write also accepts a
 * new name in an existing folder.
 */
#include <sys/stat.h>

#include "host/core/Files.h"
#include "TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(HostFiles, BackslashesAndCaseInsensitiveLookup)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Levels" / "Sub");
    WriteFileBytes((dir.Path() / "Levels" / "Sub" / "First.LVL").string(), { 1 });
    const std::string root = dir.Path().string();

    const auto exact = host::ResolveFilePath(root + "/Levels/Sub/First.LVL", host::FileAccess::Read);
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, root + "/Levels/Sub/First.LVL");
    const auto folded = host::ResolveFilePath(root + "\\levels\\sub/first.lvl", host::FileAccess::Read);
    ASSERT_TRUE(folded);
    EXPECT_EQ(*folded, root + "/Levels/Sub/First.LVL");
    EXPECT_FALSE(host::ResolveFilePath(root + "/levels/other.lvl", host::FileAccess::Read));

    // Writing reuses an existing file of the same name in another case, else creates the name as given.
    EXPECT_EQ(host::ResolveFilePath(root + "/levels/SUB/first.lvl", host::FileAccess::Write).value_or(""),
              root + "/Levels/Sub/First.LVL");
    // Only the folder part takes its spelling from disk; there is no file to match "new.lvl"
    // against.
    EXPECT_EQ(host::ResolveFilePath(root + "/levels/new.lvl", host::FileAccess::Write).value_or(""),
              root + "/Levels/new.lvl");
    EXPECT_FALSE(host::ResolveFilePath(root + "/nowhere/new.lvl", host::FileAccess::Write));
    EXPECT_EQ(host::ResolveFolderPath(root + "/LEVELS").value_or(""), root + "/Levels");
}

TEST(HostFiles, OnlyRegularFilesOpen)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, so letting one through
    // could hang the caller instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(host::ResolveFilePath(fifo, host::FileAccess::Read));
    EXPECT_FALSE(host::ResolveFilePath(fifo, host::FileAccess::Write));
    EXPECT_EQ(host::OpenFile(fifo, "rb"), nullptr);
    // Folders and devices exist too, so existence alone is not enough.
    EXPECT_FALSE(host::ResolveFilePath(dir.Path().string(), host::FileAccess::Read));
    EXPECT_FALSE(host::ResolveFilePath("/dev/null", host::FileAccess::Read));
}
