// One client connection: requests read in turn, each answered before the next is read.
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/served_file.h"
#include "server_support/connection_count.h"
#include "upgrade_server/file_catalog.h"
#include "upgrade_server/reply.h"
#include "upgrade_server/request.h"

namespace upgrade_server {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The socket's executor must be a strand: handlers of one connection never run at once. The
  // connection counts itself in `connections` while it lives.
  Connection(asio::ip::tcp::socket socket, FileCatalog& catalog, std::chrono::seconds idle_limit,
             server_support::ConnectionCount connections);

  void Start();

 private:
  void ReadPrefix();
  void ReadBody(size_t length);
  void Answer(Request request);
  void SendList();
  void SendManifest();
  void SendFile(const std::string& name);
  void Refuse(std::string_view text, const std::string& name, const std::string& why);
  void SendFileBody();
  void CopyFileChunk();
  void Finished(const std::string& outcome);
  void Close(const std::string& why);

  // The idle limit counts from the last progress in either direction.
  void Progress() { last_progress_ = std::chrono::steady_clock::now(); }
  void WatchIdle();
  // The idle limit, shorter while many connections are open.
  std::chrono::seconds IdleLimit() const;

  asio::ip::tcp::socket socket_;
  FileCatalog& catalog_;
  const std::chrono::seconds idle_limit_;
  server_support::ConnectionCount connections_;
  server_support::ConnectionCount::Token counted_;
  asio::steady_timer idle_timer_;
  std::chrono::steady_clock::time_point last_progress_;
  std::string peer_;
  bool closed_ = false;

  std::array<uint8_t, kRequestPrefixBytes> prefix_{};
  std::vector<uint8_t> body_;
  std::string request_;  // what the log calls the request being answered

  ReplyPrefix reply_prefix_{};
  std::shared_ptr<const Catalog> list_;  // kept while its text is being written
  std::string manifest_;                 // likewise
  std::string refusal_;
  std::unique_ptr<platform::ServedFile> file_;
  uint64_t remaining_ = 0;
  bool copy_ = false;           // the system cannot send from the file itself
  std::vector<uint8_t> chunk_;  // used only when copying
};

}  // namespace upgrade_server
