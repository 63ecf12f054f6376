#pragma once
// os_perf_tier: old Windows builds start the web client in its lighter performance mode.
#include "core/host_services.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace bramlyne {

inline constexpr std::uint32_t kFirstModernBuild = 10240;

// The text of a registry string value: only the text types (1, 2, 7) decode; UTF-16LE with an
// odd last byte ignored and unpaired surrogates as U+FFFD; trailing NULs removed, and for a
// text list the NULs inside turned into line feeds.
std::optional<QString> decodeRegistryText(const RegistryValue& value);

// An unsigned 32-bit decimal: at most one leading '+', then ASCII digits and nothing else (no
// trimming).
std::optional<std::uint32_t> parseBuildNumber(QStringView text);

// "legacy" below build 10240, "modern" otherwise and on any failure (no registry, no value,
// wrong type, not a number).
QString perfTier(const PerfRegistry* registry);

}  // namespace bramlyne
