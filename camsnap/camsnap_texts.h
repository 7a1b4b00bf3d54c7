// Every text CamSnap shows, and its fixed file names, as its users know them (UTF-8).
#pragma once

#include <string_view>

namespace camsnap::texts {

inline constexpr std::string_view kTitle = "摄像头拍照";

inline constexpr std::string_view kVideoLabel = "视频摄像中";
inline constexpr std::string_view kPreviewLabel = "照片预览";
inline constexpr std::string_view kCutGroup = "照片裁剪";
inline constexpr std::string_view kButtonCapture = "拍照--预览";
inline constexpr std::string_view kButtonSave = "另存为...";
inline constexpr std::string_view kButtonOk = "确定返回";
inline constexpr std::string_view kButtonVideoFormat = "视频格式";
inline constexpr std::string_view kButtonVideoSource = "视频调整";
inline constexpr std::string_view kButtonClose = "退出";

inline constexpr std::string_view kSaveTitle = "保存照片";
inline constexpr std::string_view kJpegFilterName = "JPEG Image File (*.jpg)";
inline constexpr std::string_view kJpegFilterPattern = "*.jpg";
inline constexpr std::string_view kBitmapFilterName = "Bitmaps (*.bmp)";
inline constexpr std::string_view kBitmapFilterPattern = "*.bmp";

inline constexpr std::string_view kCannotOpenCamera = "无法打开摄像头！确认是否安装？";
inline constexpr std::string_view kCannotOpenCameraCaption = "打开设备";
inline constexpr std::string_view kGrabFailed = "拍摄失败！";
inline constexpr std::string_view kGrabFailedCaption = "拍照";
inline constexpr std::string_view kNoPicture = "没有图片来源！";
inline constexpr std::string_view kSavePictureCaption = "保存图片";
// About a return file left from an earlier run: the caption, and the texts before its path (and
// the system's reason).
inline constexpr std::string_view kEarlierPortraitCaption = "照片文件";
inline constexpr std::string_view kEarlierPortraitStays = "无法删除上次留下的照片文件：";
inline constexpr std::string_view kEarlierPortraitNotThisRun =
    "上次留下的照片文件仍无法删除，它不是本次拍摄的照片：";

// The portrait handed back to whoever started the program.
inline constexpr std::string_view kReturnFile = "c:\\mypictemp.bmp";
// The frame grab, in the program folder.
inline constexpr std::string_view kCaptureFile = "Capture.bmp";

}  // namespace camsnap::texts
