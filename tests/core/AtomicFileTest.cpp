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
  EXPECT_EQ(folder.Message(), "Cannot write \"" + dir.File("none/x") + "\": No such file or directory.");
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
                           (void)::write(ready[1], &byte, 1);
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

}  // namespace
}  // namespace tavlin::test
