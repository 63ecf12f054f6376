#pragma once
// Saved passwords in the desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain:
// one item per exact user name under the service "com.bramlyne.native". Every call is
// asynchronous and answers when the store does; there is no fallback to files.
#include "core/host_services.h"

#include <memory>

namespace bramlyne::platform {

// The raw store: no limits of its own. Use makeSavedPasswordStore() in the host.
class KeychainStore final : public CredentialStore {
 public:
  void read(const QString& username, ReplyFn done) override;
  void write(const QString& username, const QString& password, ReplyFn done) override;
  void remove(const QString& username, ReplyFn done) override;
};

// The host's store: the user-name and password limits checked first, then KeychainStore.
std::unique_ptr<CredentialStore> makeSavedPasswordStore();

}  // namespace bramlyne::platform
