// The folder "DocSnap\" of captured and joined pictures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docsnap {

class PictureFolder {
 public:
  // `path` (UTF-8) ends in the platform's separator.
  explicit PictureFolder(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

  // Deletes every file in the folder (what cannot be deleted stays), or creates it with its
  // missing parents. False when a file stayed or the folder could not be made; `failure` then
  // says which path and why.
  bool EmptyOrCreate(std::string& failure) const;
  // Creates it with its missing parents when it is missing; false, with `failure`, when it
  // cannot be made.
  bool Create(std::string& failure) const;
  // The names of 6 characters or more in the order an NTFS folder listing returns them, as the
  // strip lists them; empty when the folder cannot be read.
  std::vector<std::string> ListNames() const;

 private:
  std::string path_;
};

// Equal without regard to the case of ASCII letters.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace docsnap
