// Texts the server sends to clients, which show them to their users (UTF-8 here, ANSI on the wire).
#pragma once

namespace upgrade_server::texts {

inline constexpr char kNotOffered[] = "服务器没有提供此文件: ";
inline constexpr char kBadName[] = "文件名无效: ";
inline constexpr char kUnreadable[] = "服务器无法读取文件: ";
inline constexpr char kListUnavailable[] = "服务器无法生成文件列表";
inline constexpr char kNoManifest[] = "服务器没有签名的文件清单";

}  // namespace upgrade_server::texts
