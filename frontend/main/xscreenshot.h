#pragma once
/// Screenshots of the program's own windows. A screen copy is not to be had
/// everywhere (Wayland forbids one), so each visible window of the program
/// is rendered at the device pixel ratio and laid where it stands on the
/// screen.
#include <QImage>
#include <QRect>

namespace frontend {

/// The part `source` (physical pixels of the screen) of what the program's
/// visible windows show, each at its place, the main window first; parts no
/// window covers stay transparent.
QImage capture_windows(const QRect& source, double scale);

} // namespace frontend
