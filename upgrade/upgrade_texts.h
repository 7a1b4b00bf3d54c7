// The upgrade engine's user-visible texts (UTF-8), together in one place.
#pragma once

namespace upgrade::texts {

// Formatted with the server's host and port.
inline constexpr char kConnectFailed[] = "连接到服务器失败 %s:%d.";
inline constexpr char kNetworkError[] = "网络错误!";
// "文件" + full path + kCreateFailedTail.
inline constexpr char kFilePrefix[] = "文件";
inline constexpr char kCreateFailedTail[] = "创建失败!";
inline constexpr char kDigestMismatchTail[] = "校验失败!";
inline constexpr char kWriteFailedTail[] = "写入失败!";
inline constexpr char kFolderInTheWayTail[] = "是一个文件夹, 不能替换!";
inline constexpr char kUnreadableTail[] = "无法读取!";
inline constexpr char kTransferBrokenTail[] = "下载中断!";
inline constexpr char kSizeRefusedTail[] = "的大小与列表不符!";
// "服务器拒绝了文件" + relative name + "!".
inline constexpr char kFileRefused[] = "服务器拒绝了文件";
// Formatted with the time-out in seconds.
inline constexpr char kServerSilent[] = "服务器在%d秒内没有响应.";
// Formatted with the seconds a transfer was allowed.
inline constexpr char kServerTooSlow[] = "服务器传输过慢, %d秒内未传完.";
inline constexpr char kBadReply[] = "服务器的回复无效.";
inline constexpr char kBadList[] = "服务器的文件列表无效: ";
inline constexpr char kRefusedName[] = "文件名不允许: ";
// After kBadList.
inline constexpr char kTooManyFiles[] = "超过200000个文件";
inline constexpr char kDuplicateName[] = "文件名重复: ";

// Refusals of a client that holds the site's public key.
inline constexpr char kNoManifest[] = "服务器没有签名的文件清单, 不能升级.";
inline constexpr char kBadSignature[] = "文件清单的签名无效, 不能升级.";
inline constexpr char kBadManifest[] = "文件清单无效: ";
// Formatted with the manifest's sequence number and the highest accepted before.
inline constexpr char kReplayedManifest[] = "文件清单的序号%llu低于已接受的%llu, 不能升级.";
inline constexpr char kSequenceUnsaved[] = "无法保存文件清单的序号: ";
inline constexpr char kNotInManifest[] = "文件清单中没有列表的文件: ";
inline constexpr char kManifestSizeDiffers[] = "文件清单中的大小与列表不符: ";
inline constexpr char kNotInList[] = "文件清单中有列表没有的文件: ";
// "密钥文件" + path + a tail (kKeyWrongKindTail: + the kind it should hold).
inline constexpr char kKeyFilePrefix[] = "密钥文件";
inline constexpr char kKeyUnreadableTail[] = "无法读取!";
inline constexpr char kKeyWrongKindTail[] = "不是所需的密钥: ";
inline constexpr char kKeyUnwritableTail[] = "无法写入: ";
// "文件" + full path + kManifestMismatchTail.
inline constexpr char kManifestMismatchTail[] = "与签名的文件清单不符!";

}  // namespace upgrade::texts
