// TarnwickUpgrade.exe: keeps the files of its own folder equal to what the upgrade server offers.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_text.h"
#include "platform/file_ops.h"
#include "platform/program_file.h"
#include "platform/win32/posted_ui_handoff.h"
#include "platform/win32/wide_text.h"
#include "upgrade_program/main_window.h"
#include "upgrade_program/upgrade_presenter.h"
#include "upgrade_program/upgrade_program_texts.h"
#include "upgrade_program/upgrade_settings.h"

namespace {

using platform::win32::Wide;
namespace texts = upgrade_program::texts;

int RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

void ShowStartError(const std::string& text) {
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(texts::kErrorCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

int Run(HINSTANCE instance, int show_command) {
  const std::string program = platform::ProgramFile();
  std::vector<std::string> arguments = platform::Utf8Arguments(0, nullptr);
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's own name
  const std::string settings_file = upgrade_program::SettingsFileOf(program);
  if (arguments.empty() && !platform::IsFile(settings_file)) {
    ShowStartError(upgrade_program::MissingSettingsText(settings_file));
    return 0;
  }

  // The hand-off outlives the window and the presenter: a run's last notification may come late.
  const auto ui = std::make_shared<platform::win32::PostedUiHandoff>();
  upgrade_program::MainWindow MainForm(instance);
  upgrade_program::UpgradePresenter presenter(MainForm, ui, {program, std::move(arguments)},
                                              upgrade_program::UserThousandsSeparator());
  MainForm.Attach(&presenter);
  // However Run ends, the window no longer calls a presenter that is going.
  const std::unique_ptr<upgrade_program::MainWindow, void (*)(upgrade_program::MainWindow*)> detach(
      &MainForm, [](upgrade_program::MainWindow* attached) { attached->Attach(nullptr); });
  MainForm.FormCreate();
  // The check runs before the window first appears; it may end the program at once.
  MainForm.FormShow();
  MainForm.Show(show_command);
  return RunMessageLoop();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  try {
    return Run(instance, show_command);
  } catch (const std::exception& e) {
    ShowStartError(e.what());
    return 1;
  }
}
