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

}  // namespace upgrade::texts
