// Identifiers of DocSnap's controls and menu items, which its window and the tests that drive it
// share.
#pragma once

namespace docsnap::command {

inline constexpr int kZoomIn = 101;   // "放大"
inline constexpr int kZoomOut = 102;  // "缩小"
inline constexpr int kRotateLeft = 103;
inline constexpr int kRotateRight = 104;
inline constexpr int kFitToWindow = 105;
inline constexpr int kActualSize = 106;
inline constexpr int kSettingsDialog = 107;
inline constexpr int kDevices = 110;
inline constexpr int kResolutions = 111;
inline constexpr int kCropModes = 112;
inline constexpr int kCapture = 120;
inline constexpr int kCaptureCard = 121;
inline constexpr int kJoinVertical = 122;
inline constexpr int kJoinHorizontal = 123;
inline constexpr int kJoinFirstTwo = 124;
inline constexpr int kExit = 125;
inline constexpr int kStatusBar = 130;

// popGrid's items.
inline constexpr int kMenuShow = 201;
inline constexpr int kMenuFolder = 202;
inline constexpr int kMenuDelete = 203;
inline constexpr int kMenuClear = 204;

}  // namespace docsnap::command
