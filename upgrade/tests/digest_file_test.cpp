// DigestFileHex: digests of whole files read in blocks, and the empty text for every failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console_text.h"
#include "tests/support/scratch_folder.h"
#include "upgrade/md5.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace upgrade {
namespace {

namespace fs = std::filesystem;

// Checks DigestFileHex by writing files into a scratch folder, passing their paths as UTF-8 and
// comparing the result with known MD5 digests or with a digest taken in memory. A failure must
// give the empty text, which differs from kEmptyDigest, the digest of a file without bytes. Writer
// plays a second user of the file, so that a test can show the failure while the file is held and
// the success afterwards.
constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

// Another party that has the file open for writing: a handle without read sharing on Windows, an
// open-file-description write lock on POSIX, which is what the reader's lock tests for.
class Writer {
 public:
  explicit Writer(const fs::path& path) {
#ifdef _WIN32
    // The handle itself shares reading and writing; what shuts others out is its write access,
    // which makes an open that does not share writing fail.
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // Zeroed start and length mean the whole file up to its end, and l_pid must be 0 for this kind
    // of lock.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file description, not to the process, so it also conflicts
    // with a reader's lock in this same process.
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
#endif
  }
  ~Writer() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  bool held() const {
    return held_;
  }

 private:
#ifdef _WIN32
  HANDLE handle_;
#else
  int fd_;
#endif
  bool held_;
};

class DigestFileHexTest : public ::testing::Test {
 protected:
  fs::path Write(const fs::path& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so no writer is
    // left when the digest is taken.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  test_support::ScratchFolder scratch_{"md5"};
  const fs::path& dir_ = scratch_.root();
};

TEST_F(DigestFileHexTest, SmallFilesGiveRfcValues) {
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(Write("abc.txt", "abc"))), kAbcDigest);
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(Write("empty.bin", ""))), kEmptyDigest);
}

// Sizes at and past the read block: every block and the short last one are fed in order.
TEST_F(DigestFileHexTest, FilesReadInBlocksMatchWholeDigest) {
  const std::pair<size_t, std::string> cases[] = {
      {8192, "5756928d3feb9c830c61f92b56416d95"},
      {8193, "d70940b0f2d0a8ac92655d222ce0ecd5"},
      {20000, "c968d3e881d1ec95343a421fe3e79a1a"},
  };
  for (const auto& [size, digest] : cases) {
    std::string bytes(size, '\0');
    // 251 does not divide 8192: byte 8192 is 160, not 0, so a block skipped, repeated or fed out
    // of order changes the digest.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    const std::string at_once = ToHex(md5.Final());
    // Checking the in-memory digest first tells an error in Md5 from one in the file reading.
    EXPECT_EQ(at_once, digest);
    EXPECT_EQ(DigestFileHex(platform::PathUtf8(Write(std::to_string(size) + ".bin", bytes))),
              at_once)
        << size;
  }
}

TEST_F(DigestFileHexTest, Utf8PathIsHonoured) {
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(Write(u8"升级文件.txt", "abc"))), kAbcDigest);
}

TEST_F(DigestFileHexTest, ResultIsLowercaseHex) {
  const std::string digest =
      DigestFileHex(platform::PathUtf8(Write("data.bin", std::string(300, '\xA5'))));
  ASSERT_EQ(digest.size(), 32u);
  for (const char ch : digest) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
}

TEST_F(DigestFileHexTest, MissingFileOrFolderGivesEmptyText) {
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(dir_ / "absent.bin")), "");
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(dir_)), "");
}

TEST_F(DigestFileHexTest, FileHeldOpenForWritingGivesEmptyText) {
  const fs::path path = Write("busy.dll", "abc");
  {
    Writer writer(path);
    ASSERT_TRUE(writer.held());
    EXPECT_EQ(DigestFileHex(platform::PathUtf8(path)), "");
  }
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(path)), kAbcDigest);
}

TEST_F(DigestFileHexTest, OtherReadersMayShareTheFile) {
  const fs::path path = Write("shared.dll", "abc");
  std::ifstream reader(path, std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(DigestFileHex(platform::PathUtf8(path)), kAbcDigest);
}

}  // namespace
}  // namespace upgrade
