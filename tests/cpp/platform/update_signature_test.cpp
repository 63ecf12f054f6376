// The signature block at the end of an installer: every file that is not exactly a block signed
// by the publisher key over the bytes before it and a well-formed version is refused.
#include "platform/update_installer.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>

using namespace bramlyne::platform;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A failed key generation gives a null pointer, which the tests catch with ASSERT_TRUE before
// using the key.
Key makeKey(const char* type) { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, type), EVP_PKEY_free); }
// The bit count is read as a size_t from variable arguments, where nothing converts a plain int,
// so the cast is needed.
Key makeRsaKey() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)), EVP_PKEY_free); }

// Writes only the public half, the form in which verify() is given the key. The bytes are copied
// out before the BIO that owns them is freed.
QByteArray publicPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, n);
  BIO_free(bio);
  return pem;
}

// No digest is named because Ed25519 takes the whole message in one call and does its own hashing.
// `length` goes in as the buffer's size and comes back as the signature's, which must fill the
// buffer exactly.
QByteArray sign(EVP_PKEY* key, const QByteArray& message) {
  QByteArray signature(kSignatureSize, '\0');
  size_t length = size_t(signature.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
  EVP_MD_CTX_free(ctx);
  EXPECT_TRUE(ok && length == size_t(kSignatureSize));
  return signature;
}

// The installer bytes, then the block: the signature over body + field, the field, the magic.
QByteArray signedFile(EVP_PKEY* key, const QByteArray& body, const QByteArray& field,
                      const QByteArray& magic = QByteArray(kSignatureMagic, 16)) {
  // The magic lies outside the signed bytes, so a case can change it and still carry a valid
  // signature.
  return body + sign(key, body + field) + field + magic;
}

// Pads with NUL up to the field size: "1.2.3" becomes 5 characters and 11 NULs in a field of 16.
QByteArray versionField(const char* text) {
  QByteArray field(text);
  field.resize(kVersionFieldSize, '\0');
  return field;
}

// The file is taken by value, so data() gives a writable buffer of this call's own and the
// caller's bytes stay as they were.
std::optional<QString> verify(QByteArray file, const QByteArray& pem) {
  return verifySignedInstaller(reinterpret_cast<unsigned char*>(file.data()), std::size_t(file.size()), pem);
}

}  // namespace

TEST(UpdateSignature, RefusesEveryMalformedBlock) {
  const Key key = makeKey("ED25519");
  ASSERT_TRUE(key);
  const QByteArray pem = publicPem(key.get());
  const QByteArray body("#!/bin/sh\necho installer\n");
  const QByteArray good = signedFile(key.get(), body, versionField("1.2.3"));
  // The unchanged file has to pass first; otherwise the refusals below could come from a broken
  // helper.
  ASSERT_EQ(verify(good, pem), QStringLiteral("1.2.3"));

  QByteArray flippedBody = good;
  // Flips the lowest bit of one byte, turning the b of /bin into c; the length and the block stay
  // the same.
  flippedBody[3] = char(flippedBody[3] ^ 1);
  QByteArray flippedVersion = good;
  // The version field starts right after the body and the signature, so this index is its first
  // character.
  flippedVersion[body.size() + kSignatureSize] = '9';  // "9.2.3": the signature no longer covers it

  // The cases with an odd version or magic are signed over exactly the bytes they contain, so the
  // signature is not what refuses them. Only the last two leave a stale signature behind. The
  // short file is cut at the front: its magic and version are whole, but the signature lacks its
  // first byte.
  struct Case {
    const char* what;
    QByteArray file;
  } cases[] = {
      {"empty file", QByteArray()},
      {"one byte short of a block", good.right(kSignatureBlockSize - 1)},
      {"magic in lower case", signedFile(key.get(), body, versionField("1.2.3"), "bramlyne-ed25519")},
      {"magic of another scheme",
       signedFile(key.get(), body, versionField("1.2.3"), QByteArray("BRAMLYNE-ED448\0\0", 16))},
      {"magic not at the very end", good + '\n'},
      {"empty version", signedFile(key.get(), body, versionField(""))},
      {"text after a NUL", signedFile(key.get(), body, QByteArray("1.2\0x", 5) + QByteArray(11, '\0'))},
      {"blank in the version", signedFile(key.get(), body, versionField("1.2 beta"))},
      {"slash in the version", signedFile(key.get(), body, versionField("../1"))},
      {"byte above ASCII", signedFile(key.get(), body, versionField("1.2\xc3\xa9"))},
      {"version padded with blanks", signedFile(key.get(), body, QByteArray("1.2.3") + QByteArray(11, ' '))},
      {"changed installer byte", flippedBody},
      {"changed version after signing", flippedVersion},
  };
  for (const Case& c : cases) EXPECT_EQ(verify(c.file, pem), std::nullopt) << c.what;
}

TEST(UpdateSignature, AcceptsTheBoundaryShapes) {
  const Key key = makeKey("ED25519");
  ASSERT_TRUE(key);
  const QByteArray pem = publicPem(key.get());
  // Nothing before the block, and a version filling the whole field with no NUL.
  EXPECT_EQ(verify(signedFile(key.get(), QByteArray(), versionField("1")), pem), QStringLiteral("1"));
  // The version is 16 characters long, so no NUL ends it and the reader has to stop at the field's
  // size.
  EXPECT_EQ(verify(signedFile(key.get(), "x", "2026.12.16-rc+7A"), pem), QStringLiteral("2026.12.16-rc+7A"));
}

TEST(UpdateSignature, RefusesAnyOtherKey) {
  const Key publisher = makeKey("ED25519");
  const Key other = makeKey("ED25519");
  // For EC keys the extra argument is the curve's name, which makeKey does not pass.
  const Key ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  const Key rsa = makeRsaKey();
  const Key ed448 = makeKey("ED448");
  ASSERT_TRUE(publisher && other && ec && rsa && ed448);
  const QByteArray file = signedFile(publisher.get(), "installer", versionField("2.0"));
  ASSERT_EQ(verify(file, publicPem(publisher.get())), QStringLiteral("2.0"));

  // The file stays the one accepted just above and only the key changes, so a refusal can only
  // come from the key. The last two entries yield no key at all.
  const struct {
    const char* what;
    QByteArray pem;
  } keys[] = {
      {"another Ed25519 key", publicPem(other.get())},
      {"an EC P-256 key", publicPem(ec.get())},
      {"an RSA key", publicPem(rsa.get())},
      {"an Ed448 key", publicPem(ed448.get())},
      {"no key", QByteArray()},
      {"not a PEM", QByteArray("-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n")},
  };
  for (const auto& k : keys) EXPECT_EQ(verify(file, k.pem), std::nullopt) << k.what;
}
