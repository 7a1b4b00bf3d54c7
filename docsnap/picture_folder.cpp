// Listing, emptying and creating the picture folder.
#include "docsnap/picture_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "docsnap/name_order.h"
#include "platform/console_text.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"

namespace docsnap {
namespace {

namespace fs = std::filesystem;

// "1.jpg" with 5 is left out of the list, "10.jpg" with 6 is kept.
constexpr std::size_t kShortestListedName = 6;

// Bytes of non-ASCII UTF-8 characters fall outside A to Z and pass unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names of the entries, without "." and "..".
std::vector<std::string> EntryNames(const std::string& folder) {
  // The error_code overloads keep the iterator from throwing: an unreadable folder gives no names,
  // and an error on the way ends the list with those found so far. Names of sub-folders are
  // included.
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(platform::Utf8Path(folder), error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(platform::PathUtf8(it->path().filename()));
  }
  return names;
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // The form with both ends also compares lengths, so a mere prefix is not equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

bool PictureFolder::EmptyOrCreate(std::string& failure) const {
  if (!platform::IsDirectory(path_)) return Create(failure);
  bool emptied = true;
  for (const std::string& name : EntryNames(path_)) {
    const std::string path = PathOf(name);
    std::error_code reason;
    // Sub-folders are passed over. `emptied` is tested last so that removal is still tried for the
    // files after a failure, while `failure` keeps the first one's path and reason.
    if (platform::IsFile(path) && !platform::RemoveFile(path, &reason) && emptied) {
      emptied = false;
      failure = path + ": " + platform::ErrorText(reason);
    }
  }
  return emptied;
}

bool PictureFolder::Create(std::string& failure) const {
  std::error_code reason;
  // An existing folder counts as success, and `failure` is then left untouched.
  if (platform::IsDirectory(path_) || platform::CreateDirectories(path_, &reason)) return true;
  failure = path_ + ": " + platform::ErrorText(reason);
  return false;
}

std::vector<std::string> PictureFolder::ListNames() const {
  std::vector<std::string> names = EntryNames(path_);
  std::erase_if(names, [](const std::string& name) { return name.size() < kShortestListedName; });
  // The directory iterator promises no order, so the listing order is made here.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return ListsBefore(a, b); });
  return names;
}

}  // namespace docsnap
