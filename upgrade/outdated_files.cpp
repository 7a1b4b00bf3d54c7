// OutdatedFiles: the lines are read in order on the caller's thread; the local copies, whose
// digests are the work, are judged by the caller and one helper thread taking turns at the queue.
#include "upgrade/outdated_files.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_set>

#include "platform/codepage.h"
#include "platform/name_case.h"
#include "upgrade/list_name.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"

namespace upgrade {
namespace {

struct Candidate {
  std::string path;
  TTWFileObject entry;
  bool current = false;
  std::exception_ptr error;  // raised while the local copy was judged
};

void JudgeAll(std::vector<Candidate>& candidates) {
  std::atomic<size_t> next = 0;
  const auto judge = [&] {
    for (size_t i = next++; i < candidates.size(); i = next++) {
      Candidate& candidate = candidates[i];
      try {
        candidate.current = candidate.entry.IsCurrent(candidate.path);
      } catch (...) {
        candidate.error = std::current_exception();
      }
    }
  };
  std::thread helper(judge);
  judge();
  helper.join();
}

// Both separators name one folder on Windows, and letter case does not tell names apart.
std::u16string NameKey(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return platform::UpperCaseName(name);
}

}  // namespace

FileList OutdatedFiles(const std::vector<std::string>& lines, const std::string& app_path) {
  std::vector<Candidate> candidates;
  std::exception_ptr bad_line;  // ends the list; raised once the copies before it are judged
  LinkCheck links(app_path);
  std::unordered_set<std::u16string> names;  // as Windows compares them
  for (size_t i = 1; i < lines.size(); ++i) {
    try {
      TTWFileObject entry;
      entry.LoadFromLine(platform::AnsiToUtf8(lines[i]));
      entry.list_name = lines[i].substr(0, lines[i].find('|'));
      if (links.Leaves(entry.FileName)) throw UpgradeError(texts::kRefusedName + entry.FileName);
      if (!names.insert(NameKey(entry.FileName)).second) {
        throw UpgradeError(texts::kBadList + std::string(texts::kDuplicateName) + entry.FileName);
      }
      std::string path = LocalPath(app_path, entry.FileName);
      candidates.push_back({std::move(path), std::move(entry), false, nullptr});
    } catch (const UpgradeError&) {
      bad_line = std::current_exception();
      break;
    }
  }
  if (!candidates.empty()) JudgeAll(candidates);

  FileList found;
  for (Candidate& candidate : candidates) {
    if (candidate.error) std::rethrow_exception(candidate.error);
    if (!candidate.current)
      found.emplace_back(std::move(candidate.path), std::move(candidate.entry));
  }
  if (bad_line) std::rethrow_exception(bad_line);
  return found;
}

}  // namespace upgrade
