/*
 * Checks which Qt Quick backend a renderer string, or the lack of one, leads to, and how the
 * one-line note on that choice is worded. The first test runs a table of strings through
 * quickBackendFor(). The second hands quickBackendNote() a backend directly, so a wrong choice in
 * one function can't hide in the other.
 */
#include "core/render_backend.h"

#include <gtest/gtest.h>

namespace bramlyne {
namespace {

struct Case {
  // nullopt is the case the note words as "no OpenGL"; a null or blank string is a different input
  // that has to end in Software as well.
  std::optional<QString> renderer;
  QuickBackend expected;
};

TEST(RenderBackend, SoftwareRenderersAndNoOpenGlDrawInSoftware) {
  // The Radeon row contains "LLVM" but not "llvmpipe" and must stay Default, so matching on "LLVM"
  // alone would break it. The Gallium row has the name in mid-string, so a prefix test would miss
  // it.
  const Case cases[] = {
      {std::nullopt, QuickBackend::Software},
      {QString(), QuickBackend::Software},
      {QStringLiteral("   "), QuickBackend::Software},
      {QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), QuickBackend::Software},
      {QStringLiteral("LLVMPIPE"), QuickBackend::Software},
      {QStringLiteral("softpipe"), QuickBackend::Software},
      {QStringLiteral("Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)"), QuickBackend::Software},
      {QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), QuickBackend::Default},
      {QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)"), QuickBackend::Default},
      {QStringLiteral("NVIDIA GeForce GTX 1060/PCIe/SSE2"), QuickBackend::Default},
      {QStringLiteral("virgl"), QuickBackend::Default},
      // A name that merely contains the word's letters is no software rasteriser.
      {QStringLiteral("Fancypipeline GPU"), QuickBackend::Default},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quickBackendFor(c.renderer), c.expected) << (c.renderer ? c.renderer->toStdString() : "(none)");
}

TEST(RenderBackend, NoteNamesRendererAndChoice) {
  const std::optional<QString> llvm = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(quickBackendNote(llvm, QuickBackend::Software),
            QStringLiteral(
                "Bramlyne Native: OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\": Qt Quick software backend"));
  EXPECT_EQ(quickBackendNote(std::nullopt, QuickBackend::Software),
            QStringLiteral("Bramlyne Native: no OpenGL: Qt Quick software backend"));
  EXPECT_EQ(quickBackendNote(QStringLiteral("NVIDIA GeForce GTX 1060/PCIe/SSE2"), QuickBackend::Default),
            QStringLiteral(
                "Bramlyne Native: OpenGL renderer \"NVIDIA GeForce GTX 1060/PCIe/SSE2\": default Qt Quick backend"));
}

}  // namespace
}  // namespace bramlyne
