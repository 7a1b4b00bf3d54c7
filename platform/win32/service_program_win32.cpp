// A server program as a Windows service: its switches, its registry settings, its log lines in
// the event log.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/crypto.h"
#include "platform/service_program.h"
#include "platform/system_log.h"
#include "platform/win32/service_host.h"
#include "platform/win32/service_install.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

using win32::Narrow;
using win32::Wide;

bool IsSwitch(const char* arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && _stricmp(arg + 1, name) == 0;
}

bool HasSwitch(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (IsSwitch(argv[i], name)) return true;
  }
  return false;
}

win32::ServiceInstallTexts InstallTexts(const ServiceProgram& program) {
  return {program.display_name, "service " + program.name + " installed",
          "service " + program.name + " removed", "cannot install service " + program.name + ": ",
          "cannot remove service " + program.name + ": "};
}

class RegistryKey {
 public:
  explicit RegistryKey(const std::wstring& path) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// `command` and --NAME VALUE per value of the service's Parameters key, so the service's settings
// meet the same checks as a command line's; in the ANSI code page, as a command line reaches
// main. A value of another type is an error.
std::vector<std::string> ServiceArguments(const ServiceProgram& program) {
  std::vector<std::string> args{program.command};
  const RegistryKey key(L"SYSTEM\\CurrentControlSet\\Services\\" + Wide(program.name) +
                        L"\\Parameters");
  if (key.get() == nullptr) return args;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_size = 256;
    DWORD type = 0;
    std::vector<BYTE> data(64 * 1024);
    DWORD data_size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        RegEnumValueW(key.get(), index, name, &name_size, nullptr, &type, data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      throw std::runtime_error("cannot read the service's Parameters: " +
                               win32::SystemErrorText(static_cast<DWORD>(status)));
    }
    args.push_back("--" + Utf8ToAnsi(Narrow(name)));
    if (type == REG_DWORD && data_size == sizeof(DWORD)) {
      DWORD number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      args.push_back(std::to_string(number));
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      args.push_back(Utf8ToAnsi(Narrow(text)));
    } else {
      throw std::runtime_error("the service's Parameters value " + Narrow(name) +
                               " is neither text nor a DWORD");
    }
  }
  return args;
}

// Standard error line by line into the event log. Each line is written when the next one begins,
// so the last one can be told apart: the reason of a failed run goes in as an error.
class EventLogLines final : public std::streambuf {
 public:
  explicit EventLogLines(std::string source) : source_(std::move(source)) {}

  void Finish(bool failed) {
    if (!current_.empty()) complete_ = current_;
    if (!complete_.empty()) {
      if (failed) {
        WriteSystemLogError(source_, complete_);
      } else {
        WriteSystemLogInfo(source_, complete_);
      }
    }
    complete_.clear();
    current_.clear();
  }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
      if (!complete_.empty()) WriteSystemLogInfo(source_, complete_);
      complete_ = std::move(current_);
      current_.clear();
    } else if (current_.size() < kLineLimit) {
      current_.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  // An event log entry holds at most 31,839 characters; longer lines are cut.
  static constexpr size_t kLineLimit = 30000;
  std::string source_;
  std::string complete_;
  std::string current_;
};

unsigned long RunService(const ServiceProgram& program, const std::function<void()>& running) {
  EventLogLines lines(program.name);
  std::streambuf* const previous = std::cerr.rdbuf(&lines);
  int status = 1;
  try {
    const std::vector<std::string> args = ServiceArguments(program);
    program.on_started(running);
    status = program.run(args);
  } catch (const std::exception& e) {
    std::cerr << program.name << ": " << e.what() << "\n";
  }
  std::cerr.flush();
  std::cerr.rdbuf(previous);
  lines.Finish(status != 0);
  return status == 0 ? 0 : static_cast<unsigned long>(status);
}

// A password of 32 letters and digits: about 190 bits, and nothing a shell or a dbcon.dll field
// could take for something else.
std::string RandomPassword() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  std::string password;
  while (password.size() < 32) {
    uint8_t bytes[64];
    RandomBytes(bytes);
    for (uint8_t byte : bytes) {
      // Bytes beyond the last whole multiple of the alphabet would favour its first letters.
      if (byte < 256 - 256 % kAlphabetSize && password.size() < 32) {
        password.push_back(kAlphabet[byte % kAlphabetSize]);
      }
    }
  }
  return password;
}

// The file is made with its access list in place, so it is never readable by anyone else: full
// control for administrators, reading for the services' account, nothing inherited.
int NewSecret(const std::string& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;FA;;;BA)(A;;FR;;;LS)", SDDL_REVISION_1, &descriptor, nullptr)) {
    std::fprintf(stderr, "cannot make the access list: %s\n",
                 win32::SystemErrorText(GetLastError()).c_str());
    return 1;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE handle = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_FILE_EXISTS) return 0;  // a second install keeps the site's password
    std::fprintf(stderr, "cannot create %s: %s\n", file.c_str(),
                 win32::SystemErrorText(error).c_str());
    return 1;
  }
  const std::string line = RandomPassword() + "\r\n";
  DWORD written = 0;
  const bool ok =
      WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
      written == line.size();
  CloseHandle(handle);
  if (!ok) {
    DeleteFileW(Wide(file).c_str());
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<int> RunServiceProgram(int argc, char** argv, const ServiceProgram& program) {
  const bool silent = HasSwitch(argc, argv, "SILENT");
  if (HasSwitch(argc, argv, "INSTALL")) {
    return win32::InstallService(
        {program.name, program.display_name, program.description, kServiceAccount, true},
        InstallTexts(program), silent);
  }
  if (HasSwitch(argc, argv, "UNINSTALL")) {
    return win32::UninstallService(program.name, InstallTexts(program), silent);
  }
  if (argc == 3 && IsSwitch(argv[1], "NEWSECRET")) return NewSecret(Utf8Arguments(argc, argv)[2]);
  if (argc > 1) return std::nullopt;
  static win32::HostedService hosted;
  hosted = {
      program.name,
      [&program](const std::function<void()>& running) { return RunService(program, running); },
      program.request_stop};
  if (win32::RunAsService(hosted)) return 0;
  return std::nullopt;
}

}  // namespace platform
