/*
 * Tests xbase::File against files in a fresh TempDir: reads past the end, exclusive locks between
 * handles and processes, a lock kept across a rename, a mapping that sees later writes, and
 * injected write failures. Each test opens its files through OpenOrDie and checks the returned
 * Status and its message. The write-failure limit is set through the static File::FailWritesAfter,
 * and the last test sets it back to -1 before reopening.
 */
#include "xbase/File.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"

using xbase::File;
using xbase_test::TempDir;

namespace {

// A failed open is recorded as a test failure with its message, but whatever Open left in f is
// still returned.
std::unique_ptr<File> OpenOrDie(const std::string& path, File::Mode mode) {
    std::unique_ptr<File> f;
    xbase::Status s = File::Open(path, mode, &f);
    EXPECT_TRUE(s.ok()) << s.message();
    return f;
}

TEST(File, ReadPastEndIsAnErrorNamingTheFile) {
    TempDir dir;
    auto f = OpenOrDie(dir.file("A.DBF"), File::Mode::CreateNew);
    ASSERT_TRUE(f->Write(0, "abcdef").ok());
    char buf[8];
    ASSERT_TRUE(f->Read(2, buf, 4).ok());
    EXPECT_EQ(std::string(buf, 4), "cdef");
    // Only bytes 4 and 5 exist in the 6-byte file, so a 4-byte Read fails; ReadSome below reports
    // the 2 bytes it got.
    xbase::Status s = f->Read(4, buf, 4);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find("A.DBF"), std::string::npos) << s.message();
    size_t got = 0;
    ASSERT_TRUE(f->ReadSome(4, buf, 8, &got).ok());
    EXPECT_EQ(got, 2u);
}

TEST(File, SecondLockFailsInThisProcessAndInAChild) {
    TempDir dir;
    std::string path = dir.file("T.DBF");
    auto first = OpenOrDie(path, File::Mode::CreateNew);
    ASSERT_TRUE(first->LockExclusive().ok());

    auto second = OpenOrDie(path, File::Mode::ReadWrite);
    xbase::Status s = second->LockExclusive();
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.isInUse()) << s.message();
    EXPECT_NE(s.message().find("in use"), std::string::npos) << s.message();

    // The child opens its own handle and exits 1 only if it also got the lock; _exit skips the
    // forked copy's destructors and atexit handlers.
    pid_t child = ::fork();
    if (child == 0) {
        std::unique_ptr<File> f;
        bool locked = File::Open(path, File::Mode::ReadWrite, &f).ok() && f->LockExclusive().ok();
        ::_exit(locked ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child got the lock";

    first.reset();  // closing releases the lock
    EXPECT_TRUE(second->LockExclusive().ok());
}

TEST(File, LockFollowsTheFileAcrossARename) {
    TempDir dir;
    auto fresh = OpenOrDie(dir.file("T.NEW"), File::Mode::CreateNew);
    ASSERT_TRUE(fresh->LockExclusive().ok());
    // The lock taken under T.NEW must still block a handle opened under the new name.
    ASSERT_TRUE(File::Rename(dir.file("T.NEW"), dir.file("T.DBF")).ok());
    auto other = OpenOrDie(dir.file("T.DBF"), File::Mode::ReadWrite);
    EXPECT_FALSE(other->LockExclusive().ok());
}

TEST(File, MapSeesLaterWrites) {
    TempDir dir;
    auto f = OpenOrDie(dir.file("M"), File::Mode::CreateNew);
    ASSERT_TRUE(f->Write(0, std::string(100, 'a')).ok());
    ASSERT_TRUE(f->Map(100).ok());
    ASSERT_TRUE(f->Write(10, "XYZ").ok());
    // Bytes 9 to 13 are 'a', the three written letters at 10 to 12, then 'a'.
    EXPECT_EQ(std::string(f->mapData() + 9, 5), "aXYZa");
}

TEST(File, InjectedFailureStopsEveryWriteAfterTheNth) {
    TempDir dir;
    auto f = OpenOrDie(dir.file("F"), File::Mode::CreateNew);
    // The first two writes pass; after them Write, Truncate, Rename and a creating Open all fail.
    File::FailWritesAfter(2);
    EXPECT_TRUE(f->Write(0, "1").ok());
    EXPECT_TRUE(f->Write(1, "2").ok());
    EXPECT_FALSE(f->Write(2, "3").ok());
    EXPECT_FALSE(f->Truncate(0).ok());
    EXPECT_FALSE(File::Rename(dir.file("F"), dir.file("G")).ok());
    EXPECT_FALSE(File::Open(dir.file("H"), File::Mode::CreateNew, &f).ok());
    File::FailWritesAfter(-1);
    ASSERT_TRUE(File::Open(dir.file("F"), File::Mode::ReadOnly, &f).ok());
    uint64_t size = 0;
    ASSERT_TRUE(f->Size(&size).ok());
    // Size 2 shows the failed third write added nothing.
    EXPECT_EQ(size, 2u);
    EXPECT_FALSE(File::Exists(dir.file("H")));
}

}  // namespace
