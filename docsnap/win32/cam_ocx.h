// The document camera's control as COM sees it: its class and its default dispatch interface,
// shared by the window that hosts it and the substitute that stands in for it.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace docsnap {

// {CE2D72F2-AD28-4013-A24B-C3F76C5A1944}
inline constexpr CLSID kCamOcxClassId = {
    0xCE2D72F2, 0xAD28, 0x4013, {0xA2, 0x4B, 0xC3, 0xF7, 0x6C, 0x5A, 0x19, 0x44}};
// {35BADC94-39F9-447B-9750-4B3127826F75}, a dispatch interface: reached through IDispatch::Invoke.
inline constexpr IID kCamOcxDispatchId = {
    0x35BADC94, 0x39F9, 0x447B, {0x97, 0x50, 0x4B, 0x31, 0x27, 0x82, 0x6F, 0x75}};

}  // namespace docsnap
