// The SDK's control with its fallback, and a worker's COM apartment, kept together.
#include "attendance/sdk_terminal.h"

#include <utility>

#include "attendance/terminal/win32/com_terminal.h"
#include "attendance/terminal_fallback.h"
#include "platform/com_apartment.h"

namespace attendance {
namespace {

struct SdkTerminal {
  SdkTerminal(DownloadView& view, DownloadClock& clock, network::StopRequested stop_requested,
              bool first)
      : apartment(first ? nullptr : std::make_unique<platform::ComApartment>()),
        fallback(view, clock, {.stop_requested = std::move(stop_requested)}, first) {}

  std::unique_ptr<platform::ComApartment> apartment;  // entered first, left last
  ComTerminal CZKEM;
  TerminalFallback fallback;
};

}  // namespace

std::shared_ptr<AttendanceTerminal> MakeSdkTerminal(DownloadView& view, DownloadClock& clock,
                                                    network::StopRequested stop_requested,
                                                    bool first) {
  auto binding = std::make_shared<SdkTerminal>(view, clock, std::move(stop_requested), first);
  // Why the SDK is missing comes first; choosing the terminal binding then says what replaces it.
  if (first) {
    if (const auto missing = ControlMissingReport(binding->CZKEM)) {
      view.AppendErrorLog(clock.Text(clock.Now()) + *missing);  // the cycles go on
    }
  }
  AttendanceTerminal& terminal =
      binding->fallback.Choose(binding->CZKEM, binding->CZKEM.Available());
  return std::shared_ptr<AttendanceTerminal>(binding, &terminal);
}

}  // namespace attendance
