// TarnwickUpgrade.exe's run of a few hundred files against `tarnwick-upgrade run` of the same
// folder, both under Wine against the native upgrade server: interleaved rounds, medians, and
// whether every row of the window reached 更新完成. Exits 1 when a row did not, or when the
// window took more than a second longer than the command line.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/control_probe.h"
#include "tests/support/program_windows.h"
#include "tests/support/wine_native_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 300;
constexpr int kRounds = 7;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Files of 2 to 64 KiB in ten folders.
void WriteServedFiles(const test_support::SharedFolder& served) {
  for (int i = 0; i < kFiles; ++i) {
    std::string bytes(static_cast<size_t>(2048 + (i * 7919) % (62 * 1024)), '\0');
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((i + j * 13) % 251);
    served.Write("Dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".bin", bytes);
  }
}

double ToolRun(uint16_t port) {
  test_support::SharedFolder target("bench-tool");
  const auto start = Clock::now();
  const std::optional<int> status =
      test_support::RunToEnd({test_support::WinePath(TARNWICK_UPGRADE_TOOL_PATH), "run", "--dir",
                              test_support::WinePath(target.unix_path()), "--host", "127.0.0.1",
                              "--port", std::to_string(port)})
          .status;
  const double seconds = Seconds(Clock::now() - start);
  if (status != 0)
    std::fprintf(stderr, "tarnwick-upgrade run ended with %d\n", status.value_or(-1));
  return seconds;
}

// Seconds from the program's start until its button says 关闭; `shown` gets the seconds until
// its window was first seen visible, `all_done` whether every row then says 更新完成.
double WindowRun(uint16_t port, double& shown, bool& all_done) {
  test_support::SharedFolder target("bench-window");
  const std::string program = target.windows_path() + "TarnwickUpgrade.exe";
  CopyFileA(test_support::WinePath(TARNWICK_UPGRADE_PATH).c_str(), program.c_str(), FALSE);
  const auto start = Clock::now();
  test_support::ChildProcess upgrade({program, "-ServerHost=127.0.0.1",
                                      "-ServerPort=" + std::to_string(port), "-AutoUpgrade=true",
                                      "-AppName=bench"});
  const HWND window = test_support::WaitForWindow(upgrade.id(), L"bench", 60000);
  const HWND button =
      window == nullptr ? nullptr : test_support::FindChildByClass(window, L"Button");
  all_done = false;
  if (button == nullptr) {
    std::fprintf(stderr, "no window captioned bench within 60 s\n");
    return 0;
  }
  shown = 0;
  while (test_support::WindowText(button) != L"关闭" &&
         Clock::now() - start < std::chrono::minutes(3)) {
    if (shown == 0 && IsWindowVisible(window)) shown = Seconds(Clock::now() - start);
    Sleep(20);  // each look is a message the window must answer: not too often
  }
  const double seconds = Seconds(Clock::now() - start);
  const HWND list = test_support::FindChildByClass(window, L"SysListView32");
  all_done = test_support::RowCount(list) == kFiles;
  for (int row = 0; all_done && row < kFiles; ++row) {
    all_done = test_support::CellText(list, row, 2) == L"更新完成";
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  upgrade.WaitForExit(std::chrono::milliseconds(20000));
  return seconds;
}

}  // namespace

int main() {
  const auto server_program = test_support::NativeServerProgram();
  if (!server_program) {
    std::puts("skipped: HRM_NATIVE_BUILD does not name a native build with the upgrade server");
    return 0;
  }
  test_support::SharedFolder served("bench-served");
  test_support::SharedFolder work("bench-work");
  WriteServedFiles(served);
  test_support::NativeServer server(*server_program, work, served.unix_path());

  std::vector<double> tool, window, shown;
  bool every_row_done = true;
  for (int round = 0; round < kRounds; ++round) {
    tool.push_back(ToolRun(server.port()));
    bool done = false;
    double seen = 0;
    window.push_back(WindowRun(server.port(), seen, done));
    shown.push_back(seen);
    every_row_done = every_row_done && done;
    std::printf(
        "round %d: tarnwick-upgrade run %.3f s, TarnwickUpgrade.exe %.3f s (window shown "
        "after %.3f s), rows %s\n",
        round + 1, tool.back(), window.back(), seen, done ? "all 更新完成" : "NOT all done");
  }
  const double tool_median = Median(tool), window_median = Median(window);
  std::printf(
      "%d files, median of %d: tarnwick-upgrade run %.3f s, TarnwickUpgrade.exe %.3f s, "
      "ratio %.2f, difference %+.3f s\n",
      kFiles, kRounds, tool_median, window_median, window_median / tool_median,
      window_median - tool_median);
  return every_row_done && window_median <= tool_median + 1.0 ? 0 : 1;
}
