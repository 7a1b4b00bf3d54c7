// tarnwick-upgrade: the upgrade engine on the command line, for Linux hosts and for tests: check
// how many files of a folder differ from the server's, or fetch them.
#include <CLI/CLI.hpp>
#include <future>
#include <iostream>
#include <string>

#include "platform/console_text.h"
#include "platform/queued_ui_handoff.h"
#include "upgrade/signature.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade/upgrade_error.h"

namespace {

constexpr int kFailure = 1;

int Fail(const std::string& reason) {
  std::cerr << "tarnwick-upgrade: " << platform::ToConsole(reason) << "\n";
  return kFailure;
}

// One line per file once it stands complete under its name.
class ProgressLines : public upgrade::UpgradeNotifications {
 public:
  void ShowFileStarted(const upgrade::TTarnwickUpgrade&) override {}
  void ShowFileProgress(const upgrade::TTarnwickUpgrade&) override {}
  void ShowFileDone(const upgrade::TTarnwickUpgrade& engine) override {
    const auto& entry = engine.Files()[static_cast<size_t>(engine.CurrentIndex())].second;
    std::cout << "[" << engine.CurrentIndex() + 1 << "/" << engine.UpdateCount() << "] "
              << platform::ToConsole(entry.FileName) << " " << entry.FileSize << " bytes"
              << std::endl;
  }
};

// The run executes on the engine's worker and is started from a thread of its own, while this
// (the UI) thread executes the notifications until it ends.
bool Run(upgrade::TTarnwickUpgrade& engine, platform::QueuedUiHandoff& ui) {
  auto result = std::async(std::launch::async, [&] { return engine.RunUpdate(); });
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ui.RunPending(std::chrono::milliseconds(50));
  }
  return result.get();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Check or update a program folder against an upgrade server.", "tarnwick-upgrade"};
  app.require_subcommand(1);
  std::string dir, host;
  int port = 9000;
  int timeout = 60;
  std::string public_key_file;
  const auto add_common = [&](CLI::App* command) {
    command->add_option("--dir", dir, "the program folder")->required();
    command->add_option("--host", host, "the upgrade server's host name or address")->required();
    command->add_option("--port", port, "the upgrade server's TCP port")->capture_default_str();
    command->add_option("--timeout", timeout, "seconds without progress before giving up")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_option("--public-key", public_key_file,
                        "the site's public key: take only files its signed manifest names");
  };
  CLI::App* check = app.add_subcommand("check", "Print how many files differ from the server's");
  CLI::App* run = app.add_subcommand("run", "Fetch the files that differ, one line per file");
  add_common(check);
  add_common(run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  platform::QueuedUiHandoff ui;
  ProgressLines lines;
  upgrade::EngineOptions options{std::chrono::seconds(timeout), &lines, &ui};
  try {
    if (!public_key_file.empty()) options.public_key = upgrade::ReadPublicKeyFile(public_key_file);
  } catch (const upgrade::UpgradeError& e) {
    return Fail(e.what());
  }
  upgrade::TTarnwickUpgrade engine(dir, host, port, options);
  try {
    if (!engine.CheckForUpdates()) return Fail(engine.ErrorText());
  } catch (const upgrade::UpgradeError& e) {
    return Fail(e.what());
  }
  if (*check) {
    std::cout << engine.UpdateCount() << "\n";
    return 0;
  }
  if (!Run(engine, ui)) {
    return Fail(engine.ErrorText());
  }
  std::cout << engine.UpdateCount() << " files updated\n";
  return 0;
}
