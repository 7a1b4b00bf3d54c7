// SerialPort over a Win32 communications device: DCB line settings, COMMTIMEOUTS, PurgeComm.
#include <windows.h>

#include "platform/serial_port.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Opens a serial port by name, sets it up as a plain line of 8 data bits, no parity and one stop
// bit, and reads and writes it with blocking calls. SerialPort::Open runs Configure before it
// builds a Win32SerialPort, which then owns the handle. Failures to open, read or write are thrown
// as SerialPortError with the system's reason.
DWORD Milliseconds(std::chrono::milliseconds ms) {
  return static_cast<DWORD>(ms.count());
}

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  ~Win32SerialPort() override { CloseHandle(handle_); }

  // The abort flag ends outstanding writes, the clear flag empties the driver's buffer.
  void DiscardOutput() override { PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR); }
  void DiscardInput() override { PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR); }

  void Write(std::string_view bytes) override {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      throw SerialPortError("Unable to write to port.", win32::LastError());
    }
  }

  // A time-out is no error: ReadFile then succeeds with what has come, so the result can be
  // anything from 0 to `size`.
  size_t Read(char* buffer, size_t size) override {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
      throw SerialPortError("Unable to read from port.", win32::LastError());
    }
    return got;
  }

 private:
  HANDLE handle_;
};

// Stops at the first refused call, so that the last error Open reads is still that call's.
bool Configure(HANDLE handle, const SerialSettings& settings) {
  if (!SetupComm(handle, static_cast<DWORD>(settings.input_buffer),
                 static_cast<DWORD>(settings.output_buffer))) {
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Read first, so that fields not set below keep the driver's values.
  if (!GetCommState(handle, &dcb)) return false;
  dcb.BaudRate = settings.baud;
  dcb.fBinary = TRUE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  // With fOutX and fInX off these bytes pass as ordinary data, but the two must still differ or
  // SetCommState fails.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.EofChar = 0x00;
  dcb.ErrorChar = 0x00;
  dcb.EvtChar = 0x0A;
  if (!SetCommState(handle, &dcb)) return false;
  // A read ends when all bytes came or the total time-out passed; no gap rule between bytes.
  COMMTIMEOUTS timeouts{};
  // The multipliers stay 0, so the limit does not grow with the byte count: 500 ms holds for 1
  // byte and for 1000. A constant of 0 would mean no time-out.
  timeouts.ReadTotalTimeoutConstant = Milliseconds(settings.read_timeout);
  timeouts.WriteTotalTimeoutConstant = Milliseconds(settings.write_timeout);
  return SetCommTimeouts(handle, &timeouts) != 0;
}

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& name,
                                             const SerialSettings& settings) {
  // The device prefix is needed for COM10 and above; share mode 0 refuses a second opening.
  HANDLE handle = CreateFileW(win32::Wide("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                              0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw SerialPortError("Cannot open device " + name, win32::LastError());
  if (!Configure(handle, settings)) {
    // Taken before CloseHandle, which may change the last error.
    const std::error_code refusal = win32::LastError();
    CloseHandle(handle);
    throw SerialPortError("Cannot open device " + name, refusal);
  }
  return std::make_unique<Win32SerialPort>(handle);
}

}  // namespace platform
