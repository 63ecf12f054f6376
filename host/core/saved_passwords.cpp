#include "core/saved_passwords.h"

#include <QStringDecoder>

namespace bramlyne {

QString CredentialEntry::targetName() const {
  return QStringLiteral("%1.%2").arg(username, QLatin1String(kCredentialService));
}

std::optional<CredentialEntry> credentialEntry(const QString& username, QString* error) {
  QByteArray utf8 = username.toUtf8();
  const qsizetype bytes = utf8.size();
  wipe(utf8);
  if (bytes > kMaxUsernameBytes) {
    if (error)
      *error = QStringLiteral("Attribute 'username' is longer than the credential store's limit of %1 bytes")
                   .arg(kMaxUsernameBytes);
    return std::nullopt;
  }
  return CredentialEntry{username};
}

std::optional<QString> passwordTooLong(const QString& password) {
  if (password.size() <= kMaxPasswordCodeUnits) return std::nullopt;
  return QStringLiteral("Password is longer than the credential store's limit of %1 UTF-16 code units")
      .arg(kMaxPasswordCodeUnits);
}

std::optional<QString> decodeSavedPassword(const QByteArray& utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(utf8);
  if (decoder.hasError()) {
    wipe(text);
    return std::nullopt;
  }
  if (text.isNull()) text = QLatin1String("");  // an empty secret is an empty password
  return text;
}

// The buffer itself, shared or not: data() would detach and zero only a fresh copy, leaving
// the one the secret arrived in (a store job's, say) as it was. Static data (literals, raw
// views) is no copy of ours and may be read-only: left alone. volatile keeps the stores.
void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty() && bytes.data_ptr().isMutable()) {
    volatile char* p = const_cast<char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) p[i] = 0;
  }
  bytes.clear();
}

void wipe(QString& text) {
  if (!text.isEmpty() && text.data_ptr().isMutable()) {
    volatile char16_t* p = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.constData()));
    for (qsizetype i = 0; i < text.size(); ++i) p[i] = 0;
  }
  text.clear();
}

CheckedCredentialStore::CheckedCredentialStore(std::unique_ptr<CredentialStore> backend)
    : backend_(std::move(backend)) {}

void CheckedCredentialStore::read(const QString& username, ReplyFn done) {
  QString error;
  if (!credentialEntry(username, &error)) return done(Reply::failure(error));
  backend_->read(username, std::move(done));
}

void CheckedCredentialStore::write(const QString& username, const QString& password, ReplyFn done) {
  QString error;
  if (!credentialEntry(username, &error)) return done(Reply::failure(error));
  if (auto tooLong = passwordTooLong(password)) return done(Reply::failure(*tooLong));
  backend_->write(username, password, std::move(done));
}

void CheckedCredentialStore::remove(const QString& username, ReplyFn done) {
  QString error;
  if (!credentialEntry(username, &error)) return done(Reply::failure(error));
  backend_->remove(username, std::move(done));
}

}  // namespace bramlyne
