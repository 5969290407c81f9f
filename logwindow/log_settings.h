#pragma once
/// The log window's stored geometry ([Log] of "settings.cfg") and the main
/// window's stored rectangle it opens over, without widgets.
#include <array>
#include <string>

namespace tv {

/// The widths of the Name, Status, Progress and Processing-time columns as
/// the window is designed.
constexpr std::array<int, 4> kLogColumnWidths = {315, 126, 86, 129};
constexpr int kLogWidth = 688;
constexpr int kLogHeight = 468;

/// The log window's position, size and column widths.
struct TLogSettings {
    int Left = 0, Top = 0;
    int Width = kLogWidth, Height = kLogHeight;
    int w1 = kLogColumnWidths[0], w2 = kLogColumnWidths[1], w3 = kLogColumnWidths[2], w4 = kLogColumnWidths[3];
    std::string lang_file;

    /// The design size, centred on the main window's rectangle when it lies at
    /// a positive place; the design column widths.
    void SetDefault(int _x, int _y, int _w, int _h);
    /// Reads [Log] with the current values as defaults and [Main] Language; a
    /// zero column width brings back all four design widths.
    void read_ini_settings(const std::string& _filename);
    /// Writes [Log] from the fields, keeping the file's other keys; false when
    /// the file cannot be written.
    bool write_ini_settings(const std::string& _filename) const;
};

/// The main window's last stored rectangle ([Window] of "settings.cfg").
struct TWindowPos {
    int x1 = 300, y1 = 200, w1 = 800, h1 = 600;
};
TWindowPos read_window_pos(const std::string& cfg_file);

} // namespace tv
