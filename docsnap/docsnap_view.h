// What the DocSnap presenter needs from its window and from the settings file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docsnap {

enum class MessageButtons { Ok = 0, OkCancel = 1 };
// Information; Question (second button the default); Warning; Error.
enum class MessageKind { Information = 0, Question = 1, Warning = 2, Error = 3 };
// The standard identifiers of the pressed button.
inline constexpr int kPressedOk = 1;
inline constexpr int kPressedCancel = 2;

// The window's side. Texts and paths are UTF-8; an index of -1 selects nothing.
class DocSnapView {
 public:
  virtual ~DocSnapView() = default;

  // The device and resolution lists: the entries and the selected one.
  virtual void ShowDevices(const std::vector<std::string>& items, int selected) = 0;
  virtual void ShowResolutions(const std::vector<std::string>& items, int selected) = 0;
  // The crop mode list's item index.
  virtual void ShowCropMode(int index) = 0;
  // The join is "垂直合并" (vertical) rather than horizontal.
  virtual bool VerticalJoinChosen() const = 0;
  // The status bar's first panel.
  virtual void SetStatus(const std::string& text) = 0;
  // The status bar's second panel: what went wrong with the picture folder.
  virtual void ShowFolderFailure(const std::string& text) = 0;
  // The picture strip: one column per name, each a file of `folder` (which ends in a separator),
  // and one empty column after them.
  virtual void ShowStrip(const std::string& folder, const std::vector<std::string>& names) = 0;
  // Modal, caption "系统提示"; the identifier of the pressed button.
  virtual int ShowMessageBox(std::string_view text, MessageButtons buttons, MessageKind kind) = 0;
  // The shell's "open" action on a file, "explore" on a folder.
  virtual void OpenPicture(const std::string& path) = 0;
  virtual void ExploreFolder(const std::string& folder) = 0;
};

// Section "DocSnap" of SysPar.ini.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // Empty when the file or the key is missing.
  virtual std::string Read(std::string_view key) = 0;
  virtual void Write(std::string_view key, const std::string& value) = 0;
};

}  // namespace docsnap
