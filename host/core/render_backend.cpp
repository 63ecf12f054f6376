/*
 * Picks the Qt Quick backend from the OpenGL renderer's name and words the choice as a one-line
 * note. quickBackendNote takes the backend as given and does not derive it again.
 */
#include "core/render_backend.h"

#include <QRegularExpression>

namespace bramlyne {

QuickBackend quickBackendFor(const std::optional<QString>& glRenderer) {
  // A missing or blank name counts as no OpenGL, the same test quickBackendNote uses for its
  // wording.
  if (!glRenderer || glRenderer->trimmed().isEmpty()) return QuickBackend::Software;
  // Matched as words: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Gallium 0.4 on llvmpipe".
  static const QRegularExpression software(QStringLiteral("\\b(llvmpipe|softpipe)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
  // Without a word boundary there is no match, so "llvmpipe2" gives the default backend.
  return software.match(*glRenderer).hasMatch() ? QuickBackend::Software : QuickBackend::Default;
}

QString quickBackendNote(const std::optional<QString>& glRenderer, QuickBackend backend) {
  const QString renderer = glRenderer && !glRenderer->trimmed().isEmpty()
                               ? QStringLiteral("OpenGL renderer \"%1\"").arg(glRenderer->trimmed())
                               : QStringLiteral("no OpenGL");
  const QString choice = backend == QuickBackend::Software ? QStringLiteral("Qt Quick software backend")
                                                           : QStringLiteral("default Qt Quick backend");
  return QStringLiteral("Bramlyne Native: %1: %2").arg(renderer, choice);
}

}  // namespace bramlyne
