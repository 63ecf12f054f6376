#pragma once
// The web client packed into the executable: exact keys ("/index.html") to Brotli streams.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <optional>
#include <string_view>

namespace bramlyne {

struct AssetEntry {
  const char* key;            // "/js/native.js"
  const unsigned char* data;  // one complete Brotli stream
  std::size_t size;           // compressed bytes
  std::size_t plainSize;      // bytes after decompression
};

class AssetTable {
 public:
  // `entries` must be sorted by key (byte order); the table does not own them.
  AssetTable(const AssetEntry* entries, std::size_t count) : entries_(entries), count_(count) {}

  std::size_t size() const { return count_; }
  const AssetEntry& at(std::size_t i) const { return entries_[i]; }

  // Exact, case-sensitive match of a key with its leading "/".
  const AssetEntry* find(std::string_view key) const;

  struct Resolved {
    QString key;
    QByteArray body;
    QByteArray contentType;
  };
  // Resolves a request path as the shell serves it: one trailing "/" dropped, "" is
  // index.html, then the path, path + ".html", path + "/index.html", then "index.html".
  // nullopt when nothing resolves or the stored stream does not decompress.
  std::optional<Resolved> resolve(const QString& path) const;
  // Same, from a request URL; the query and fragment are never part of the key.
  std::optional<Resolved> resolve(const QUrl& url) const { return resolve(url.path(QUrl::FullyDecoded)); }

  // Which entry a path resolves to, without decompressing.
  const AssetEntry* lookup(const QString& path) const;

  // A fresh buffer per call; nullopt for a corrupt stream or a size that does not match.
  static std::optional<QByteArray> decompress(const AssetEntry& entry);
  static QByteArray contentType(std::string_view key);

 private:
  const AssetEntry* entries_;
  std::size_t count_;
};

// The table built from the web client at build time (defined in the generated source).
const AssetTable& embeddedAssetTable();

}  // namespace bramlyne
