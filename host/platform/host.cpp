#include "platform/host.h"

#include "platform/app_window.h"
#include "platform/shell.h"

namespace bramlyne::platform {

Host::Host(const AppContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), shell_(std::make_unique<Shell>(ctx, folders_)) {}

Host::~Host() = default;

QString Host::setup() {
  // The slot only decides where the main window keeps its web data; it is held until exit.
  slot_ = takeInstanceSlot(folders_, opener_);

  if (const WindowConfig* main = ctx_.window(QStringLiteral("main"))) {
    const auto folder = mainWindowDataFolder(slot_.number, folders_);
    QString error;
    if (!shell_->createAppWindow(*main, main->url, folder, &error)) return error;
  }
  return {};
}

}  // namespace bramlyne::platform
