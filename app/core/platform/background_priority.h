// Work that nobody waits for (a cache save, the media back end's set-up) yields the CPU to the
// exam page while both want it: on a two-core lab PC they would otherwise take a core from the
// page's first load. A lowered priority, not the idle class, so a busy page never starves them.
#pragma once

namespace orv {

// Lowers the calling thread's scheduling priority; processes it starts inherit it.
void lowerCurrentThreadPriority();

}  // namespace orv
