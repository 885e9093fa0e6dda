// The Windows side's library-wide state.
#include "WindowsState.h"

namespace vexal::windows {
namespace {
WindowsState g_State;
}  // namespace

WindowsState& State() { return g_State; }

void ResetWindowsState() { g_State = WindowsState{}; }

}  // namespace vexal::windows
