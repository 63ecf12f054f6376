#pragma once
// Which scene-graph backend the windows draw with, from the OpenGL renderer the system offers.
#include <QString>

#include <optional>

namespace bramlyne {

enum class QuickBackend { Default, Software };

// Software when there is no OpenGL at all (nullopt or an empty name) or when the renderer is a
// software rasteriser (Mesa's llvmpipe or softpipe): drawing through such a driver costs more
// memory and start-up time than Qt Quick's own software path. Any other renderer keeps the
// default.
QuickBackend quickBackendFor(const std::optional<QString>& glRenderer);

// The one line written on the standard error stream at start about the choice.
QString quickBackendNote(const std::optional<QString>& glRenderer, QuickBackend backend);

}  // namespace bramlyne
