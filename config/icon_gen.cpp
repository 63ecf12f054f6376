// Build-time generator of the packaging icons (hicolor PNGs) from the brand mark.
#include "platform/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_gen <output folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  for (int s : {16, 32, 48, 64, 128, 256}) {
    if (!bramlyne::platform::brandMark(s).save(out + QStringLiteral("/%1x%1.png").arg(s))) return 1;
  }
  return 0;
}
