// A fresh folder per test, removed with everything in it at the end, and small file helpers;
// paths in and out are UTF-8, as the code under test takes them.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class ScratchFolder {
 public:
  // A new empty folder below the system's temporary folder, named after `tag` and the test.
  explicit ScratchFolder(const std::string& tag = "test");
  // Removes it, after giving back what a test made read-only or unreadable.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder with a trailing separator, as a program folder is held.
  std::string Path() const;
  // The local path of a relative name given with the platform's separators or '/'.
  std::string Path(const std::string& name) const;

  // Writes `bytes` to the relative name, creating its folders; its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The bytes of a file (empty when it cannot be read).
  static std::string Read(const std::string& path);

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace test_support
