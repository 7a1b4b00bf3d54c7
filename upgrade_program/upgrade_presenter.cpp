// UpgradePresenter: the UI thread checks and lists; a run goes from the timer's thread to the
// engine's worker, whose notifications come back to the UI thread one at a time.
#include "upgrade_program/upgrade_presenter.h"

#include <array>
#include <cstdio>
#include <exception>

#include "platform/com_apartment.h"
#include "platform/file_ops.h"
#include "upgrade/signature.h"
#include "upgrade/upgrade_error.h"
#include "upgrade_program/size_text.h"
#include "upgrade_program/upgrade_program_texts.h"
#include "upgrade_program/upgrade_settings.h"

namespace upgrade_program {
namespace {

constexpr int32_t kRunTimerInterval = 10;

std::string FoundText(int32_t count) {
  std::array<char, 64> text;
  std::snprintf(text.data(), text.size(), texts::kFound, static_cast<int>(count));
  return text.data();
}

}  // namespace

UpgradePresenter::UpgradePresenter(UpgradeView& view, std::shared_ptr<platform::UiHandoff> ui,
                                   ProgramPlace place, std::string thousands_separator)
    : view_(view),
      ui_(std::move(ui)),
      place_(std::move(place)),
      thousands_separator_(std::move(thousands_separator)) {}

UpgradePresenter::~UpgradePresenter() {
  if (!closed_) Finish();
}

void UpgradePresenter::Prepare() {
  run_succeeded_ = false;
  const UpgradeSettings settings = place_.arguments.empty()
                                       ? SettingsFromFile(SettingsFileOf(place_.program_file))
                                       : SettingsFromCommandLine(place_.arguments);
  const std::string backup = place_.program_file + ".bak";
  if (platform::IsFile(backup)) platform::RemoveFile(backup);
  view_.SetCurrentFile("");
  view_.SetProgress(0);
  view_.SetTitle(settings.AppName);
  auto_exit_ = IsTrue(settings.AutoExit);
  auto_upgrade_ = IsTrue(settings.AutoUpgrade);
  auto_run_list_ = SplitAutoRunApps(settings.AutoRunApps);
  server_host_ = settings.ServerHost;
  server_port_ = PortSetting(settings.ServerPort);
  upgrade::EngineOptions options{.notifications = this, .ui = ui_.get()};
  key_failure_.clear();
  try {
    options.public_key =
        upgrade::PublicKeySetting(settings.PublicKey, FolderOf(place_.program_file));
  } catch (const upgrade::UpgradeError& error) {
    key_failure_ = error.what();
  }
  engine_ = std::make_shared<upgrade::TTarnwickUpgrade>(FolderOf(place_.program_file), server_host_,
                                                        server_port_, options);
  run_timer_ = std::make_unique<upgrade::TThreadTimer>();
  run_timer_->SetInterval(kRunTimerInterval);
  run_timer_->SetOnTimer(
      [this, ui = ui_](upgrade::TThreadTimer::Sender& sender) { StartRun(sender, *ui); });
}

void UpgradePresenter::Check() {
  if (!key_failure_.empty()) {
    // Without the site's key nothing is taken from the server at all.
    view_.SetInfo(key_failure_);
    SetButton(texts::kClose, true);
    return;
  }
  bool checked = false;
  try {
    checked = engine_->CheckForUpdates();
  } catch (const std::exception& error) {
    // The window stays at "checking" with the button disabled; only its title bar closes it.
    view_.ShowError(error.what());
    return;
  }
  bool running = false;
  if (!checked) {
    view_.SetInfo(engine_->ErrorText());
    SetButton(texts::kClose, false);
  } else if (engine_->UpdateCount() <= 0) {
    view_.SetInfo(texts::kLatest);
    SetButton(texts::kClose, false);
    if (auto_exit_) {
      view_.Close();
      return;
    }
  } else {
    view_.SetInfo(FoundText(engine_->UpdateCount()));
    FillFileList();
    if (auto_upgrade_) {
      UpgradeOrClose();
      running = true;
    }
  }
  if (!running) view_.SetButtonEnabled(true);
}

void UpgradePresenter::UpgradeOrClose() {
  if (button_closes_) {
    view_.Close();
    return;
  }
  view_.SelectRow(0);
  view_.SetButtonEnabled(false);
  run_timer_->SetEnabled(true);
}

void UpgradePresenter::StartRun(upgrade::TThreadTimer::Sender& sender, platform::UiHandoff& ui) {
  sender.SetEnabled(false);
  platform::EnterComApartment();
  std::shared_ptr<upgrade::TTarnwickUpgrade> engine;
  {
    std::lock_guard lock(engine_mutex_);
    if (sender.Abandoned()) return;
    engine = engine_;
  }
  // A run that cannot even start (no thread for its worker, no memory) ends like a failed one,
  // with its reason in the window; the timer would otherwise swallow it and the window wait.
  bool succeeded = false;
  std::string failure;
  try {
    succeeded = engine->RunUpdate();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  engine.reset();
  // From here the window may be gone: whether it is, is asked on the UI thread, which ends it.
  if (sender.Abandoned()) return;
  ui.Run([this, &sender, succeeded, failure] {
    if (!sender.Abandoned()) RunEnded(succeeded, failure);
  });
}

void UpgradePresenter::RunEnded(bool succeeded, const std::string& failure) {
  if (succeeded) {
    view_.SetInfo(texts::kDone);
    run_succeeded_ = true;
    view_.SetProgress(100);
    if (auto_exit_) {
      view_.Close();
      return;
    }
  }
  if (!failure.empty()) {
    view_.SetInfo(failure);
  } else if (engine_->Status() == 2) {
    view_.SetInfo(engine_->ErrorText());
  }
  SetButton(texts::kClose, true);
}

void UpgradePresenter::Finish() {
  if (closed_) return;
  closed_ = true;
  std::shared_ptr<upgrade::TTarnwickUpgrade> engine;
  {
    std::lock_guard lock(engine_mutex_);
    run_timer_.reset();
    engine = std::move(engine_);
  }
  if (run_succeeded_) {
    const std::string folder = FolderOf(place_.program_file);
    for (const std::string& item : auto_run_list_) view_.OpenProgram(folder + item);
  }
  auto_run_list_.clear();
  // A run that is starting or running holds the engine too; its notifications keep running here
  // until it lets go, so the engine's end (which waits for the run) comes on this thread.
  while (engine.use_count() > 1) ui_->RunPending(std::chrono::milliseconds(10));
  engine.reset();
}

void UpgradePresenter::FillFileList() {
  view_.ClearRows();
  for (const auto& [path, entry] : engine_->Files()) {
    view_.AddRow(entry.FileName, SizeText(entry.FileSize, thousands_separator_), texts::kWaiting);
  }
}

void UpgradePresenter::ShowFileStarted(const upgrade::TTarnwickUpgrade& engine) {
  view_.SelectRow(engine.CurrentIndex());
  view_.SetRowState(engine.CurrentIndex(), texts::kUpdating);
  view_.SetCurrentFile(engine.CurrentName());
  view_.SetProgress(0);
}

void UpgradePresenter::ShowFileProgress(const upgrade::TTarnwickUpgrade& engine) {
  view_.SetProgress(static_cast<int>(engine.Progress() * 100));
}

void UpgradePresenter::ShowFileDone(const upgrade::TTarnwickUpgrade& engine) {
  view_.SetRowState(engine.CurrentIndex(), texts::kDone);
  view_.SetProgress(100);
}

void UpgradePresenter::SetButton(const char* caption, bool enabled) {
  button_closes_ = std::string(caption) == texts::kClose;
  view_.SetButtonCaption(caption);
  view_.SetButtonEnabled(enabled);
}

}  // namespace upgrade_program
