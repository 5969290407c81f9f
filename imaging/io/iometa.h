#pragma once
/// The metadata containers a parameter block owns. The JPEG marker list, the
/// IPTC records and the ICC profiles are the container's own classes; the
/// others are held here in the small form the block itself needs (create,
/// clear, deep copy), and the TIFF-tag, DICOM and annotation code extends them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdicomtags.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixjpegmarkers.h"
#include "imaging/processing/ixannot.h"

class TIOParamBlock;

/// The maker-note tags of a camera, held as a raw tag block.
class TIXTagsHandler {
 public:
  void Clear() { fData.clear(); }
  void Assign(const TIXTagsHandler* Source);
  std::vector<std::uint8_t>& Data() { return fData; }
  const std::vector<std::uint8_t>& Data() const { return fData; }

 private:
  std::vector<std::uint8_t> fData;
};
