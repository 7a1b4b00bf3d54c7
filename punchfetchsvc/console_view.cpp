// Log lines to standard output, flushed at once so that a pipe or journal sees them in time.
#include "punchfetchsvc/console_view.h"

#include <iostream>
#include <thread>

#include "platform/console_text.h"

namespace punchfetchsvc {

void ConsoleView::AppendLog(const std::string& line) {
  std::cout << platform::ToConsole(line) << std::endl;
}

void ConsoleView::DelayPumping(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::optional<std::chrono::steady_clock::time_point> ConsoleView::TakeRestart() {
  auto restart = restart_;
  restart_.reset();
  return restart;
}

}  // namespace punchfetchsvc
