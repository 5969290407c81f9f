// The parameter block: defaults, linked fields, reset and assignment.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"

namespace {

/// A text element as the DICOM reader stores one: the bytes and a closing 0.
void AddText(TIXDICOMTags& tags, std::uint16_t group, std::uint16_t element, const std::string& text) {
  // The buffer is one byte longer than the text so the closing 0 has room, while the length passed
  // to AddTag leaves that byte out. For "30" the block holds 3 bytes and the tag is given length
  // 2.
  auto block = std::make_unique<std::uint8_t[]>(text.size() + 1);
  std::memcpy(block.get(), text.data(), text.size());
  block[text.size()] = 0;
  // Ownership of the bytes goes to AddTag with the move. The length is taken from text and not
  // from the block, so it does not matter in which order the arguments are evaluated.
  tags.AddTag(group, element, "IS", std::move(block), std::int32_t(text.size()), nullptr);
}


TEST(ParamBlock, DefaultsOfABlockBoundToAnIOObject) {
  TImageIO io;
  const TIOParamBlock& p = io.Params();
  EXPECT_EQ(p.ImageIO(), &io);
  EXPECT_EQ(p.Width(), 0);
  EXPECT_EQ(p.Height(), 0);
  // Resolution is compared with the global settings instead of a fixed number, so the test holds
  // whatever default those settings carry.
  EXPECT_EQ(p.DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_EQ(p.DpiY(), IXGetGlobalSettings()->DefaultDPIY());
  EXPECT_EQ(p.EXIF_XResolution(), 0.0);
  EXPECT_EQ(p.EXIF_YResolution(), 0.0);
  // The two orientation fields start out different, 1 and 0, although setting the EXIF one later
  // changes the TIFF one too (see LinkedFields). The link works through the setter and does not
  // describe the initial state.
  EXPECT_EQ(p.TIFF_Orientation(), 1);
  EXPECT_EQ(p.EXIF_Orientation(), 0);
  EXPECT_EQ(p.CUR_XHotSpot(), 0);
  EXPECT_EQ(p.CUR_YHotSpot(), 0);
  EXPECT_EQ(p.BitsPerSample(), 8);
  EXPECT_EQ(p.SamplesPerPixel(), 3);
  EXPECT_EQ(p.FileType(), ftUnknown);
  EXPECT_EQ(p.PNG_Compression(), 5);
  EXPECT_EQ(p.JPEG_Quality(), 80);
  EXPECT_EQ(p.TIFF_JPEGQuality(), 80);
  EXPECT_DOUBLE_EQ(p.J2000_Rate(), 0.07);
  EXPECT_DOUBLE_EQ(p.HDP_ImageQuality(), 0.9);
  EXPECT_DOUBLE_EQ(p.TGA_Gamma(), 2.2);
  EXPECT_EQ(p.PS_PaperWidth(), 595);
  EXPECT_EQ(p.PS_PaperHeight(), 842);
  EXPECT_EQ(p.PS_Title(), "No Title");
  EXPECT_EQ(p.GIF_Version(), "GIF89a");
  EXPECT_EQ(p.TIFF_SubIndex(), -1);
  EXPECT_EQ(p.TIFF_GetTile(), -1);
  EXPECT_EQ(p.JPEG_Scale_Used(), 1);
  EXPECT_TRUE(p.TGA_Compressed());
  EXPECT_TRUE(p.PSD_ReplaceLayers());
  EXPECT_TRUE(p.RAW_QuickInterpolate());
  EXPECT_EQ(p.ICO_Background().r, 255);
  EXPECT_EQ(p.CUR_Background().b, 255);
  EXPECT_EQ(p.ICO_Sizes[0].Width, 64);
  EXPECT_EQ(p.ICO_Sizes[0].Height, 64);
  EXPECT_EQ(p.ICO_BitCount[0], 8);
  // Slot 0 alone is preset, to 64 by 64 at 8 bits. Slots 1 to 15 must read as zero in both width
  // and bit count.
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(p.ICO_Sizes[std::size_t(i)].Width, 0);
    EXPECT_EQ(p.ICO_BitCount[std::size_t(i)], 0);
  }
  EXPECT_GT(p.TGA_Date(), 40000.0);  // today, as days since the end of 1899
  // Converting to long cuts off any fraction, so equality proves that the date is a whole day
  // without a time of day. A value such as 45000.5 would come back as 45000 and fail.
  EXPECT_EQ(p.TGA_Date(), double(long(p.TGA_Date())));
  EXPECT_EQ(p.ColorMap(), nullptr);
}

TEST(ParamBlock, SetDefaultParamsRestoresOptionsAndKeepsTheUnresetFields) {
  TIOParamBlock p;  // free-standing: size and resolution stay
  p.SetWidth(640);
  p.SetDpiX(72);
  p.SetJPEG_Quality(30);
  p.SetTIFF_Compression(ioTIFF_LZW);
  // The warning fields and the frame delay get values that differ from zero, so their survival of
  // the reset below can be told from a fresh block.
  p.SetJPEG_WarningTot(4);
  p.SetJPEG_WarningCode(9);
  p.SetMEDIAFILE_FrameDelayTime(12.5);
  p.SetImageIndex(2);
  p.SetFileName("x.jpg");
  p.GIF_Comments().push_back("hello");
  // A real palette of 16 entries is made first, so the count of 0 at the end shows that the reset
  // dropped it.
  p.NewColorMap(16);
  p.SetDefaultParams();
  // Width and resolution survive here because the block has no TImageIO behind it. The other kept
  // fields are the two JPEG warning fields and the frame delay; the options, names, comments and
  // palette go back to their defaults.
  EXPECT_EQ(p.Width(), 640);
  EXPECT_EQ(p.DpiX(), 72);
  EXPECT_EQ(p.JPEG_Quality(), 80);
  EXPECT_EQ(p.TIFF_Compression(), ioTIFF_UNCOMPRESSED);
  EXPECT_EQ(p.JPEG_WarningTot(), 4);
  EXPECT_EQ(p.JPEG_WarningCode(), 9);
  EXPECT_EQ(p.MEDIAFILE_FrameDelayTime(), 12.5);
  EXPECT_EQ(p.ImageIndex(), 0);
  EXPECT_EQ(p.CUR_ImageIndex(), 0);
  EXPECT_EQ(p.FileName(), "");
  EXPECT_TRUE(p.GIF_Comments().empty());
  EXPECT_EQ(p.ColorMapCount(), 0);
}

TEST(ParamBlock, LinkedFields) {
  TIOParamBlock p;
  // One format's index setter is called and five other getters are read. All must give 3, so a
  // caller may use whichever field belongs to its format.
  p.SetTIFF_ImageIndex(3);
  for (int v : {p.ImageIndex(), p.GIF_ImageIndex(), p.DCX_ImageIndex(), p.ICO_ImageIndex(), p.CUR_ImageIndex()})
    EXPECT_EQ(v, 3);
  p.SetMEDIAFILE_FrameCount(7);
  for (int v : {p.ImageCount(), p.TIFF_ImageCount(), p.GIF_ImageCount(), p.AVI_FrameCount()}) EXPECT_EQ(v, 7);
  // The EXIF resolution is a real number and the DPI an integer. Setting 299.7 gives a DPI of 299,
  // cut and not rounded, while the EXIF field keeps its fraction.
  p.SetEXIF_XResolution(299.7);
  EXPECT_EQ(p.DpiX(), 299);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 299.7);
  // The link also works the other way: the integer DPI overwrites the stored 299.7 with exactly
  // 300.0.
  p.SetDpiX(300);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 300.0);
  // SetDpi covers both axes, which the vertical pair shows, as nothing in this test has set it
  // before.
  p.SetDpi(96);
  EXPECT_EQ(p.DpiY(), 96);
  EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), 96.0);
  p.SetEXIF_Orientation(6);
  EXPECT_EQ(p.TIFF_Orientation(), 6);
  p.SetEnableAdjustOrientation(true);
  EXPECT_TRUE(p.TIFF_EnableAdjustOrientation());
  EXPECT_TRUE(p.JPEG_EnableAdjustOrientation());
  p.SetJPEG_EnableAdjustOrientation(false);  // the format fields can still be set alone
  EXPECT_TRUE(p.EnableAdjustOrientation());
  p.SetGetThumbnail(true);
  EXPECT_TRUE(p.JPEG_GetExifThumbnail());
  EXPECT_TRUE(p.RAW_GetExifThumbnail());
  // Clearing one format's flag also clears the general flag but leaves the other format's flag as
  // it was.
  p.SetJPEG_GetExifThumbnail(false);
  EXPECT_FALSE(p.GetThumbnail());
  EXPECT_TRUE(p.RAW_GetExifThumbnail());
  // Going off and on again shows that the link has one direction: raising a format's flag does not
  // raise the general one, which stays false from the JPEG step.
  p.SetRAW_GetExifThumbnail(false);
  p.SetRAW_GetExifThumbnail(true);
  EXPECT_FALSE(p.GetThumbnail());
}

TEST(ParamBlock, AssignCopiesEverythingButItsOwnLinks) {
  TImageIO a, b;
  TIOParamBlock& s = a.Params();
  TRGB* map = s.NewColorMap(256);
  // Each entry is recognisable by its index: red rises as blue falls. Entry 10 is therefore red 10
  // and blue 245, the values looked for in the copy at the end.
  for (int i = 0; i < 256; ++i) map[i] = IXMakeRGB(std::uint8_t(i), 0, std::uint8_t(255 - i));
  s.SetJPEG_Quality(55);
  s.SetTIFF_DocumentName("doc");
  s.SetTIFF_ImageIndex(2);
  s.SetCUR_ImageIndex(5);
  s.SetAVI_FrameCount(9);
  s.SetJPEG_WarningTot(3);
  s.SetEXIF_XResolution(150.5);
  s.SetEXIF_HasEXIFData(true);
  // The orientation is set through the TIFF field alone, yet the target must show 8 in both its
  // TIFF and EXIF fields.
  s.SetTIFF_Orientation(8);
  s.SetXMP_Info("<x/>");
  s.PNG_TextKeys().push_back("Title");
  s.JPEG_MarkerList()->AddMarker(254, "comment", 7);
  AddText(*s.DICOM_Tags(), 0x0018, 0x0040, "30");
  s.ICO_Sizes[1] = TIOICOSize{32, 32};
  s.InputICCProfile()->Assign_sRGBProfile();
  auto thumb = std::make_unique<TIXBitmap>();
  ASSERT_TRUE(thumb->Allocate(8, 6, ix24RGB));
  // The block takes over the thumbnail, so the local pointer must not be used after this line.
  s.SetEXIF_Bitmap(std::move(thumb));
  b.Params().OutputICCProfile();  // exists in the target, not in the source
  // Source and target hold different warning totals, 3 and 1. The target still reading 1
  // afterwards proves that Assign leaves this field out.
  b.Params().SetJPEG_WarningTot(1);

  b.Params().Assign(s);
  TIOParamBlock& d = b.Params();
  EXPECT_EQ(d.ImageIO(), &b);
  EXPECT_EQ(d.JPEG_Quality(), 55);
  EXPECT_EQ(d.TIFF_DocumentName(), "doc");
  EXPECT_EQ(d.ImageIndex(), 5);  // every index ends as the source's cursor index
  EXPECT_EQ(d.TIFF_ImageIndex(), 5);
  EXPECT_EQ(d.GIF_ImageCount(), 9);
  EXPECT_EQ(d.JPEG_WarningTot(), 1);
  EXPECT_EQ(d.DpiX(), 150);
  EXPECT_DOUBLE_EQ(d.EXIF_XResolution(), 150.5);
  EXPECT_TRUE(d.EXIF_HasEXIFData());
  EXPECT_EQ(d.TIFF_Orientation(), 8);
  EXPECT_EQ(d.EXIF_Orientation(), 8);
  EXPECT_EQ(d.XMP_Info(), "<x/>");
  EXPECT_EQ(d.PNG_TextKeys().size(), 1u);
  EXPECT_EQ(d.JPEG_MarkerList()->Count(), 1);
  EXPECT_EQ(d.DICOM_Tags()->Count(), 1);
  EXPECT_EQ(d.ICO_Sizes[1].Width, 32);
  // The Opt getters return null for an object that does not exist, whereas the plain getters
  // create it. Reading through OutputICCProfile() here would create the very profile whose absence
  // is being tested.
  ASSERT_NE(d.InputICCProfileOpt(), nullptr);
  EXPECT_TRUE(d.InputICCProfileOpt()->IsValid());
  EXPECT_EQ(d.OutputICCProfileOpt(), nullptr);  // freed, not created empty
  EXPECT_EQ(d.ImagingAnnotOpt(), nullptr);
  ASSERT_NE(d.EXIF_Bitmap(), nullptr);
  // The pointers must differ because each block owns its thumbnail. A shared one would be released
  // twice.
  EXPECT_NE(d.EXIF_Bitmap(), s.EXIF_Bitmap());
  EXPECT_EQ(d.EXIF_Bitmap()->Width(), 8);
  // The palette is an independent copy.
  ASSERT_EQ(d.ColorMapCount(), 256);
  EXPECT_NE(d.ColorMap(), s.ColorMap());
  // The source palette is freed before the copy is read, so a target still pointing into the
  // source could not pass by luck.
  s.FreeColorMap();
  EXPECT_EQ(d.ColorMap()[10].r, 10);
  EXPECT_EQ(d.ColorMap()[10].b, 245);
}

TEST(ParamBlock, AssignCompressionInfoCopiesOnlyWritingOptions) {
  TIOParamBlock s, d;
  s.SetJPEG_Quality(20);
  s.SetPNG_Compression(9);
  s.SetTIFF_Compression(ioTIFF_G4FAX);
  s.SetPDF_Compression(ioPDF_JPEG);
  s.SetTIFF_ImageIndex(4);
  s.SetTIFF_DocumentName("doc");
  s.SetEXIF_HasEXIFData(true);
  s.SetPS_PaperWidth(100);
  d.AssignCompressionInfo(s);
  EXPECT_EQ(d.JPEG_Quality(), 20);
  EXPECT_EQ(d.PNG_Compression(), 9);
  EXPECT_EQ(d.TIFF_Compression(), ioTIFF_G4FAX);
  EXPECT_EQ(d.PDF_Compression(), ioPDF_JPEG);
  // The target is a fresh block, so index 0, the empty name, false and width 595 are its own
  // defaults. Seeing them instead of 4, "doc", true and 100 means these fields were not copied.
  EXPECT_EQ(d.TIFF_ImageIndex(), 0);
  EXPECT_EQ(d.TIFF_DocumentName(), "");
  EXPECT_FALSE(d.EXIF_HasEXIFData());
  EXPECT_EQ(d.PS_PaperWidth(), 595);
}

TEST(ParamBlock, ResetEXIFDeletesOnlyTheFirstEXIFBlock) {
  TIOParamBlock p;
  // The text contains two zero bytes, so its length of 8 is passed by hand: four letters, two
  // zeros and the two-byte order mark. A length taken with strlen would stop at 4.
  static const char exif[] = "Exif\0\0MM";
  TIXMarkerList* ml = p.JPEG_MarkerList();
  // XMP uses the same marker type, 225, as EXIF, so the type alone does not identify an EXIF
  // block; its first bytes do.
  ml->AddMarker(225, "http://ns.adobe.com/xap/1.0/", 28);
  ml->AddMarker(225, exif, 8);
  ml->AddMarker(237, "8BIM", 4);
  ml->AddMarker(225, exif, 8);
  p.SetEXIF_XResolution(72);
  p.SetTIFF_Orientation(3);
  p.ResetEXIF();
  ASSERT_EQ(ml->Count(), 3);
  EXPECT_EQ(ml->GetMarkerType(0), 225);
  EXPECT_EQ(ml->GetMarkerType(1), 237);
  EXPECT_EQ(ml->GetMarkerType(2), 225);
  EXPECT_EQ(p.EXIF_XResolution(), 0.0);
  EXPECT_EQ(p.EXIF_Orientation(), 0);
  // ResetEXIF clears the EXIF resolution and orientation but does not follow the link to the TIFF
  // orientation, which keeps its 3.
  EXPECT_EQ(p.TIFF_Orientation(), 3);
}

TEST(ParamBlock, ResetInfoClearsWhatAFileBroughtAndKeepsOptions) {
  TIOParamBlock p;
  p.SetJPEG_Quality(33);
  p.SetTIFF_PageName("page");
  p.SetTGA_Author("me");
  p.SetXMP_Info("x");
  p.PXM_Comments().push_back("c");
  p.IPTC_Info()->AddBufferItem(2, 5, "t", 1);
  p.InputICCProfile()->Assign_sRGBProfile();
  // The result is dropped on purpose: the call creates the annotation object, so that the null
  // pointer after ResetInfo shows it was freed.
  p.ImagingAnnot();
  p.ResetInfo();
  EXPECT_EQ(p.JPEG_Quality(), 33);
  EXPECT_EQ(p.TIFF_PageName(), "");
  EXPECT_EQ(p.TGA_Author(), "");
  EXPECT_EQ(p.XMP_Info(), "");
  EXPECT_TRUE(p.PXM_Comments().empty());
  // The IPTC list is judged by its count, the profile and annotation by their null pointers, since
  // a reset empties the former and frees the latter.
  EXPECT_EQ(p.IPTC_Info()->Count(), 0);
  EXPECT_EQ(p.InputICCProfileOpt(), nullptr);
  EXPECT_EQ(p.ImagingAnnotOpt(), nullptr);
}

TEST(ParamBlock, OwnedObjectsAreCreatedOnFirstRead) {
  TIOParamBlock p;
  // This must come before the next line, because OutputICCProfile() creates the object on its
  // first read.
  EXPECT_EQ(p.OutputICCProfileOpt(), nullptr);
  EXPECT_TRUE(p.OutputICCProfile()->IsValid());  // the standard sRGB profile
  EXPECT_FALSE(p.DefaultICCProfile()->IsValid());
  EXPECT_EQ(p.ImagingAnnot()->Parent(), &p);
}

TEST(ParamBlock, FileTypeStrAndDelayTime) {
  TIOParamBlock p;
  p.SetFileType(ftBMP);
  p.SetBMP_Version(ioBMP_BM3);
  EXPECT_EQ(p.FileTypeStr(), "Windows Bitmap (BMP) ver.3");
  p.SetFileType(ftTIFF);
  p.SetTIFF_Compression(ioTIFF_G4FAX);
  EXPECT_EQ(p.FileTypeStr(), "TIFF Bitmap (TIF) Group 4 Fax");
  p.SetTIFF_Compression(ioTIFF_UNKNOWN);
  // An unknown compression adds nothing to the name, not even a trailing space.
  EXPECT_EQ(p.FileTypeStr(), "TIFF Bitmap (TIF)");
  p.SetFileType(ftJPEG);
  EXPECT_EQ(p.FileTypeStr(), "JPEG Bitmap (JPG) YCbCr");
  p.SetFileType(ftRAW);
  p.SetRAW_Camera("Nikon");
  EXPECT_EQ(p.FileTypeStr(), "Camera RAW (CRW) (Nikon)");
  p.SetFileType(ftUnknown);
  EXPECT_EQ(p.FileTypeStr(), "");

  p.SetFileType(ftGIF);
  p.SetGIF_DelayTime(7);
  // GIF counts its delay in hundredths of a second and ImageDelayTime answers in milliseconds, so
  // 7 becomes 70.
  EXPECT_EQ(p.ImageDelayTime(), 70);
  p.SetFileType(ftDICOM);
  // This DICOM element is a frame rate, and the blanks around the number must not matter. 1000 /
  // 30 is 33.3, cut to 33.
  AddText(*p.DICOM_Tags(), 0x0018, 0x0040, " 30 ");
  EXPECT_EQ(p.ImageDelayTime(), 33);
  // The frame rate is removed first, so the next answer can come from the second element alone.
  // That one is already a time in milliseconds, and 41.7 is cut to 41.
  p.DICOM_Tags()->Clear();
  AddText(*p.DICOM_Tags(), 0x0018, 0x1063, "41.7");
  EXPECT_EQ(p.ImageDelayTime(), 41);
  p.SetFileType(ftPNG);
  // The GIF delay of 7 and the DICOM element are still stored, so 0 shows that the current file
  // type decides which field is read.
  EXPECT_EQ(p.ImageDelayTime(), 0);
}

}  // namespace
