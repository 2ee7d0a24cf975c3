// The Windows program on Wine's console, drawn on a real terminal in tmux.

#include <gtest/gtest.h>

#include "windows/wine_run.h"

namespace tepimola {
namespace {}  // namespace
}  // namespace tepimola
