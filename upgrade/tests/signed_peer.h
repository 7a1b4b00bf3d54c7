// What the signed-upgrade tests serve through a RawPeer: manifests of named contents, their list,
// and a server that answers the manifest request first (or closes on it, as older servers do).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/manifest.h"
#include "upgrade/tests/list_peer.h"
#include "upgrade/tests/raw_peer.h"

namespace upgrade::testing {

struct Served {
  std::string name, content;
};

inline Manifest ManifestOf(uint64_t sequence, const std::vector<Served>& files) {
  Manifest manifest{sequence, "2027-01-04T07:00:00Z", {}};
  for (const Served& file : files) {
    manifest.files.push_back(
        {file.name, static_cast<int64_t>(file.content.size()), Sha256Of(file.content)});
  }
  return manifest;
}

// Mode 1 with a version the tests' folders do not have.
inline std::string ListOf(const std::vector<Served>& files) {
  std::string list = "1|2027.1\r\n";
  for (const Served& file : files) list += Line(file.name, file.content);
  return list;
}

// Answers the manifest request with `manifest` (none: closes the connection on it), then the list,
// then each file request with the next reply; a client without a key starts at the list.
inline RawPeer::Script Hostile(std::optional<std::string> manifest, std::string list,
                               std::vector<std::string> replies) {
  return [=](RawPeer& peer, RawPeer::Socket& socket) {
    const std::string first = peer.ReadRequest(socket);
    if (first[4] == 2) {
      if (!manifest) return;
      RawPeer::SendList(socket, 0, *manifest);
      peer.ReadRequest(socket);
    }
    AnswerList(peer, socket, list, replies);
  };
}

// A server that a client holding `site`'s public key must refuse, and the reason it must give.
struct HostileCase {
  std::string name;
  std::optional<std::string> manifest;
  std::string list;
  std::vector<std::string> replies;
  std::string error;            // for a refusal of the file b.dll: its tail after the full path
  bool file_refused = false;    // the error is "文件" + b.dll's full path + error
  bool sequence_taken = false;  // the manifest is the site's own, sequence 9: the client keeps 9
};

// Every case serves a.dll "new a" and b.dll "new b" (or lists them so); the client has taken
// sequence 5 before.
inline std::vector<HostileCase> HostileCases(const KeyPair& site) {
  const KeyPair other = GenerateKeyPair();
  const std::vector<Served> files = {{"a.dll", "new a"}, {"b.dll", "new b"}};
  const std::string list = ListOf(files);
  const std::vector<std::string> replies = {FileReply("new a"), FileReply("new b")};
  // Same size and MD5 as the list says, other bytes than the manifest's.
  const std::vector<Served> tampered = {{"a.dll", "new a"}, {"b.dll", "evil!"}};
  const auto signed_by = [](const KeyPair& keys, uint64_t sequence,
                            const std::vector<Served>& named) {
    return SignManifest(ManifestOf(sequence, named), keys.secret_key);
  };
  return {
      {"no manifest", std::nullopt, list, {}, "服务器没有签名的文件清单, 不能升级."},
      {"another key", signed_by(other, 9, files), list, {}, "文件清单的签名无效, 不能升级."},
      {"older sequence replayed",
       signed_by(site, 4, files),
       list,
       {},
       "文件清单的序号4低于已接受的5, 不能升级."},
      {"bytes differ from the manifest",
       signed_by(site, 9, files),
       ListOf(tampered),
       {FileReply("new a"), FileReply("evil!")},
       "与签名的文件清单不符!",
       true,
       true},
      {"listed file missing from the manifest", signed_by(site, 9, {files[0]}), list, replies,
       "文件清单中没有列表的文件: b.dll", false, true},
      {"extra file in the manifest", signed_by(site, 9, {files[0], files[1], {"c.dll", "c"}}), list,
       replies, "文件清单中有列表没有的文件: c.dll", false, true},
      {"size other than the list's", signed_by(site, 9, {files[0], {"b.dll", "longer b"}}), list,
       replies, "文件清单中的大小与列表不符: b.dll", false, true},
      {"unsigned text",
       FormatManifestBody(ManifestOf(9, files)),
       list,
       {},
       "文件清单无效: no signature"},
  };
}

}  // namespace upgrade::testing
