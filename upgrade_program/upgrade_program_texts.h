// TarnwickUpgrade.exe's user-visible texts (UTF-8), together in one place.
#pragma once

namespace upgrade_program::texts {

// The window's designed caption; AppName's default in the settings file.
inline constexpr char kDesignedCaption[] = "VeltroHRM自动升级程序";
inline constexpr char kChecking[] = "正在检测更新...";
// Formatted with the number of files found.
inline constexpr char kFound[] = "检测到%d项更新.";
inline constexpr char kLatest[] = "已经是最新版本";
// lbInfo after a successful run, and the 状态 cell of a finished file.
inline constexpr char kDone[] = "更新完成";
inline constexpr char kWaiting[] = "等待更新";
inline constexpr char kUpdating[] = "正在更新";
// The 大小 cell: the whole number of KiB, then this.
inline constexpr char kKilobytes[] = " KB";
inline constexpr char kStart[] = "开始更新";
inline constexpr char kClose[] = "关闭";

// List view columns.
inline constexpr char kColumnName[] = "任务名称";
inline constexpr char kColumnSize[] = "大小";
inline constexpr char kColumnState[] = "状态";
inline constexpr char kCurrentTask[] = "当前任务:";
inline constexpr char kProgress[] = "更新进度:";

// kMissingSettingsHead + the settings file's name + kMissingSettingsTail, captioned kErrorCaption.
inline constexpr char kMissingSettingsHead[] = "配置文件'";
inline constexpr char kMissingSettingsTail[] = "没有找到!'";
inline constexpr char kErrorCaption[] = "错误:";

}  // namespace upgrade_program::texts
