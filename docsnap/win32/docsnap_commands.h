// Identifiers of DocSnap's controls and menu items, which its window and the tests that drive it
// share.
#pragma once

namespace docsnap::command {

// The names of the zoom buttons are the reverse of their captions.
inline constexpr int btnZoomOut = 101;  // "放大"
inline constexpr int btnZoomIn = 102;   // "缩小"
inline constexpr int btnRotateL = 103;
inline constexpr int btnRotateR = 104;
inline constexpr int btnBestSize = 105;
inline constexpr int btnTrueSize = 106;
inline constexpr int btnImageSetting = 107;
inline constexpr int cbxDev = 110;
inline constexpr int cbxRes = 111;
inline constexpr int cbxCaiQie = 112;
inline constexpr int btnPaizhao = 120;
inline constexpr int btnPaiID = 121;
inline constexpr int rbtn_1 = 122;
inline constexpr int rbtn_2 = 123;
inline constexpr int btnComPic = 124;
inline constexpr int btnClose = 125;
inline constexpr int sBar = 130;

// popGrid's items.
inline constexpr int menu_Show = 201;
inline constexpr int menu_Path = 202;
inline constexpr int menu_DelFile = 203;
inline constexpr int menu_ClearFile = 204;

}  // namespace docsnap::command
