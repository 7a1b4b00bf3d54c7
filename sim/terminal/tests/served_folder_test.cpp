// terminal-sim serve --folder as a whole program: every terminal file of the folder on a port of
// its own, read at once over real loopback sockets, each answering, failing and clearing as its
// own file says while the others go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "attendance/terminal/network/network_terminal.h"
#include "sim/terminal/tests/network_read.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace sim {
namespace {

using attendance::network::NetworkSettings;
using attendance::network::NetworkTerminal;
using sim::SimulatedPunch;
using ::testing::HasSubstr;

struct FolderCase {
  const char* file;
  int punches;
  const char* failures;  // lines of its [failures] section
  bool opens;            // the first read: the link opens ...
  bool loads;            // ... and the records come
  const char* failure;   // what the binding says when they do not
};

// Healthy terminals among a refusing, a stalled and a closed one. Each misbehaves once, as its
// file says; the closed one refuses every link.
constexpr FolderCase kCases[] = {
    {"a.ini", 3, "", true, true, ""},
    {"b.ini", 5, "", true, true, ""},
    {"closed.ini", 2, "link = refused\n", false, false, ""},
    {"empty.ini", 0, "", true, true, ""},
    {"refusing.ini", 4, "misbehave = refuse-free-sizes\n", false, false,
     "refused to tell its free sizes"},
    {"stalled.ini", 4, "misbehave = stall\n", true, false, "no answer within"},
};

// Punches of one file: enrolment numbers of its own, so one terminal's records cannot pass for
// another's.
std::vector<SimulatedPunch> PunchesOf(const FolderCase& c) {
  std::vector<SimulatedPunch> punches;
  for (int i = 0; i < c.punches; ++i)
    punches.push_back({std::string(c.file).substr(0, 1) + std::to_string(i),
                       0,
                       {2012, 6, 5, 8, i, static_cast<int>(std::string(c.file).size())}});
  return punches;
}

std::string FileText(const FolderCase& c) {
  std::string text = "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\n";
  text += "machine = 1\n[failures]\n" + std::string(c.failures) + "[punches]\n";
  for (const SimulatedPunch& p : PunchesOf(c)) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %04d-%02d-%02d %02d:%02d:%02d\n", p.enrolment_text.c_str(),
                  p.time.year, p.time.month, p.time.day, p.time.hour, p.time.minute, p.time.second);
    text += line;
  }
  return text;
}

NetworkSettings Settings() {
  NetworkSettings settings;
  settings.reply_timeout = std::chrono::milliseconds(1000);
  return settings;
}

class ServedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const FolderCase& c : kCases)
      folder_.Write("terminals/" + std::string(c.file), FileText(c));
    server_.emplace(std::vector<std::string>{TERMINAL_SIM, "serve", "--folder",
                                             folder_.Path("terminals"), "--listen", "127.0.0.1:0"});
    const std::regex line("listening on 127\\.0\\.0\\.1:([0-9]+) for (.+)");
    for (const FolderCase& c : kCases) {
      const std::string text = server_->FirstLine("the line of " + std::string(c.file));
      std::smatch match;
      ASSERT_TRUE(std::regex_match(text, match, line)) << text;
      ports_[match[2]] = static_cast<std::uint16_t>(std::stoi(match[1]));
    }
  }

  test_support::ScratchFolder folder_{"served_folder"};
  std::optional<test_support::ChildProcess> server_;
  std::map<std::string, std::uint16_t> ports_;
};

TEST_F(ServedFolder, ServesEachFileOnAPortOfItsOwn) {
  std::set<std::uint16_t> distinct;
  for (const FolderCase& c : kCases) {
    ASSERT_TRUE(ports_.count(c.file)) << c.file << " has no line";
    distinct.insert(ports_[c.file]);
  }
  EXPECT_EQ(distinct.size(), std::size(kCases));
}

TEST_F(ServedFolder, TerminalsReadAtOnceAnswerAsTheirOwnFilesSay) {
  // Every terminal read at the same time, each by a worker of its own.
  std::vector<Read> reads(std::size(kCases));
  std::vector<std::string> failures(std::size(kCases));
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    workers.emplace_back([&, i] {
      NetworkTerminal terminal(Settings());
      reads[i] = ReadAll(terminal, ports_[kCases[i].file]);
      failures[i] = terminal.LastFailure();
      terminal.Close();
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const FolderCase& c = kCases[i];
    SCOPED_TRACE(c.file);
    EXPECT_EQ(reads[i].opened, c.opens) << failures[i];
    EXPECT_EQ(reads[i].loaded, c.loads) << failures[i];
    if (c.loads) {
      EXPECT_EQ(reads[i].records, PunchesOf(c));
    }
    EXPECT_THAT(failures[i], HasSubstr(c.failure));
  }

  // One terminal cleared: only its own records go.
  NetworkTerminal clearing(Settings());
  ASSERT_TRUE(ReadAll(clearing, ports_["a.ini"]).loaded) << clearing.LastFailure();
  EXPECT_TRUE(clearing.ClearRecords(1));
  clearing.Close();

  // The misbehaving terminals failed once each and now answer; the closed one stays closed.
  for (const FolderCase& c : kCases) {
    SCOPED_TRACE(c.file);
    NetworkTerminal terminal(Settings());
    const Read again = ReadAll(terminal, ports_[c.file]);
    terminal.Close();
    const bool closed = std::string(c.failures) == "link = refused\n";
    EXPECT_EQ(again.loaded, !closed) << terminal.LastFailure();
    const auto left =
        std::string(c.file) == "a.ini" || closed ? std::vector<SimulatedPunch>{} : PunchesOf(c);
    EXPECT_EQ(again.records, left);
  }
}

}  // namespace
}  // namespace sim
