// Removing files whose blocks are freed on a background thread.
#include "base/background_removal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pxh::test {
namespace {

// lstat does not follow links, so a symlink counts as present by its own name, even after its
// target is gone.
bool NameExists(const QString& APath) {
    struct stat status {};
    return ::lstat(QFile::encodeName(APath).constData(), &status) == 0;
}

// A sparse file: its size decides the route, its blocks do not matter.
void MakeFile(const QString& APath, qint64 ASize) {
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte is written and the file is then resized, so the rest of the 64 MiB or 16 MiB is a
    // hole rather than written data.
    file.write("x");
    ASSERT_TRUE(file.resize(ASize));
}

// Handles this process still holds on files removed from ADir.
int HandlesInto(const QString& ADir) {
    int count = 0;
    // Each entry in /proc/self/fd is a link to an open file, and a removed file's link still
    // starts with its old path. The System filter is needed to list these entries.
    for (const QFileInfo& link : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        count += link.symLinkTarget().startsWith(ADir) ? 1 : 0;
    return count;
}

TEST(BackgroundRemoval, EachKindOfPath) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // qint64(64) << 20 is 64 MiB.
    MakeFile(root + "/large.bin", qint64(64) << 20);
    MakeFile(root + "/small.bin", 100);
    MakeFile(root + "/target.bin", qint64(64) << 20);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/target.bin").constData(),
                        QFile::encodeName(root + "/link").constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
    ASSERT_TRUE(QDir(root).mkdir("folder"));

    struct TCase {
        const char* Name;
        bool Removed;
        int Error;
    };
    for (const TCase& c :
         {TCase{"large.bin", true, 0}, TCase{"small.bin", true, 0}, TCase{"link", true, 0},
          TCase{"fifo", true, 0}, TCase{"missing", false, ENOENT}, TCase{"folder", false, EISDIR}}) {
        const QString path = root + '/' + c.Name;
        // errno is cleared first, so a value left over from an earlier case cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(RemoveFileInBackground(path), c.Removed) << c.Name;
        if (!c.Removed) {
            EXPECT_EQ(errno, c.Error) << c.Name;
        }
        // The name goes before the call returns, whatever happens to the blocks.
        EXPECT_EQ(NameExists(path), !c.Removed && c.Error != ENOENT) << c.Name;
    }
    EXPECT_TRUE(NameExists(root + "/target.bin")) << "a link's target must stay";
    // The background thread may still hold the removed files' handles, so the handles are counted
    // only after the wait.
    WaitForBackgroundRemovals();
    EXPECT_EQ(HandlesInto(root), 0);
}

TEST(BackgroundRemoval, EveryHandleIsClosed) {
    QTemporaryDir dir;
    // Forty files of 16 MiB each are queued before a single wait.
    for (int i = 0; i < 40; ++i) {
        const QString path = dir.path() + QStringLiteral("/%1.bin").arg(i);
        MakeFile(path, qint64(16) << 20);
        ASSERT_TRUE(RemoveFileInBackground(path));
    }
    WaitForBackgroundRemovals();
    EXPECT_EQ(HandlesInto(dir.path()), 0);
    // The names were all gone before the wait, so the directory should be empty.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
} // namespace pxh::test
