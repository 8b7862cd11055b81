/*
 * Tells whether window opacity will be visible. On the xcb platform it asks the X server, through
 * Qt's native interface, whether any screen's compositing selection has an owner; on any other
 * platform, or when built without XCB, it answers true.
 */
#include "DesktopCompositing.h"

#include <QGuiApplication>

#ifdef TESSORA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#endif

namespace {

#ifdef TESSORA_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<n> of the screen it manages.
bool AnyScreenComposited(xcb_connection_t* Connection) {
    const xcb_setup_t* Setup = xcb_get_setup(Connection);
    const int Screens = xcb_setup_roots_length(Setup);
    for (int Screen = 0; Screen < Screens; ++Screen) {
        const std::string Name = "_NET_WM_CM_S" + std::to_string(Screen);
        const xcb_intern_atom_cookie_t AtomCookie =
            xcb_intern_atom(Connection, 1, std::uint16_t(Name.size()), Name.c_str());
        // xcb allocates each reply with malloc, so it is freed with std::free.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Atom(
            xcb_intern_atom_reply(Connection, AtomCookie, nullptr), &std::free);
        // A failed reply or a missing atom just moves on to the next screen.
        if (!Atom || Atom->atom == XCB_ATOM_NONE) continue;
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> Owner(
            xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, Atom->atom), nullptr),
            &std::free);
        if (Owner && Owner->owner != XCB_WINDOW_NONE) return true;
    }
    return false;
}
#endif

}  // namespace

bool DesktopShowsWindowOpacity() {
#ifdef TESSORA_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (const auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (xcb_connection_t* Connection = X11->connection()) return AnyScreenComposited(Connection);
#endif
    // Without an X11 connection to ask, opacity is taken to be visible.
    return true;
}
