#pragma once
// Whether the desktop shows window opacity. An X11 desktop does so only while a
// compositing manager runs; without one, opacity changes are not shown at all.

// True unless the program runs on an X11 display that has no compositing manager.
bool DesktopShowsWindowOpacity();
