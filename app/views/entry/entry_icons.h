// Material icon glyphs the entry screen needs beyond the shared set.
#pragma once

#include "app/views/ui/icons.h"

namespace orv::entry::glyph {

inline constexpr ui::Icon BluetoothDisabled = ui::Icon(0xe1a9);
inline constexpr ui::Icon HeadsetOff = ui::Icon(0xe33a);
inline constexpr ui::Icon DoNotDisturbOn = ui::Icon(0xe644);
inline constexpr ui::Icon NotificationsOff = ui::Icon(0xe7f6);
inline constexpr ui::Icon Fullscreen = ui::Icon(0xe5d0);
inline constexpr ui::Icon ExitToApp = ui::Icon(0xe879);
inline constexpr ui::Icon Public = ui::Icon(0xe80b);
inline constexpr ui::Icon WebAsset = ui::Icon(0xe069);
inline constexpr ui::Icon Key = ui::Icon(0xe73c);
inline constexpr ui::Icon AdminPanel = ui::Icon(0xef3d);

}  // namespace orv::entry::glyph
