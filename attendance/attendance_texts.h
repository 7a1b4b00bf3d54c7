// Every text the download programs show or send as their own: captions, messages, file names and
// the program-wide user values set at start. UTF-8.
#pragma once

#include <string_view>

namespace attendance::texts {

inline constexpr std::string_view kCaption = "系统提示";

// Start-up messages of the data module.
inline constexpr std::string_view kPasswordRejected = "系统连接服务端出错:认证密码错误！";
inline constexpr std::string_view kDatabaseError = "数据库连接出错！";
// "\n\r" in this order, as the programs have always shown it.
inline constexpr std::string_view kServerUnreachable =
    "系统连接服务端出错:\n\r请检查是否超过最大在线数或参数配置有误！";
// Followed by the settings file's path and what is wrong with which field.
inline constexpr std::string_view kSettingsUnusable = "连接参数文件无法使用:";

// Files in the program folder.
inline constexpr std::string_view kSettingsFileName = "dbcon.dll";
inline constexpr std::string_view kRelayHubFileName = "RelayHub.exe";

// The connection's name on the server.
inline constexpr std::string_view kConnectionName = "qxhrm";

// Program-wide user values, as set at start.
inline constexpr std::string_view kSysCompanyCode = "01";
inline constexpr std::string_view kSysCompanyName = "Veltro公司";
inline constexpr std::string_view kSysUserCode = "100001";
inline constexpr std::string_view kSysLoginName = "admin";
inline constexpr std::string_view kSysUserName = "Tovan";
inline constexpr std::string_view kSysCurCompanyCode = "01";
inline constexpr std::string_view kSysCurCompanyName = "Veltro公司";

}  // namespace attendance::texts
