#include "platform/startup.h"

#include "core/app_record.h"
#include "core/asset_table.h"
#include "core/fatal.h"
#include "core/render_backend.h"
#include "platform/app_icon.h"
#include "platform/app_scheme.h"
#include "platform/host.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bramlyne::platform {

namespace {

struct ConfigJob {
  const AssetTable* assets;
  AppContext* result;
};

void* generateAppContextShim(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    *job->result = generateAppContext(*job->assets);
  } catch (const std::exception& e) {
    failFast(e.what());
  } catch (...) {
    failFast("unknown error while generating the application context");
  }
  return nullptr;
}

// Built on a thread of its own with an 8 MiB stack, while the main thread waits.
AppContext buildContext(const AssetTable& assets) {
  AppContext ctx;
  ConfigJob job{&assets, &ctx};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, generateAppContextShim, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) failFast(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "gen-app-context");
  pthread_join(thread, nullptr);
  return ctx;
}

void setEnvOrDie(const char* name, std::string_view value) {
  const std::string v(value);
  if (::setenv(name, v.c_str(), 1) != 0)
    failFast(std::string("unable to set ") + name + "=" + v + ": " + std::strerror(errno));
}

// A Qt fatal error before the loop runs (no display, no platform plugin) is a failed build of
// the application.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtFatalMsg) failFast(("error while building Bramlyne Native: " + msg).toStdString());
}

// The system's OpenGL renderer, from a throw-away context; nullopt when there is no OpenGL.
std::optional<QString> openGlRenderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::optional<QString> renderer = name ? std::optional(QString::fromUtf8(name)) : std::nullopt;
  context.doneCurrent();
  return renderer;
}

// Before the first view exists: software rasterisers draw the scene graph for less memory and
// a quicker start through Qt Quick's own software path.
void chooseQuickBackend() {
  const std::optional<QString> renderer = openGlRenderer();
  const QuickBackend backend = quickBackendFor(renderer);
  if (backend == QuickBackend::Software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::fprintf(stderr, "%s\n", qPrintable(quickBackendNote(renderer, backend)));
}

}  // namespace

int run() {
  // First, before any web view can exist; an inherited value is replaced.
  setEnvOrDie(std::string(kBrowserArgumentsVariable).c_str(), kBrowserArguments);
  // Window positions, always-on-top and input injection need X11.
  setEnvOrDie("QT_QPA_PLATFORM", "xcb");
  // Chromium's sandbox cannot start as root.
  if (::geteuid() == 0) setEnvOrDie("QTWEBENGINE_DISABLE_SANDBOX", "1");

  // The host keeps no log: not even the engine's start-up report.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\nqt.webenginecontext.debug=false"));
  registerAppScheme();
  const AppContext ctx = buildContext(embeddedAssetTable());

  // Qt WebEngine reads Chromium switches from the application's argument list; the host's own
  // command line is never passed on.
  static std::vector<std::string> args = [] {
    std::vector<std::string> a{"BramlyneNative"};
    for (std::string_view rest = kBrowserArguments; !rest.empty();) {
      const size_t end = std::min(rest.find(' '), rest.size());
      if (end > 0) a.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // The windows keep their timers and animation frames at full rate while hidden.
    for (const char* s : {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                          "--disable-backgrounding-occluded-windows"})
      a.emplace_back(s);
    return a;
  }();
  static std::vector<char*> argv = [] {
    std::vector<char*> v;
    for (std::string& s : args) v.push_back(s.data());
    v.push_back(nullptr);
    return v;
  }();
  static int argc = int(argv.size()) - 1;

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
  QApplication app(argc, argv.data());
  qInstallMessageHandler(previous);
  chooseQuickBackend();
  QApplication::setApplicationName(ctx.productName);
  QApplication::setApplicationVersion(ctx.version);
  QApplication::setOrganizationName(QStringLiteral("Bramlyne"));
  QApplication::setDesktopFileName(ctx.identifier);
  QApplication::setWindowIcon(appIcon());
  // The tray keeps the process alive while every window is hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  Host host(ctx);
  QTimer::singleShot(0, &host, [&host] {
    const QString error = host.setup();
    if (!error.isEmpty()) failFast(("error while running setup hook: " + error).toStdString());
  });
  return app.exec();
}

}  // namespace bramlyne::platform
