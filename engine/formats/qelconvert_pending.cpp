// Writers that go through outside programs or the whole-file step and are not
// in this build yet. Each reports that nothing writes its format, so the
// worker fails the file instead of waiting for output; a writer leaves this
// file when its own lands.
#include "engine/formats/qelconvert.h"

namespace tv {

int TQelConvert::adobe_write() { return kNoWriter; }
int TQelConvert::pdf_page(const std::string&, const std::string&, int) { return kNoWriter; }
int TQelConvert::webp_write() { return kNoWriter; }
int TQelConvert::avif_write() { return kNoWriter; }
int TQelConvert::bpg_write() { return kNoWriter; }
int TQelConvert::flif_write() { return kNoWriter; }
int TQelConvert::jxl_write() { return kNoWriter; }
int TQelConvert::jxr_write() { return kNoWriter; }
int TQelConvert::vec_write_new() { return kNoWriter; }
int TQelConvert::vec_write() { return kNoWriter; }
int TQelConvert::vec_write_old() { return kNoWriter; }
int TQelConvert::ico_write() { return kNoWriter; }
int TQelConvert::save_more() { return kNoWriter; }
int TQelConvert::i_magick() { return kNoWriter; }
int TQelConvert::gimp_gbr_write() { return kNoWriter; }
int TQelConvert::wpg_write() { return kNoWriter; }
int TQelConvert::cal_write() { return kNoWriter; }
int TQelConvert::pcl_write() { return kNoWriter; }
int TQelConvert::svg_raster_write() { return kNoWriter; }
int TQelConvert::to_pdf_with_ocr(const std::string&, const std::string&) { return kNoWriter; }

} // namespace tv
