#include "platform/quit_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace bramlyne::platform {
namespace {

// Calls the caller's callback at most once, whichever of answer or destruction comes first.
class OneShot {
 public:
  explicit OneShot(std::function<void(bool)> done) : done_(std::move(done)) {}
  void answer(bool quit) {
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    done(quit);
  }

 private:
  std::function<void(bool)> done_;
};

}  // namespace

void NativeQuitDialog::ask(std::function<void(bool quit)> done) {
  auto once = std::make_shared<OneShot>(std::move(done));
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    once->answer(false);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QLatin1String(kQuitDialogTitle),
                              QLatin1String(kQuitDialogMessage), QMessageBox::NoButton, nullptr);
  QPushButton* quit = box->addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(quit);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setAttribute(Qt::WA_QuitOnClose, false);  // closing it is never the last window closing
  QObject::connect(box, &QDialog::finished, box, [box, quit, once] { once->answer(box->clickedButton() == quit); });
  QObject::connect(box, &QObject::destroyed, [once] { once->answer(false); });
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace bramlyne::platform
