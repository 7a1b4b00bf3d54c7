// Every text the download programs show or send as their own: captions, messages, file names and
// the program-wide user values set at start. UTF-8.
#pragma once

#include <string_view>

namespace attendance::texts {

inline constexpr std::string_view kCaption = "系统提示";

// Start-up messages of the data module.
inline constexpr std::string_view kPasswordRejected = "系统连接服务端出错:认证密码错误！";
inline constexpr std::string_view kDatabaseError = "数据库连接出错！";
// "\n\r" in this order, not "\r\n": the message's own text, by which users and support staff
// know it; do not tidy the line break.
inline constexpr std::string_view kServerUnreachable =
    "系统连接服务端出错:\n\r请检查是否超过最大在线数或参数配置有误！";
// Followed by the settings file's path and what is wrong with which field.
inline constexpr std::string_view kSettingsUnusable = "连接参数文件无法使用:";

// Files in the program folder.
inline constexpr std::string_view kSettingsFileName = "dbcon.dll";
inline constexpr std::string_view kRelayHubFileName = "RelayHub.exe";

// The connection's name on the server.
inline constexpr std::string_view kConnectionName = "qxhrm";

// The download cycle's log lines, each after the current time text and built around the device
// number text (MAC002).
inline constexpr std::string_view kLogStartBefore = " 开始下载机器";
inline constexpr std::string_view kLogStartAfter = "的数据...";
inline constexpr std::string_view kLogMachine = " 机器";
inline constexpr std::string_view kLogCompleteAfter = "的数据下载完成,共";  // then the count
inline constexpr std::string_view kLogIncompleteAfter = "的数据下载失败...";
inline constexpr std::string_view kLogUnreachableAfter = "的数据下载时连接失败...";
inline constexpr std::string_view kLogRecalculationStart = " 开始处理计算考勤数据...";
inline constexpr std::string_view kLogRecalculationEnd = " 处理计算考勤数据结束...";
// The service's completion line ends with it after the count.
inline constexpr std::string_view kEllipsis = "...";
// The terminal SDK's control could not be created: TCP/IP terminals are reached over their own
// network protocol instead.
inline constexpr std::string_view kLogSdkMissingNetworkUsed =
    " 考勤机SDK控件无法创建,TCP/IP考勤机改用网络协议连接";
// The parallel mode's line at the end of a tick's downloads: terminals done (cleared), terminals
// failed, punches stored correctly and the seconds since the tick, each number after its piece.
inline constexpr std::string_view kLogTickDone = " 本轮下载结束:完成";
inline constexpr std::string_view kLogTickFailed = "台,失败";
inline constexpr std::string_view kLogTickStored = "台,存入考勤记录";
inline constexpr std::string_view kLogTickSeconds = "条,用时";
inline constexpr std::string_view kLogTickEnd = "秒";
// An error ended a cycle; the error's own text follows.
inline constexpr std::string_view kLogCycleError = " 下载出错:";
// At start, once: the terminal SDK's control cannot be created; its class, then the error code.
inline constexpr std::string_view kLogControlMissing = " 考勤设备控件无法创建:";
inline constexpr std::string_view kLogErrorCode = ",错误码 ";

// The SYSLOG row of one download: its summary's pieces, in order, and its code.
inline constexpr std::string_view kSysLogTime = "下载时间：";
inline constexpr std::string_view kSysLogDevice = ",设备";
inline constexpr std::string_view kSysLogRecords = "设备记录数据,共";
inline constexpr std::string_view kSysLogCorrect = ",正确";
inline constexpr std::string_view kSysLogError = "条,错误";
inline constexpr std::string_view kSysLogEnd = "条";
inline constexpr std::string_view kSysLogDownloadCode = "11040";

// Connection types of the device rows (MAC012_Name), compared exactly.
inline constexpr std::string_view kLinkSerial = "RS232/RS485";
inline constexpr std::string_view kLinkNetwork = "TCP/IP";
inline constexpr std::string_view kLinkUsb = "USB";
// MAC009 of a dining (canteen) terminal.
inline constexpr std::string_view kDiningTerminal = "3";
// The success text of a stored punch, and the one a blank enrolment number leaves.
inline constexpr std::string_view kPunchStored = "1";
inline constexpr std::string_view kPunchBlank = "0";

// Program-wide user values, as set at start.
inline constexpr std::string_view kSysCompanyCode = "01";
inline constexpr std::string_view kSysCompanyName = "Veltro公司";
inline constexpr std::string_view kSysUserCode = "100001";
inline constexpr std::string_view kSysLoginName = "admin";
inline constexpr std::string_view kSysUserName = "Tovan";
inline constexpr std::string_view kSysCurCompanyCode = "01";
inline constexpr std::string_view kSysCurCompanyName = "Veltro公司";

// The tray program's window, its controls and its tray icon.
inline constexpr std::string_view kMainCaption = "Veltro考勤设备自动下载系统";
inline constexpr std::string_view kButtonDown = "手动下载";
inline constexpr std::string_view kButtonExit = "退出";
inline constexpr std::string_view kMenuShowForm = "打开自动下载界面";
inline constexpr std::string_view kMenuExit = "退出";
inline constexpr std::string_view kTrayHint = "Veltro软件考勤自动下载程序";

// The download service: its name (display name the same), its hidden window's caption, and the
// confirmations of its INSTALL and UNINSTALL switches (the failures add the system's reason).
inline constexpr std::string_view kServiceName = "QXPunchFetchSvc";
inline constexpr std::string_view kServiceWindowCaption = "frmMain";
inline constexpr std::string_view kServiceInstalled = "服务安装成功";
inline constexpr std::string_view kServiceUninstalled = "服务卸载成功";
inline constexpr std::string_view kServiceInstallFailed = "服务安装失败:";
inline constexpr std::string_view kServiceUninstallFailed = "服务卸载失败:";
// The service's daily log files: Log\PunchFetchSvc-YYYYMMDD.log below the program folder.
inline constexpr std::string_view kServiceLogFolder = "Log";
inline constexpr std::string_view kServiceLogPrefix = "PunchFetchSvc-";
// To the event log when the service's setting "parallel" cannot be used, and the service stops:
// the value's registry name, then what it must be.
inline constexpr std::string_view kServiceParallelBad = "并行下载设置无效:";
inline constexpr std::string_view kServiceParallelExpected = ",应为DWORD值,从1到";
inline constexpr std::string_view kServiceIntervalBad = "下载间隔设置无效:";
// The same for its setting "live".
inline constexpr std::string_view kServiceLiveBad = "实时下载设置无效:";
inline constexpr std::string_view kServiceLiveExpected = ",应为DWORD值,0或1";
// To the event log, once per spell of lost lines: the file or folder, then the system's reason.
inline constexpr std::string_view kServiceLogWriteFailed = "日志文件无法写入:";

// Live mode: a terminal's live session, after the time text, kLogMachine and the device number.
// The loss is logged once per outage, not per try; a punch not stored is left to the scheduled
// download (the reason follows).
inline constexpr std::string_view kLogLiveUp = "的实时连接已建立";
inline constexpr std::string_view kLogLiveLost = "的实时连接中断,正在重试:";
inline constexpr std::string_view kLogLiveNotStored = "的实时考勤记录未能存入,留待定时下载:";
inline constexpr std::string_view kLogLiveBlank = "的实时考勤记录卡号为空,未存入";

}  // namespace attendance::texts
