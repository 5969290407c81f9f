// tvjxrdec INPUT OUTPUT INDEX [info]: decodes frame INDEX of the HD Photo file
// INPUT and writes the result file (header, then the rows) to OUTPUT; "info"
// writes the header alone. Exit code 0 on success, 1 when the file cannot be
// decoded, 2 for a wrong command line. It runs apart from the programs that
// read HD Photo so that a damaged file which crashes libjxr ends only this one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/codecs/jxr/jxrcodec.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return 2;
  // libjxr reports what it does not know on the console; the caller shows nothing.
  if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 2;
  const bool info = argc == 5 && std::strcmp(argv[4], "info") == 0;
  char* end = nullptr;
  const unsigned long index = std::strtoul(argv[3], &end, 10);
  if (!end || *end) return 2;
  TIXJXRFrame frame;
  std::string error;
  if (!IXJXRDecodeFile(argv[1], std::uint32_t(index), info, frame, error)) return 1;
  const TIXJXRResultHeader h = IXJXRResultHeaderOf(frame, info);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  bool ok = std::fwrite(&h, sizeof h, 1, out) == 1;
  if (ok && !info && !frame.Data.empty()) ok = std::fwrite(frame.Data.data(), frame.Data.size(), 1, out) == 1;
  ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
