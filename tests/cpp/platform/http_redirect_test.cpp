// Redirects over real sockets on loopback: the update download never follows an https page to
// plain http (a network in between could swap the installer's bytes before the signature is
// even read); the image save follows either scheme, as a browser does for an image.
#include "platform/http_get.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

using namespace bramlyne;
using namespace bramlyne::platform;

namespace {

// Sockets, timers and event loops need one application object. It keeps references to argc and
// argv, so these are static like the instance and outlive the first call.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Runs a PEM writer into a memory BIO. The data pointer belongs to the BIO, so the bytes are
// copied into the QByteArray before the BIO is freed.
QByteArray toPem(int (*write)(BIO*, void*), void* what) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio, what);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, n);
  BIO_free(bio);
  return pem;
}

// A self-signed certificate for 127.0.0.1, made for this run only.
struct Certificate {
  QByteArray cert, key;
  Certificate() {
    EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* x = X509_new();
    // The field counts from zero: 2 means version 3, the version that may carry extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago, so a small clock difference does not make it "not yet valid", until
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, k);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, and the key that signs below is the certificate's own: that makes it
    // self-signed.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // The client connects to an IP address, which is matched against the alternative name entry of
    // type IP. CA:TRUE lets the same certificate stand as the trusted root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      // X509_add_ext stores a copy, so this extension is still ours to free; -1 appends it after
      // the others.
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would break it.
    X509_sign(x, k, EVP_sha256());
    cert = toPem([](BIO* b, void* p) { return PEM_write_bio_X509(b, static_cast<X509*>(p)); }, x);
    key = toPem(
        [](BIO* b, void* p) {
          return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(p), nullptr, nullptr, 0, nullptr, nullptr);
        },
        k);
    X509_free(x);
    EVP_PKEY_free(k);
  }
};

// Answers the request on the socket with `response` once its head has arrived, and counts it.
void answer(QTcpSocket* socket, QByteArray response, int* served) {
  // The lambda is mutable and owns `head`, so a request that arrives in several pieces is gathered
  // across calls until the blank line ending its head is seen.
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, response, served, head = QByteArray()]() mutable {
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) return;
    ++*served;
    socket->write(response);
    // Closes only after the pending bytes are written, so the response is not cut off.
    socket->disconnectFromHost();
  });
}

struct Outcome {
  bool done = false;
  int status = 0;
  QString error;
  int tlsRequests = 0;  // none: the TLS side failed, and the refusal proves nothing
  int plainRequests = 0;
};

// Runs one download from a TLS server whose only answer is a redirect to a plain HTTP server. The
// two request counters show how far the client went: 1 and 0 means it stopped at the redirect, 1
// and 1 that it followed.
Outcome fetchThroughDowngrade(QtHttpGet::Redirects policy) {
  app();
  const Certificate certificate;
  QTemporaryDir dir;
  const QString authority = dir.filePath(QStringLiteral("ca.pem"));
  QFile f(authority);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(certificate.cert);
  f.close();
  // OpenSSL takes its default CA file from this variable, so it is set before the request starts;
  // the temporary directory lives until the function returns.
  qputenv("SSL_CERT_FILE", QFile::encodeName(authority));

  // Declared before the servers, whose handlers hold pointers to its counters, so it outlives
  // them.
  Outcome out;
  QTcpServer plain;
  EXPECT_TRUE(plain.listen(QHostAddress::LocalHost));
  QObject::connect(&plain, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, hence the loop.
    while (QTcpSocket* s = plain.nextPendingConnection())
      answer(s, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", &out.plainRequests);
  });

  QSslServer tls;
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(QSslCertificate(certificate.cert, QSsl::Pem));
  config.setPrivateKey(QSslKey(certificate.key, QSsl::Ec, QSsl::Pem));
  tls.setSslConfiguration(config);
  EXPECT_TRUE(tls.listen(QHostAddress::LocalHost));
  // The port is picked by the system on listen, so the plain server must be listening before this
  // address is built.
  const QByteArray location = "http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/a.exe";
  QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
    while (QTcpSocket* s = tls.nextPendingConnection())
      answer(s, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
             &out.tlsRequests);
  });

  QNetworkAccessManager network;
  QtHttpGet http(network, policy);
  QEventLoop loop;
  http.get(QStringLiteral("https://127.0.0.1:%1/a.exe").arg(tls.serverPort()),
           {[&](int status, std::optional<std::uint64_t>) { out.status = status; }, [](const QByteArray&) {},
            [&] {
              out.done = true;
              loop.quit();
            },
            [&](const QString& error) {
              // An error without text gets a placeholder, so that an empty `error` can only mean
              // that no error was reported.
              out.error = error.isEmpty() ? QStringLiteral("(no text)") : error;
              out.done = true;
              loop.quit();
            },
            nullptr});
  // Only a hung transfer meets this limit; a finished one quits the loop at once.
  QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
  // If a callback already ran inside get(), its quit() came before the loop started and had no
  // effect; entering the loop then would wait for the timer.
  if (!out.done) loop.exec();
  qunsetenv("SSL_CERT_FILE");
  return out;
}

}  // namespace

TEST(HttpRedirect, UpdateDownloadRefusesHttpsToHttp) {
  const Outcome out = fetchThroughDowngrade(QtHttpGet::Redirects::NoDowngrade);
  ASSERT_TRUE(out.done);
  // Shows that the TLS handshake worked and the redirect was served, so the error below comes from
  // what followed.
  EXPECT_EQ(out.tlsRequests, 1) << out.error.toStdString();
  EXPECT_FALSE(out.error.isEmpty());
  EXPECT_NE(out.status, 200);
  EXPECT_EQ(out.plainRequests, 0);
}

TEST(HttpRedirect, ImageSaveFollowsHttpsToHttp) {
  const Outcome out = fetchThroughDowngrade(QtHttpGet::Redirects::HttpOrHttps);
  ASSERT_TRUE(out.done);
  EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.plainRequests, 1);
}
