// What the upgrade tests serve through a RawPeer: list lines with their digests, file replies, and
// a script that answers a list request and then each file request in turn.
#pragma once

#include <string>
#include <vector>

#include "upgrade/md5.h"
#include "upgrade/tests/raw_peer.h"

namespace upgrade::testing {

inline std::string Md5Of(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return ToHex(md5.Final());
}

// A file line of the list: name|size|md5|attributes.
inline std::string Line(const std::string& name, const std::string& content, int attributes = 32) {
  return name + "|" + std::to_string(content.size()) + "|" + Md5Of(content) + "|" +
         std::to_string(attributes) + "\r\n";
}

// A successful file reply: the status byte, the size and the contents.
inline std::string FileReply(const std::string& content) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about "\x01" + std::string.
  std::string reply(1, '\x01');
  reply += RawPeer::Int32(static_cast<int32_t>(content.size()));
  return reply + content;
}

// Sends `list`, then answers each file request in turn with the next of `replies` (raw bytes
// after the request), then waits for the engine to hang up.
inline void AnswerList(RawPeer& peer, RawPeer::Socket& socket, const std::string& list,
                       const std::vector<std::string>& replies) {
  RawPeer::SendList(socket, 0, list);
  for (const std::string& reply : replies) {
    peer.ReadRequest(socket);
    RawPeer::Send(socket, reply);
  }
  RawPeer::ReadUntilClosed(socket);
}

// A peer that answers the list request with `list` and then each file request in turn with the
// next of `replies`.
inline RawPeer::Script Serve(std::string list, std::vector<std::string> replies = {}) {
  return [list, replies](RawPeer& peer, RawPeer::Socket& socket) {
    peer.ReadRequest(socket);
    AnswerList(peer, socket, list, replies);
  };
}

}  // namespace upgrade::testing
