#include "platform/keychain_store.h"

#include "core/saved_passwords.h"

#include <qt6keychain/keychain.h>

namespace bramlyne::platform {
namespace {

template <typename JobT>
JobT* makeJob(const QString& username) {
  auto* job = new JobT(QLatin1String(kCredentialService));
  job->setKey(username);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // never a plain file when the Secret Service is missing
  return job;
}

}  // namespace

void KeychainStore::read(const QString& username, ReplyFn done) {
  auto* job = makeJob<QKeychain::ReadPasswordJob>(username);
  QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
    switch (job->error()) {
      case QKeychain::NoError: {
        // Shares the job's own buffer: wiping it zeroes the job's copy too.
        QByteArray bytes = job->binaryData();
        auto password = decodeSavedPassword(bytes);
        wipe(bytes);
        if (!password) return done(Reply::failure(QLatin1String(kBadEncodingText)));
        Reply reply = Reply::success(*password);
        wipe(*password);
        done(std::move(reply));
        return;
      }
      case QKeychain::EntryNotFound: done(Reply::success()); return;
      default: done(Reply::failure(job->errorString())); return;
    }
  });
  job->start();
}

void KeychainStore::write(const QString& username, const QString& password, ReplyFn done) {
  auto* job = makeJob<QKeychain::WritePasswordJob>(username);
  // The job keeps a UTF-8 copy of its own (the library's, out of our reach once handed over).
  job->setTextData(password);
  QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
    done(job->error() == QKeychain::NoError ? Reply::success() : Reply::failure(job->errorString()));
  });
  job->start();
}

void KeychainStore::remove(const QString& username, ReplyFn done) {
  auto* job = makeJob<QKeychain::DeletePasswordJob>(username);
  QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
    const auto error = job->error();
    done(error == QKeychain::NoError || error == QKeychain::EntryNotFound ? Reply::success()
                                                                         : Reply::failure(job->errorString()));
  });
  job->start();
}

std::unique_ptr<CredentialStore> makeSavedPasswordStore() {
  return std::make_unique<CheckedCredentialStore>(std::make_unique<KeychainStore>());
}

}  // namespace bramlyne::platform
