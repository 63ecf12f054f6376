/*
 * Turns a request path into the bytes and content type of a packed file. resolve asks lookup for
 * an entry, which tries several keys through the binary search in find, then decompresses that
 * entry into a new buffer. The entries are read in place and not changed, and find depends on
 * their byte order.
 */
#include "core/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace bramlyne {

const AssetEntry* AssetTable::find(std::string_view key) const {
  const AssetEntry* end = entries_ + count_;
  // lower_bound gives the first key not less than the wanted one, which may be a different key or
  // the end, hence the check below.
  const AssetEntry* it = std::lower_bound(entries_, end, key, [](const AssetEntry& e, std::string_view k) {
    return std::string_view(e.key) < k;
  });
  if (it != end && std::string_view(it->key) == key) return it;
  return nullptr;
}

const AssetEntry* AssetTable::lookup(const QString& rawPath) const {
  QString path = rawPath;
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (path.isEmpty()) path = QStringLiteral("index.html");
  if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
  // The order decides which file wins: "/docs/" has become "/docs", then tries "/docs.html",
  // "/docs/index.html" and last "/index.html". An unknown path therefore gets the start page if
  // the table holds it.
  const QString candidates[] = {path, path + QStringLiteral(".html"), path + QStringLiteral("/index.html"),
                                QStringLiteral("/index.html")};
  for (const QString& c : candidates) {
    const QByteArray utf8 = c.toUtf8();
    if (const AssetEntry* e = find(std::string_view(utf8.constData(), std::size_t(utf8.size())))) return e;
  }
  return nullptr;
}

std::optional<AssetTable::Resolved> AssetTable::resolve(const QString& path) const {
  const AssetEntry* e = lookup(path);
  if (!e) return std::nullopt;
  auto body = decompress(*e);
  if (!body) return std::nullopt;
  // Key and type come from the entry found, not from the path asked for, so a fallback to
  // "/index.html" is served as HTML.
  return Resolved{QString::fromUtf8(e->key), std::move(*body), contentType(e->key)};
}

std::optional<QByteArray> AssetTable::decompress(const AssetEntry& entry) {
  QByteArray out(qsizetype(entry.plainSize), Qt::Uninitialized);
  std::size_t decoded = entry.plainSize;
  // An empty buffer still needs a valid pointer for the decoder.
  uint8_t dummy = 0;
  uint8_t* dst = entry.plainSize ? reinterpret_cast<uint8_t*>(out.data()) : &dummy;
  if (BrotliDecoderDecompress(entry.size, entry.data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  // The decoder already fails on a stream too long for the buffer; this catches a shorter one,
  // which would leave uninitialized bytes at the end.
  if (decoded != entry.plainSize) return std::nullopt;
  return out;
}

QByteArray AssetTable::contentType(std::string_view key) {
  struct Kind {
    std::string_view ext;
    const char* type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
      {".ttf", "font/ttf"},    {".otf", "font/otf"},       {".woff2", "font/woff2"},
      {".woff", "font/woff"},  {".png", "image/png"},      {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".txt", "text/plain"}, {".ico", "image/x-icon"},
  };
  for (const auto& k : kinds)
    if (key.size() >= k.ext.size() && key.substr(key.size() - k.ext.size()) == k.ext) return k.type;
  return "application/octet-stream";
}

}  // namespace bramlyne
