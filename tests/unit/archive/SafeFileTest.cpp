// The one writer of a user's file, for every kind of name it may be given: what ends up
// where, what the name leads to afterwards, and the errno of a failure. The editor and the
// tool word that errno each in their own way; which target gets what is decided here.
#include "SafeFile.h"
#include "FileException.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

using Bytes = std::string;

class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        m_path = fs::temp_directory_path() / ("dravek-safefile-test-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(++counter));
        fs::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const char* name) const { return (m_path / name).string(); }
    std::string Path() const { return m_path.string(); }

private:
    fs::path m_path;
};

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything a descriptor gives until its writer has gone; the writer has ended already,
// so nothing here waits.
Bytes Drain(int fd)
{
    Bytes bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, size_t(n));
    }
}

// The names in the folder and in its subfolder "sub", links not followed.
std::set<std::string> Names(const TempDir& dir)
{
    std::set<std::string> names;
    for (const std::string prefix : {"", "sub/"}) {
        DIR* d = ::opendir(dir.File(prefix.c_str()).c_str());
        for (dirent* e = d != nullptr ? ::readdir(d) : nullptr; e != nullptr; e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.insert(prefix + name);
            }
        }
        if (d != nullptr) {
            ::closedir(d);
        }
    }
    return names;
}

// The type of what path leads to, links followed: S_IFREG, S_IFIFO...; 0 when nothing.
mode_t TypeOf(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A Unix socket bound at path; listening or not. Connections wait in its queue, so a
// writer can connect, write and close before the test accepts.
class CSocketNode
{
public:
    CSocketNode(const std::string& path, bool bListen)
    {
        // Not blocking: a writer that never connected leaves accept with nothing at once.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (bListen) {
            EXPECT_EQ(::listen(m_fd, 4), 0);
        }
    }
    ~CSocketNode() { ::close(m_fd); }
    CSocketNode(const CSocketNode&) = delete;
    CSocketNode& operator=(const CSocketNode&) = delete;

    // What the one connection made brought, or nothing when none was made.
    Bytes Received() const
    {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        Bytes bytes = Drain(fd);
        ::close(fd);
        return bytes;
    }

private:
    int m_fd = -1;
};

// A case's folder with whatever it set up, and where the bytes written can be read back.
struct Target
{
    TempDir dir;
    // What a stream received; empty for a file replaced.
    std::function<Bytes()> received;
    std::vector<std::function<void()>> cleanups;
    ~Target()
    {
        for (auto& cleanup : cleanups) {
            cleanup();
        }
    }
};

void OldFile(const TempDir& d, const char* name, fs::perms perms)
{
    std::ofstream(d.File(name)) << "old";
    fs::permissions(d.File(name), perms);
}

// A FIFO whose read end is open, so a writer's open finds a reader at once.
void FifoWithReader(Target& t, const char* name)
{
    ASSERT_EQ(::mkfifo(t.dir.File(name).c_str(), 0600), 0);
    const int fd = ::open(t.dir.File(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    t.received = [fd] { return Drain(fd); };
    t.cleanups.push_back([fd] { ::close(fd); });
}

void Socket(Target& t, const char* name, bool bListen)
{
    auto node = std::make_shared<CSocketNode>(t.dir.File(name), bListen);
    t.received = [node] { return node->Received(); };
}

enum Modes
{
    bothModes,  // the same with either way of opening a stream
    noWaitOnly, // the waiting open would wait for ever
    noRootToo,  // as bothModes, but root may write anything: skipped as root
};

// Writing data to a name of each kind, in each way the writer may be asked to open a stream:
// a file (new, or found through symbolic links, also one that leads to nothing yet) is
// replaced by a complete new one with the old one's permissions and nothing left beside it;
// a device, FIFO or listening socket gets the bytes in place and stays what it was; anything
// else fails with the system's errno and leaves the folder as it was.
TEST(SafeFileTest, EveryKindOfTargetGetsTheBytesOrTheSystemsReason)
{
    struct Case
    {
        const char* name;
        std::function<void(Target&)> prepare;
        std::string path;    // what is opened: in the folder, or absolute
        const char* written; // the regular file the bytes end up in, in the folder; or none
        int error;           // the errno it fails with, 0 for none
        unsigned mode;       // the written file's permissions, 0 to leave unchecked
        mode_t type;         // what path leads to afterwards, 0 to leave unchecked
        Modes modes = bothModes;
    };
    const Case cases[] = {
        {"new file", [](Target&) {}, "new.out", "new.out", 0, 0, S_IFREG},
        {"old file keeps its permissions",
         [](Target& t) { OldFile(t.dir, "old.out", fs::perms(0640)); }, "old.out", "old.out", 0,
         0640, S_IFREG},
        {"link to a file in a subfolder",
         [](Target& t) {
             fs::create_directory(t.dir.File("sub"));
             OldFile(t.dir, "sub/target.out", fs::perms(0604));
             fs::create_symlink("sub/target.out", t.dir.File("link.out"));
         },
         "link.out", "sub/target.out", 0, 0604, S_IFREG},
        {"relative link inside the subfolder, through a link",
         [](Target& t) {
             fs::create_directory(t.dir.File("sub"));
             OldFile(t.dir, "sub/target.out", fs::perms(0644));
             fs::create_symlink("target.out", t.dir.File("sub/inner.out"));
             fs::create_symlink("sub/inner.out", t.dir.File("outer.out"));
         },
         "outer.out", "sub/target.out", 0, 0644, S_IFREG},
        {"link to nothing yet",
         [](Target& t) { fs::create_symlink("later.out", t.dir.File("dangling.out")); },
         "dangling.out", "later.out", 0, 0, S_IFREG},
        {"link loop",
         [](Target& t) {
             fs::create_symlink("b.out", t.dir.File("a.out"));
             fs::create_symlink("a.out", t.dir.File("b.out"));
         },
         "a.out", nullptr, ELOOP, 0, 0},
        {"directory", [](Target& t) { fs::create_directory(t.dir.File("dir")); }, "dir", nullptr,
         EISDIR, 0, S_IFDIR},
        {"link to a directory",
         [](Target& t) {
             fs::create_directory(t.dir.File("dir"));
             fs::create_symlink("dir", t.dir.File("dir.out"));
         },
         "dir.out", nullptr, EISDIR, 0, S_IFDIR},
        {"missing folder", [](Target&) {}, "no/such.out", nullptr, ENOENT, 0, 0},
        {"folder that is a file", [](Target& t) { OldFile(t.dir, "plain", fs::perms(0644)); },
         "plain/x.out", nullptr, ENOTDIR, 0, 0},
        {"null device", [](Target&) {}, "/dev/null", nullptr, 0, 0, S_IFCHR},
        {"link to the null device",
         [](Target& t) { fs::create_symlink("/dev/null", t.dir.File("null.out")); }, "null.out",
         nullptr, 0, 0, S_IFCHR},
        {"full device", [](Target&) {}, "/dev/full", nullptr, ENOSPC, 0, S_IFCHR},
        {"FIFO with a reader", [](Target& t) { FifoWithReader(t, "fifo"); }, "fifo", nullptr, 0, 0,
         S_IFIFO},
        {"link to a FIFO with a reader",
         [](Target& t) {
             FifoWithReader(t, "fifo");
             fs::create_symlink("fifo", t.dir.File("fifo.out"));
         },
         "fifo.out", nullptr, 0, 0, S_IFIFO},
        {"FIFO nobody reads",
         [](Target& t) { ASSERT_EQ(::mkfifo(t.dir.File("fifo").c_str(), 0600), 0); }, "fifo",
         nullptr, ENXIO, 0, S_IFIFO, noWaitOnly},
        {"listening socket", [](Target& t) { Socket(t, "sock", true); }, "sock", nullptr, 0, 0,
         S_IFSOCK},
        {"socket nobody listens on", [](Target& t) { Socket(t, "sock", false); }, "sock", nullptr,
         ECONNREFUSED, 0, S_IFSOCK},
        {"read-only file", [](Target& t) { OldFile(t.dir, "ro.out", fs::perms(0444)); }, "ro.out",
         nullptr, EACCES, 0, S_IFREG, noRootToo},
        {"new file in a read-only folder",
         [](Target& t) {
             fs::create_directory(t.dir.File("sub"));
             fs::permissions(t.dir.File("sub"), fs::perms(0555));
             t.cleanups.push_back([&t] { fs::permissions(t.dir.File("sub"), fs::perms(0755)); });
         },
         "sub/new.out", nullptr, EACCES, 0, 0, noRootToo},
        {"old file in a read-only folder",
         [](Target& t) {
             fs::create_directory(t.dir.File("sub"));
             OldFile(t.dir, "sub/old.out", fs::perms(0644));
             fs::permissions(t.dir.File("sub"), fs::perms(0555));
             t.cleanups.push_back([&t] { fs::permissions(t.dir.File("sub"), fs::perms(0755)); });
         },
         "sub/old.out", nullptr, EACCES, 0, S_IFREG, noRootToo},
    };
    const bool bRoot = ::geteuid() == 0;
    const Bytes data = "new bytes";
    for (const Case& c : cases) {
        for (const CSafeFile::StreamOpen open :
             {CSafeFile::waitForReader, CSafeFile::failWithoutReader}) {
            if ((c.modes == noWaitOnly && open == CSafeFile::waitForReader) ||
                (c.modes == noRootToo && bRoot)) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) +
                         (open == CSafeFile::waitForReader ? ", waiting" : ", not waiting"));
            Target t;
            c.prepare(t);
            const std::string path = c.path[0] == '/' ? c.path : t.dir.File(c.path.c_str());
            std::set<std::string> before = Names(t.dir);
            const Bytes old = c.error != 0 && TypeOf(path) == S_IFREG ? ReadWholeFile(path) : "";
            int error = 0;
            try {
                CSafeFile out;
                out.Create(path, open);
                out.Write(data.data(), UINT(data.size()));
                out.Commit();
            } catch (const CFileException& e) {
                error = e.m_lOsError;
                EXPECT_EQ(e.m_strFileName, path);
            }
            EXPECT_EQ(error, c.error) << std::strerror(error);
            if (c.written != nullptr) {
                before.insert(c.written);
                EXPECT_EQ(ReadWholeFile(t.dir.File(c.written)), data);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.dir.File(c.written))));
                if (c.mode != 0) {
                    EXPECT_EQ(unsigned(fs::status(t.dir.File(c.written)).permissions()), c.mode);
                }
            } else if (t.received) {
                EXPECT_EQ(t.received(), c.error == 0 ? data : Bytes());
            }
            if (!old.empty()) {
                EXPECT_EQ(ReadWholeFile(path), old) << "a failure leaves the old file";
            }
            if (c.type != 0) {
                EXPECT_EQ(TypeOf(path), c.type);
            }
            EXPECT_EQ(Names(t.dir), before) << "links stay links, no temporary file is left";
        }
    }
}

// Bytes written and then dropped, or a file never committed, leave the old file as it was
// and nothing beside it.
TEST(SafeFileTest, NotCommittedLeavesTheOldFile)
{
    TempDir dir;
    std::ofstream(dir.File("keep.out")) << "old";
    {
        CSafeFile out;
        out.Create(dir.File("keep.out"));
        out.Write("new", 3);
        EXPECT_TRUE(out.IsReplacing());
        out.Abort();
        out.Commit(); // nothing left to commit
    }
    {
        CSafeFile out;
        out.Create(dir.File("keep.out"));
        out.Write("newer", 5);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("keep.out")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

} // namespace
