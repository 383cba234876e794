#pragma once
#include <Qt>

// A dialog of fixed size: a title bar with the window menu and a close box, and no
// minimize or maximize buttons. CustomizeWindowHint makes these the only decorations the
// window manager is asked for; without it, it may add its own.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;
