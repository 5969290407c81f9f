/*
 * Loads and stores the log window's geometry and reads the main window's rectangle used to place
 * it. Each geometry read takes the current value as its default, so SetDefault has to come before
 * read_ini_settings if the centred place is to hold for keys not stored yet.
 */
#include "logwindow/log_settings.h"

#include "frontend/settings/main_settings.h"
#include "platform/ini.h"

namespace tv {

namespace {

constexpr auto kUtf16 = plat::TextEncoding::Utf16LE;

void design_widths(TLogSettings& s)
{
    s.w1 = kLogColumnWidths[0];
    s.w2 = kLogColumnWidths[1];
    s.w3 = kLogColumnWidths[2];
    s.w4 = kLogColumnWidths[3];
}

} // namespace

void TLogSettings::SetDefault(int _x, int _y, int _w, int _h)
{
    Width = kLogWidth;
    Height = kLogHeight;
    if (_x > 0 && _y > 0) {
        // For a main window at 300, 200 sized 800 by 600, Left is 300 + (800 - 688) / 2 = 356 and
        // Top is 200 + (600 - 468) / 2 = 266. A main window smaller than the log gives a negative
        // offset.
        Left = _x + (_w - kLogWidth) / 2;
        Top = _y + (_h - kLogHeight) / 2;
    }
    design_widths(*this);
}

void TLogSettings::read_ini_settings(const std::string& _filename)
{
    const plat::IniFile ini(_filename, kUtf16);
    Left = ini.read_integer("Log", "Left", Left);
    Top = ini.read_integer("Log", "Top", Top);
    Height = ini.read_integer("Log", "Height", Height);
    Width = ini.read_integer("Log", "Width", Width);
    lang_file = ini.read_string("Main", "Language", "english");
    w1 = ini.read_integer("Log", "W1", w1);
    w2 = ini.read_integer("Log", "W2", w2);
    w3 = ini.read_integer("Log", "W3", w3);
    w4 = ini.read_integer("Log", "W4", w4);
    if (w1 == 0 || w2 == 0 || w3 == 0 || w4 == 0)
        design_widths(*this);
}

bool TLogSettings::write_ini_settings(const std::string& _filename) const
{
    plat::IniFile ini(_filename, kUtf16);
    frontend::write_log_geometry(ini, Left, Top, Height, Width, {w1, w2, w3, w4});
    return ini.update_file();
}

TWindowPos read_window_pos(const std::string& cfg_file)
{
    const plat::IniFile ini(cfg_file, kUtf16);
    // Starts with the struct's own defaults, which stay in place for each key that is missing.
    TWindowPos p;
    p.x1 = ini.read_integer("Window", "Left", p.x1);
    p.y1 = ini.read_integer("Window", "Top", p.y1);
    p.h1 = ini.read_integer("Window", "Height", p.h1);
    p.w1 = ini.read_integer("Window", "Width", p.w1);
    return p;
}

} // namespace tv
