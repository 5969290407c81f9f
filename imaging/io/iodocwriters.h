#pragma once
/// The state of a PostScript or PDF document written page by page. The front
/// door holds one of each while a document is open; the PostScript and PDF
/// writers fill them. Declared here so that the front door can own the handles
/// without seeing the writers.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixpdf.h"

/// One open PostScript document: where the "%%Pages: " line starts and where the
/// next page (or the trailer) goes.
struct TIXPSWriter {
  std::int64_t PagesLine = 0;
  std::int64_t NextPage = 0;
};
/// Handed out by IXPSWriterOpen, taken back (and freed) by IXPSWriterClose.
using TIXPSWriterHandle = std::unique_ptr<TIXPSWriter>;

/// One open PDF document: every object in registration order (object n is element
/// n - 1), the pages, images and content streams in page order, the resource
/// dictionary all pages share and the catalog.
struct TIXPDFWriter {
  TIXPDFObjectList objects;
  std::vector<TIXPDFDictionaryObject*> pages;
  std::vector<TIXPDFStreamObject*> images;
  std::vector<TIXPDFStreamObject*> contents;
  TIXPDFDictionaryObject* resources = nullptr;
  TIXPDFDictionaryObject* xobjects = nullptr;  ///< the resources' XObject entry
  TIXPDFDictionaryObject* catalog = nullptr;
  /// The temporary file all image data of the document go to.
  std::shared_ptr<TIXPDFSharedCache> cache = std::make_shared<TIXPDFSharedCache>();
};
/// Handed out by IXPDFWriterOpen, taken back (and freed) by IXPDFWriterClose.
using TIXPDFWriterHandle = std::unique_ptr<TIXPDFWriter>;
