#pragma once
#include <QIcon>
#include <QImage>

namespace bramlyne::platform {
// The brand mark (a blue ring with a light grey arc on its upper left) at `size` pixels,
// 8-bit RGBA on transparent. At 16 px it is the default window icon and the tray icon.
QImage brandMark(int size);
QIcon appIcon();
}
