// Writing a file whole or not at all: every kind of target (new, replaced,
// through a link, a device, a FIFO, a long name), the folder left exactly as it
// was when the writer is killed half way, and a failed write that keeps the old
// file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "FiadTestFiles.h"
#include "core/AtomicFile.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const Bytes kNew = {'n', 'e', 'w'};

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

Outcome Write(const std::string& path, const Bytes& bytes) {
  return WriteFileAtomically(path, bytes);
}

TEST(AtomicFile, ReplacesOrCreatesTheFileAndLeavesNothingElse) {
  TempDir dir;
  struct Case {
    const char* m_what;
    std::string m_path;     // what is written
    std::string m_written;  // where the bytes must land
  };
  const std::string existing = dir.Write("existing", {'o', 'l', 'd'});
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  const std::string target = dir.Write("target", {'o', 'l', 'd'});
  fs::create_symlink("target", dir.File("link"));
  fs::create_symlink("created", dir.File("dangling"));
  const std::string longName(250, 'N');
  const Case cases[] = {
      {"a new file", dir.File("fresh"), dir.File("fresh")},
      {"an existing file", existing, existing},
      {"a link: its target is replaced", dir.File("link"), target},
      {"a dangling link: its target is created", dir.File("dangling"), dir.File("created")},
      {"a name of 250 characters", dir.File(longName), dir.File(longName)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    ASSERT_TRUE(Write(c.m_path, kNew).IsOk());
    EXPECT_EQ(ReadAll(c.m_written), kNew);
  }
  // The links are still links, a replaced file keeps its permissions, and no
  // temporary file is left.
  EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
  EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"existing", "target", "link", "dangling",
                                                        "fresh", "created", longName}));
}

// A device or a FIFO is written where it stands; it never becomes a file.
TEST(AtomicFile, DevicesAndFifosAreWrittenInPlace) {
  ASSERT_TRUE(Write("/dev/null", kNew).IsOk());
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadAll(fifo); });
  const Outcome written = Write(fifo, kNew);
  reader.join();
  EXPECT_TRUE(written.IsOk()) << written.Message();
  EXPECT_EQ(received, kNew);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"pipe"});
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.Write("keep", {'o', 'l', 'd'});
  {
    FileSizeLimit limit(2);  // the new bytes do not fit
    const Outcome written = Write(path, kNew);
    EXPECT_FALSE(written.IsOk());
    EXPECT_EQ(written.Message(), "Cannot write \"" + path + "\": File too large.");
  }
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keep"});
  const Outcome folder = Write(dir.File("none/x"), kNew);
  EXPECT_EQ(folder.Message(),
            "Cannot write \"" + dir.File("none/x") + "\": No such file or directory.");
  EXPECT_EQ(Write(dir.Path().string(), kNew).Message(),
            "Cannot write \"" + dir.Path().string() + "\": it is a folder.");
}

// SIGTERM while the temporary file exists: the writer dies and the folder
// holds exactly what it held before, whether the temporary file is nameless
// or (where the file system cannot do that) has a hidden name.
TEST(AtomicFile, ASignalHalfWayLeavesTheFolderAsItWas) {
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "hidden name");
    TempDir dir;
    const std::string path = dir.Write("old", {'o', 'l', 'd'});
    const std::set<std::string> before = Listing(dir.Path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AtomicFile file;
      file.SetTestSeams({[&] {
                           const char byte = 1;
                           if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
                           ::sleep(2);
                         },
                         nameless});
      if (file.Open(path)) {
        file.Write(kNew);
        (void)file.Commit();
      }
      ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the temporary file exists now
    if (!nameless) {
      EXPECT_EQ(Listing(dir.Path()).size(), before.size() + 1);  // the hidden name
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Listing(dir.Path()), before);
    EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

// Asked to keep an existing file, the writer puts its file in place only when
// the name is still free at the end: a file another writer put there
// meanwhile stays, and this write fails with EEXIST. Both ways of holding the
// temporary file; a free name is simply created.
TEST(AtomicFile, KeepingAFileLosesNoRace) {
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "hidden name");
    TempDir dir;
    const std::string path = dir.File("TAPE1.FIAD");
    AtomicFile file;
    file.SetTestSeams({[&] { WriteAll(path, {'f', 'i', 'r', 's', 't'}); }, nameless});
    ASSERT_TRUE(file.Open(path, AtomicFile::Existing::Keep).IsOk());
    file.Write(kNew);
    const Outcome committed = file.Commit();
    EXPECT_FALSE(committed.IsOk());
    EXPECT_EQ(file.Error(), EEXIST);
    EXPECT_EQ(committed.Message(), "Cannot write \"" + path + "\": File exists.");
    EXPECT_EQ(ReadAll(path), (Bytes{'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"TAPE1.FIAD"});

    AtomicFile fresh;
    fresh.SetTestSeams({{}, nameless});
    const std::string other = dir.File("TAPE2.FIAD");
    ASSERT_TRUE(fresh.Open(other, AtomicFile::Existing::Keep).IsOk());
    fresh.Write(kNew);
    EXPECT_TRUE(fresh.Commit().IsOk());
    EXPECT_EQ(ReadAll(other), kNew);
    // Already there when the write starts: refused at once.
    EXPECT_EQ(WriteFileAtomically(other, kNew, AtomicFile::Existing::Keep).Message(),
              "Cannot write \"" + other + "\": File exists.");
  }
}

// A replaced file keeps its owner, its group and its permissions (a change of
// owner would clear a set-group bit, so the mode is set after it).
TEST(AtomicFile, AReplacedFileKeepsItsOwnerAndPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  for (bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "hidden name");
    TempDir dir;
    const std::string path = dir.Write("owned", {'o', 'l', 'd'});
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    AtomicFile file;
    file.SetTestSeams({{}, nameless});
    ASSERT_TRUE(file.Open(path).IsOk());
    file.Write(kNew);
    ASSERT_TRUE(file.Commit().IsOk());
    struct stat replaced {};
    ASSERT_EQ(::stat(path.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_uid, 65534u);
    EXPECT_EQ(replaced.st_gid, 65534u);
    EXPECT_EQ(replaced.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadAll(path), kNew);
  }
}

// The process's own streams are written through their descriptors: a pipe,
// and a file opened for appending, which keeps its inode and its old bytes.
TEST(AtomicFile, OwnStreamsAreWrittenThroughTheirDescriptors) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const Outcome piped = Write("/dev/fd/" + std::to_string(pipe[1]), kNew);
  ::close(pipe[1]);
  EXPECT_TRUE(piped.IsOk()) << piped.Message();
  char got[8] = {};
  EXPECT_EQ(::read(pipe[0], got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "new");
  ::close(pipe[0]);

  TempDir dir;
  const std::string path = dir.Write("log", {'o', 'l', 'd'});
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Write("/proc/self/fd/" + std::to_string(fd), kNew).IsOk());
  ::close(fd);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd', 'n', 'e', 'w'}));
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"log"});
}

// A loop of links is no file to replace: refused, and the links stay.
TEST(AtomicFile, ALoopOfLinksIsRefused) {
  TempDir dir;
  fs::create_symlink("b", dir.File("a"));
  fs::create_symlink("a", dir.File("b"));
  EXPECT_EQ(Write(dir.File("a"), kNew).Message(),
            "Cannot write \"" + dir.File("a") + "\": Too many levels of symbolic links.");
  EXPECT_TRUE(fs::is_symlink(dir.File("a")));
  EXPECT_TRUE(fs::is_symlink(dir.File("b")));
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavlin::test
