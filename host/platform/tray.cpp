/*
 * Shows the tray icon and passes clicks and menu choices on to the shared tray handlers. It
 * translates Qt's activation reasons and menu actions into the values those handlers expect, and
 * supplies the quit steps as a callback.
 */
#include "platform/tray.h"

#include "core/tray_policy.h"
#include "platform/quit_fallback.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace bramlyne::platform {
namespace {

TrayActivation activationOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return TrayActivation::Primary;
    case QSystemTrayIcon::Context: return TrayActivation::Context;
    case QSystemTrayIcon::DoubleClick: return TrayActivation::DoubleClick;
    case QSystemTrayIcon::MiddleClick: return TrayActivation::Middle;
    // Leaves the switch so that this value and any number outside the enum share the return below.
    case QSystemTrayIcon::Unknown: break;
  }
  return TrayActivation::Unknown;
}

}  // namespace

Tray::Tray(const QIcon& icon, WindowShell& windows, QuitDialog& quitDialog,
           std::function<void()> emitQuitRequested, QObject* parent)
    : QObject(parent),
      windows_(windows),
      quitDialog_(quitDialog),
      emitQuitRequested_(std::move(emitQuitRequested)),
      menu_(new QMenu),
      icon_(new QSystemTrayIcon(icon, this)) {
  menu_->setSeparatorsCollapsible(false);
  for (const auto& item : kTrayMenu) {
    QAction* action = menu_->addAction(QString::fromUtf8(item.text));
    // The id is copied into the lambda, which outlives this loop.
    const QString id = QLatin1String(item.id);
    connect(action, &QAction::triggered, this, [this, id] { chooseMenuItem(id); });
  }
  icon_->setToolTip(QLatin1String(kTrayTooltip));
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    handleTrayIconEvent(trayPointerEventFor(activationOf(reason)), windows_);
  });
  icon_->show();
}

Tray::~Tray() {
  // The icon goes first because it still points to the menu. setContextMenu takes no ownership and
  // the menu has no parent, so it is deleted by hand.
  delete icon_;
  delete menu_;
}

void Tray::chooseMenuItem(const QString& id) {
  handleTrayMenuEvent(id, windows_, [this] {
    trayQuitFlow(quitDialog_, emitQuitRequested_,
                 [] { startQuitFallback(std::chrono::duration_cast<std::chrono::milliseconds>(kQuitFallbackDelay)); });
  });
}

}  // namespace bramlyne::platform
