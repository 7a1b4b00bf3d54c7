// The live text copy of one terminal under Rec: a line for every punch taken live since the
// terminal was last cleared, in the download copy's format, those the database did not take
// marked so; what the scheduled download finds again after a restart.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace attendance {

// The file's name below the Rec folder: the device number text, then this.
inline constexpr std::string_view kLiveCopySuffix = "-live.dat";
// The field after a line that was not stored: the scheduled download stores that punch.
inline constexpr std::string_view kLiveCopyNotStored = "not stored";

// One terminal's copy; used from the terminal's live session only.
class LiveCopy {
 public:
  // `folder` is the Rec folder with its separator. Reads what the file holds already; a missing
  // file holds nothing. Throws TextCopyError for a file that exists but cannot be read.
  LiveCopy(std::string folder, const std::string& device_number);

  const std::string& Path() const { return path_; }
  // Whether the punch of this download copy line was stored live.
  bool Holds(const std::string& line) const { return stored_.contains(line); }
  // Adds the line, durably, before returning; throws TextCopyError.
  void Add(const std::string& line, bool stored);
  // The terminal was cleared: its punches are the database's alone now.
  void Clear();

 private:
  void Write();

  std::string folder_;
  std::string path_;
  std::vector<std::string> lines_;
  std::set<std::string> stored_;
};

}  // namespace attendance
