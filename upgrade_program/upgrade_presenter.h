// The upgrade window's logic: settings, the check before the window appears, the list, the run
// started off the UI thread, the run's notifications, and what closing the window does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui_handoff.h"
#include "upgrade/polling_timer.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade_program/upgrade_view.h"

namespace upgrade_program {

// Where the program runs: its executable and its command line after the program name (UTF-8).
struct ProgramPlace {
  std::string program_file;
  std::vector<std::string> arguments;
};

// Lives on the UI thread, which `ui` hands the run's notifications to. The engine works on the
// program's folder.
class UpgradePresenter final : public upgrade::UpgradeNotifications {
 public:
  UpgradePresenter(UpgradeView& view, std::shared_ptr<platform::UiHandoff> ui, ProgramPlace place,
                   std::string thousands_separator);
  ~UpgradePresenter() override;
  UpgradePresenter(const UpgradePresenter&) = delete;
  UpgradePresenter& operator=(const UpgradePresenter&) = delete;

  // Settings, the leftover backup, the title, the engine and the run timer.
  void Prepare();
  // The check; runs before the window first appears.
  void Check();
  // Closes the window when the button says 关闭; otherwise starts the run.
  void UpgradeOrClose();
  // The run timer goes; after a successful run the AutoRunApps start; the engine goes, waiting for
  // a run in progress while its notifications keep running.
  void Finish();

  void ShowFileStarted(const upgrade::TTarnwickUpgrade& engine) override;
  void ShowFileProgress(const upgrade::TTarnwickUpgrade& engine) override;
  void ShowFileDone(const upgrade::TTarnwickUpgrade& engine) override;

  bool AutoExit() const { return auto_exit_; }
  bool AutoUpgrade() const { return auto_upgrade_; }
  const std::vector<std::string>& AutoRunList() const { return auto_run_list_; }
  const std::string& ServerHost() const { return server_host_; }
  int32_t ServerPort() const { return server_port_; }
  bool RunSucceeded() const { return run_succeeded_; }

 private:
  // RunTimer's callback, on the timer's thread; `ui` is held by the callback, so it outlives the
  // window's end, which may abandon the callback.
  void StartRun(upgrade::TThreadTimer::Sender& sender, platform::UiHandoff& ui);
  // The end of a run, on the UI thread; `failure` is the error that kept it from starting.
  void RunEnded(bool succeeded, const std::string& failure);
  void FillFileList();
  void SetButton(const char* caption, bool enabled);

  UpgradeView& view_;
  const std::shared_ptr<platform::UiHandoff> ui_;
  const ProgramPlace place_;
  const std::string thousands_separator_;

  std::vector<std::string> auto_run_list_;
  bool auto_exit_ = false;
  bool auto_upgrade_ = false;
  std::unique_ptr<upgrade::TThreadTimer> run_timer_;
  bool run_succeeded_ = false;

  std::string server_host_;
  int32_t server_port_ = 0;
  // Shared with a run's start on the timer's thread, so a window closed in that very moment
  // cannot free the engine under it; engine_mutex_ orders the two.
  std::shared_ptr<upgrade::TTarnwickUpgrade> engine_;
  std::mutex engine_mutex_;
  std::string key_failure_;     // why the PublicKey setting gave no key; the check then stops
  bool button_closes_ = false;  // the button's caption is 关闭
  bool closed_ = false;         // Finish ran: nothing more may touch the window
};

}  // namespace upgrade_program
