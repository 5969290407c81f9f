// Job settings files and the front end's settings file: the INI reader on
// arbitrary bytes, and both settings models reading them as a file. Every
// value that was read writes back and reads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/main_settings.h"
#include "frontend/settings/main_settings.h"
#include "fuzz_files.h"
#include "platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_files;
  if (size > 1 << 16) return 0;
  const std::string file = put("job.cfg", data, size);
  plat::IniFile ini;
  if (!ini.load(file)) std::abort();  // the file is there: it must load
  for (const std::string& section : ini.read_sections())
    for (const auto& [key, value] : ini.read_section_values(section)) {
      if (ini.read_string(section, key, "\x01") == "\x01" && value != "\x01") std::abort();
      ini.read_int64(section, key, 0);
      ini.read_float(section, key, 0);
      ini.read_bool(section, key, false);
    }
  // What the reader keeps survives a save and a second read (a byte that is
  // no UTF-8 has no UTF-16 form to be saved in).
  const std::string again = folder() + "/again.cfg";
  if (valid_utf8(ini.text()) && ini.save_as(again)) {
    plat::IniFile back(again);
    if (back.text() != ini.text()) std::abort();
  }

  try {
    tv::TMainSettings engine;
    engine.SetDefault();
    engine.read_ini_settings(file, 0);
  } catch (const std::exception&) {
    // A job file that cannot be used fails the run with one line.
  }
  try {
    frontend::TMainSettings front;
    front.read_ini_settings(file, 0);
  } catch (const std::exception&) {
  }
  clear();
  return 0;
}
