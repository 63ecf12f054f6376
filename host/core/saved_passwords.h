#pragma once
// Saved passwords: one credential per exact user name under the application identifier.
// The limits are checked here, before the store is touched, so every store behaves alike.
#include "core/host_services.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace bramlyne {

inline constexpr char kCredentialService[] = "com.bramlyne.native";
inline constexpr qsizetype kMaxUsernameBytes = 513;       // UTF-8
inline constexpr qsizetype kMaxPasswordCodeUnits = 1280;  // UTF-16

// The store entry of one user name, taken exactly as given (no folding, trimming or filtering).
struct CredentialEntry {
  QString username;
  // "<username>.com.bramlyne.native": the label the credential is stored under.
  QString targetName() const;
};

// nullopt with `error` set when the name is over the limit.
std::optional<CredentialEntry> credentialEntry(const QString& username, QString* error);
// The password's own limit, for a write; nullopt when it fits, else the too-long text.
std::optional<QString> passwordTooLong(const QString& password);

// A stored secret as text: strict UTF-8, or nullopt (the bad-encoding case) for bytes that are
// not valid UTF-8, such as an item another program wrote under our service and name.
std::optional<QString> decodeSavedPassword(const QByteArray& utf8);
inline constexpr char kBadEncodingText[] = "The saved password is not valid UTF-8 text";

// Overwrites a secret's buffer in place before it is freed, every holder of that shared buffer
// included: only for buffers no one needs any more.
void wipe(QByteArray& bytes);
void wipe(QString& text);

// A credential store that checks the limits and then hands the call to `backend`. A call
// over a limit answers the too-long text and never reaches the backend.
class CheckedCredentialStore final : public CredentialStore {
 public:
  explicit CheckedCredentialStore(std::unique_ptr<CredentialStore> backend);
  void read(const QString& username, ReplyFn done) override;
  void write(const QString& username, const QString& password, ReplyFn done) override;
  void remove(const QString& username, ReplyFn done) override;

 private:
  std::unique_ptr<CredentialStore> backend_;
};

}  // namespace bramlyne
