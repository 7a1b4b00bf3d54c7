// dbcon: writes and shows dbcon.dll, the enciphered connection settings of the download programs.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "attendance/dbcon_key_text.h"
#include "attendance/dbcon_record.h"
#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/error_text.h"
#include "tools/common/parse_arguments.h"

namespace {

constexpr int kFailure = 2;

// A failure to report as "dbcon: FILE: reason".
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Command-line and environment text to ANSI bytes; refuses characters the code page cannot hold
// rather than storing '?' in their place.
std::string ToAnsi(const std::string& utf8, const char* what) {
  std::string ansi = platform::Utf8ToAnsi(utf8);
  if (platform::AnsiToUtf8(ansi) != utf8)
    throw ToolError(std::string(what) + " cannot be written in the ANSI code page");
  return ansi;
}

// --key-text, else DBCON_KEY_TEXT when set and not empty, else the programs' own key text.
std::string KeyText(const std::string& option) {
  return ToAnsi(attendance::ReadDbConKeyText(option), "key text");
}

// Deciphered bytes for the terminal: UTF-8, control characters (a wrong key gives any bytes)
// shown as '?' so the output stays four lines.
std::string Printable(const std::string& ansi) {
  std::string text = platform::AnsiToUtf8(ansi);
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text;
}

std::string ReadPasswordLine() {
  std::string line;
  if (!std::getline(std::cin, line) && line.empty())
    throw ToolError("no password line on standard input (send an empty line for none)");
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

std::string ReadRecordFile(const std::string& path) {
  std::ifstream in(platform::Utf8Path(path), std::ios::binary);
  if (!in) throw ToolError("cannot be opened for reading");
  std::string bytes(attendance::kDbConRecordSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw ToolError("cannot be read");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Writes beside the target and renames over it, so a failure never leaves half a file.
void WriteRecordFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(platform::Utf8Path(temporary), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(platform::Utf8Path(temporary), ignored);
      throw ToolError("cannot write " + temporary);
    }
  }
  std::error_code error;
  std::filesystem::rename(platform::Utf8Path(temporary), platform::Utf8Path(path), error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(platform::Utf8Path(temporary), ignored);
    throw ToolError("cannot replace the file: " + platform::ErrorText(error));
  }
}

struct Options {
  std::string key_text;
  std::string file;
  std::string address;
  int port = 0;
  std::int32_t idle_minutes = 0;
};

void Write(const Options& options) {
  attendance::DbConSettings settings;
  settings.address = ToAnsi(options.address, "address");
  settings.port = static_cast<std::uint16_t>(options.port);
  settings.idle_minutes = options.idle_minutes;
  settings.password = ToAnsi(platform::FromConsole(ReadPasswordLine()), "password");
  const std::string key = KeyText(options.key_text);
  WriteRecordFile(options.file, attendance::WriteDbConRecord(settings, key));
}

void Show(const Options& options) {
  const std::string key = KeyText(options.key_text);
  const attendance::DbConSettings settings =
      attendance::ReadDbConSettings(ReadRecordFile(options.file), key);
  std::cout << "address: " << platform::ToConsole(Printable(settings.address)) << '\n'
            << "port: " << settings.port << '\n'
            << "password: " << (settings.password.empty() ? "none" : "set") << '\n'
            << "idle minutes: " << settings.idle_minutes << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes and shows dbcon.dll, the enciphered connection settings file."};
  app.require_subcommand(1);
  // Options are "--name" everywhere; a FILE like /tmp/dbcon.dll is never an option.
  app.allow_windows_style_options(false);
  Options options;
  const char* key_help = "Key text of the cipher (default: DBCON_KEY_TEXT, else the built-in one)";

  CLI::App* write = app.add_subcommand(
      "write", "Write FILE from the options and a password line read from standard input");
  write->add_option("--key-text", options.key_text, key_help);
  write->add_option("--address", options.address, "Address of the data-access server")->required();
  write->add_option("--port", options.port, "TCP port of the data-access server")
      ->required()
      ->check(CLI::Range(1, 65535));
  write
      ->add_option("--idle-minutes", options.idle_minutes,
                   "Idle minutes before the link is dropped (0: never)")
      ->required()
      ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
  write->add_option("FILE", options.file, "The settings file to write")->required();

  CLI::App* show = app.add_subcommand("show", "Show the settings in FILE, never the password");
  show->add_option("--key-text", options.key_text, key_help);
  show->add_option("FILE", options.file, "The settings file to read")->required();

  if (const auto status = tools::ParseOrEndStatus(app, argc, argv, kFailure)) return *status;

  try {
    if (write->parsed()) Write(options);
    if (show->parsed()) Show(options);
  } catch (const std::exception& e) {
    // ToolError, DbConFormatError: one line naming the file.
    std::cerr << "dbcon: " << platform::ToConsole(options.file) << ": "
              << platform::ToConsole(e.what()) << '\n';
    return kFailure;
  }
  return 0;
}
