// Every text DocSnap shows or writes as its own: captions, labels, menu items, messages, the
// settings file's section and keys and the picture folder's names. UTF-8.
#pragma once

#include <array>
#include <string_view>

namespace docsnap::texts {

inline constexpr std::string_view kWindowCaption = "图像拍摄";
inline constexpr std::string_view kMessageCaption = "系统提示";

// The view buttons below the live picture, left to right.
inline constexpr std::string_view kZoomIn = "放大";
inline constexpr std::string_view kZoomOut = "缩小";
inline constexpr std::string_view kRotateLeft = "左旋";
inline constexpr std::string_view kRotateRight = "右旋";
inline constexpr std::string_view kFitToWindow = "适合大小";
inline constexpr std::string_view kActualSize = "实际大小";
inline constexpr std::string_view kSettingsDialog = "参数设置";

// The right panel.
inline constexpr std::string_view kDeviceLabel = "设备";
inline constexpr std::string_view kResolutionLabel = "分辨率";
inline constexpr std::string_view kCropLabel = "是否裁切";
inline constexpr std::array<std::string_view, 3> kCropModes = {"不裁切", "自动裁切", "手动裁切"};
inline constexpr std::string_view kCapture = "拍照";
inline constexpr std::string_view kCardNote = "*会自动将身份证2面垂直合并*";
inline constexpr std::string_view kCaptureCard = "拍身份证";
inline constexpr std::string_view kJoinVertical = "垂直合并";
inline constexpr std::string_view kJoinHorizontal = "水平合并";
inline constexpr std::string_view kJoinFirstTwo = "合并前2张图片";
inline constexpr std::string_view kExit = "退出";

// The status bar's first panel.
inline constexpr std::string_view kOpenSucceeded = "开启设备成功!";
inline constexpr std::string_view kOpenFailed = "开启设备失败!";
inline constexpr std::string_view kClosed = "关闭设备";
// The second panel, before the path and the system's reason.
inline constexpr std::string_view kFolderFailed = "图片目录操作失败：";

// The picture strip and its popup menu.
inline constexpr std::string_view kStripHint = "右键弹出可以进行图片的删除、清空和查看";
inline constexpr std::string_view kMenuShow = "显示大图";
inline constexpr std::string_view kMenuFolder = "打开图片所在目录";
inline constexpr std::string_view kMenuDelete = "删除";
inline constexpr std::string_view kMenuClear = "清空";

// Message boxes.
inline constexpr std::string_view kFileMissing = "文件不存在！";
inline constexpr std::string_view kConfirmDelete = "确定删除选定的文件？";
inline constexpr std::string_view kConfirmClear = "确定清空所有拍摄的文件？";
inline constexpr std::string_view kPlaceFront = "请先放身份证的正面后点击【确定】！";
inline constexpr std::string_view kPlaceBack = "请更换成身份证的反面后点击【确定】！";
inline constexpr std::string_view kCaptureFailed = "拍摄失败！";
inline constexpr std::string_view kNothingToJoin = "没有发现能合并的图片！";
inline constexpr std::string_view kFirstMissing = "第一张图片不存在！";
inline constexpr std::string_view kSecondMissing = "第二张图片不存在！";
inline constexpr std::string_view kJoinDone = "合并完成！";
inline constexpr std::string_view kJoinFailed = "合并失败！未生成合并后的图片，原图片已保留。";
// Before the camera control's own description of a failed call.
inline constexpr std::string_view kCameraFailed = "高拍仪控件调用失败：";
inline constexpr std::string_view kCameraMissing = "高拍仪控件未安装或无法创建";

// Files and the settings file.
inline constexpr std::string_view kPictureFolder = "DocSnap";
inline constexpr std::string_view kSettingsFile = "SysPar.ini";
inline constexpr std::string_view kSettingsSection = "DocSnap";
inline constexpr std::string_view kKeyDevice = "DevName";
inline constexpr std::string_view kKeyResolution = "DevRes";
inline constexpr std::string_view kKeyCrop = "CaiQie";
inline constexpr std::string_view kPictureExtension = ".jpg";
inline constexpr std::string_view kJoinedSuffix = "combin.jpg";

}  // namespace docsnap::texts
