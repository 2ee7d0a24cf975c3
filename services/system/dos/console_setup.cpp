#include "services/console/console_setup.h"

#include "services/console/glyph_table.h"
#include "services/console/redirected_stream.h"
#include "services/system/dos/console_device.h"
#include "services/system/dos/real_mode.h"
#include "services/system/dos/system_calls.h"
#include "services/system/dos/video_screen.h"
#include "services/system/standard_output.h"

namespace tepimola::services {

std::unique_ptr<ConsoleOut> OpenConsole(SystemCalls& system) {
  if (!IsConsoleDevice(system, kStandardOutput)) {
    // A file, the null device or a printer: the stream counts its column against the
    // screen's width all the same.
    const int width = dos::PeekWord(0x0040, 0x4A);
    return std::make_unique<RedirectedStream>(system, kStandardOutput, GlyphTable::Raw(),
                                              width > 0 ? width : 80);
  }
  return std::make_unique<VideoScreen>(system);
}

}  // namespace tepimola::services
