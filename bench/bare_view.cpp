// Baseline: the least a Qt WebEngine program does to show the same page from the same scheme:
// its window maps once the page has loaded.
#include "core/asset_table.h"

#include <QApplication>
#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {
// Answers requests for the custom scheme from the embedded asset table. A request that resolves to
// nothing, or whose stored stream does not decompress, fails as not found.
class Handler final : public QWebEngineUrlSchemeHandler {
 public:
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto r = bramlyne::embeddedAssetTable().resolve(job->requestUrl());
    if (!r) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    // The buffer is a child of the job, so it stays alive while the job reads from it and is
    // deleted with it.
    auto* b = new QBuffer(job);
    b->setData(r->body);
    b->open(QIODevice::ReadOnly);
    job->reply(r->contentType, b);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QWebEngineUrlScheme scheme("bramlyne");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  // Qt WebEngine needs custom schemes registered before the application object exists, and the
  // attribute below must be set before it too.
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  Handler handler;
  // Locals are destroyed in reverse order: the view and its child page go first, then the profile,
  // then the handler the profile points to.
  QWebEngineProfile profile(QStringLiteral("bench"));
  profile.installUrlSchemeHandler("bramlyne", &handler);
  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  view.resize(384, 488);
  QObject::connect(page, &QWebEnginePage::loadFinished, &view, [&view] { view.show(); });
  page->load(QUrl(QStringLiteral("bramlyne://app/index.html")));
  return app.exec();
}
