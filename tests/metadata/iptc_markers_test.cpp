// JPEG marker list and IPTC records: the IPTC-IIM byte form, the marker order the
// JPEG writer relies on, the stored forms, and ExifTool as the peer that writes
// and reads IPTC and XMP in real JPEG files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/container/ixexif.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixjpegmarkers.h"
#include "imaging/container/ixstreams.h"
#include "meta_test_util.h"

using namespace metatest;

namespace {

// Takes ints so one brace list can mix hex, decimal and character values without narrowing errors;
// each is cut to its low byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> r;
  for (int x : v) r.push_back(std::uint8_t(x));
  return r;
}

std::vector<std::uint8_t> Save(const TIXIPTCInfoList& l, bool header) {
  std::vector<std::uint8_t> b;
  l.SaveToStandardBuffer(b, header);
  return b;
}

// Big-endian read without a bounds check: b must hold at + 4 bytes, so callers settle the size
// first. The bytes 00 00 1C 05 give 0x1C05.
std::uint32_t BE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

bool MakeJpeg(const std::string& path) {
  return RunTool({"/usr/bin/convert", "-size", "48x32", "gradient:red-blue", "-quality", "90", path}).exit == 0;
}

}  // namespace

TEST(IPTCStandardBuffer, RecordVersionAloneAndEmptyList) {
  TIXIPTCInfoList l;
  EXPECT_TRUE(Save(l, false).empty());
  // The length is passed by hand because the data begins with a NUL, which would end a C string at
  // once.
  l.AddBufferItem(2, 0, "\x00\x02", 2);
  // Tag byte, record 2, dataset 0, length 00 02, data 00 02: seven bytes, then one zero that pads
  // the block to an even size.
  EXPECT_EQ(Save(l, false), Bytes({0x1C, 2, 0, 0, 2, 0, 2, 0}));
  const auto h = Save(l, true);
  // The header form leaves the Record Version out, so just the 26 header bytes remain: 14 of
  // signature with its NUL, 4 of 8BIM, 2 of resource id, 2 of empty name and 4 of size. The size
  // at offset 22 is therefore 0.
  ASSERT_EQ(h.size(), 26u);
  EXPECT_EQ(std::memcmp(h.data(), "Photoshop 3.0\0008BIM\004\004", 20), 0);
  EXPECT_EQ(BE32(h, 22), 0u);
}

TEST(IPTCStandardBuffer, ExtendedLengthDatasetRoundTrips) {
  TIXIPTCInfoList l;
  std::string big(40000, 'x');
  // Distinct end characters make a shifted or shortened copy fail the comparison below.
  big[0] = 'A';
  big.back() = 'Z';
  l.AddStringItem(2, 202, big);
  l.AddStringItem(2, 5, "after");
  for (bool header : {false, true}) {
    const auto b = Save(l, header);
    // The first dataset starts behind the 26-byte header, or behind the 7-byte Record Version that
    // the bare form puts in front by itself.
    const std::size_t at = header ? 26 : 7;
    // 40000 does not fit the plain 15-bit length. The length field then has its top bit set and
    // says that 4 length bytes follow: 00 00 9C 40 is 40000.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + long(at), b.begin() + long(at) + 9),
              Bytes({0x1C, 2, 202, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}));
    if (header) {
      // The long dataset has a 9-byte header, the short one 5 bytes of header and 5 of text, 40019
      // in all. That is odd, so the size field counts no pad byte.
      EXPECT_EQ(BE32(b, 22), 40000u + 9 + 5 + 5);
    }
    TIXIPTCInfoList r;
    ASSERT_TRUE(r.LoadFromStandardBuffer(b.data(), std::int32_t(b.size())));
    // Filling a list from a buffer does not count as an edit by the user.
    EXPECT_FALSE(r.UserChanged());
    const int base = header ? 0 : 1;  // the bare form starts with Record Version
    ASSERT_EQ(r.Count(), base + 2);
    EXPECT_EQ(r.GetStrings(base), big);
    EXPECT_EQ(r.GetStrings(base + 1), "after");
  }
}

// A resource whose size field holds a 0x1C byte that is not followed by another
// one: the datasets still start where the resource header says.
TEST(IPTCStandardBuffer, ResourceSizeWithTagByteIsNotTakenForData) {
  TIXIPTCInfoList l;
  l.AddStringItem(2, 120, std::string(7168, 'c'));  // 7168 + 5 = 0x1C05
  const auto b = Save(l, true);
  // The size field reads 00 00 1C 05, which puts a tag byte at offset 24, two bytes before the
  // first real dataset at 26.
  ASSERT_EQ(BE32(b, 22), 0x1C05u);
  TIXIPTCInfoList r;
  ASSERT_TRUE(r.LoadFromStandardBuffer(b.data(), std::int32_t(b.size())));
  ASSERT_EQ(r.Count(), 1);
  EXPECT_EQ(r.GetItemLength(0), 7168);
}

TEST(IPTCStandardBuffer, MalformedInputKeepsWhatCameBefore) {
  // In these rows the load succeeds when at least one whole dataset was read, and count says how
  // many are kept.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool result;
    int count;
  };
  std::vector<std::uint8_t> noResource(40, 0);
  // The resource id is 04 05 here instead of the 04 04 of IPTC. The lone tag byte at offset 30
  // must not be picked up as a dataset once the signature has been recognised.
  std::memcpy(noResource.data(), "Photoshop 3.0\0008BIM\004\005", 20);
  noResource[30] = 0x1C;
  // A dataset whose data is cut short is dropped whole: the second one in the cut row claims 9
  // bytes and has 1, so just the first counts. The extended length 0x7FFFFFFF is the largest
  // signed 32-bit value, so adding it to a position would overflow; the bounds check has to
  // compare against the bytes left.
  const std::vector<Case> cases = {
      {"photoshop block without IPTC resource", noResource, false, 0},
      {"cut in the second dataset's data", Bytes({0x1C, 2, 5, 0, 2, 'a', 'b', 0x1C, 2, 25, 0, 9, 'k'}), true, 1},
      {"cut in a header", Bytes({0x1C, 2, 5, 0, 1, 'a', 0x1C, 2}), true, 1},
      {"extended length past the end", Bytes({0x1C, 2, 5, 0x80, 4, 0x7F, 0xFF, 0xFF, 0xFF, 1}), false, 0},
      {"extended length cut short", Bytes({0x1C, 2, 5, 0x80, 4, 0}), false, 0},
      {"leading junk and a run of tag bytes", Bytes({9, 9, 0x1C, 0x1C, 0x1C, 2, 5, 0, 1, 'q'}), true, 1},
      {"no tag byte at all", Bytes({1, 2, 3, 4, 5, 6, 7, 8}), false, 0},
  };
  for (const auto& c : cases) {
    TIXIPTCInfoList l;
    // An item from before the load must be gone afterwards, even when the load fails; the rows
    // with count 0 prove it.
    l.AddStringItem(2, 1, "old");
    EXPECT_EQ(l.LoadFromStandardBuffer(c.data.data(), std::int32_t(c.data.size())), c.result) << c.name;
    EXPECT_EQ(l.Count(), c.count) << c.name;
  }
  TIXIPTCInfoList l;
  EXPECT_FALSE(l.LoadFromStandardBuffer(nullptr, 0));
}

TEST(IPTCList, AccessorsAndStoredForm) {
  TIXIPTCInfoList l;
  l.AddStringItem(2, 25, "one");
  // Inserting at 0 moves "one" to index 1, which is why IndexOf finds the first 2:25 there and not
  // the later one at index 2.
  l.InsertStringItem(0, 2, 5, "title");
  l.AddBufferItem(2, 25, "two\0", 4);
  EXPECT_EQ(l.IndexOf(2, 25), 1);
  EXPECT_EQ(l.IndexOf(3, 25), -1);
  // Indexes outside the list give an empty result instead of failing; 3 is one past the last item.
  EXPECT_EQ(l.GetStrings(9), "");
  EXPECT_EQ(l.GetItemData(-1), nullptr);
  EXPECT_EQ(l.GetItemLength(3), 0);
  // Adding items may have set the flag, so it is cleared to show that SetDataSet sets it.
  l.SetUserChanged(false);
  l.SetDataSet(2, 26);
  EXPECT_TRUE(l.UserChanged());

  TMemoryStream s;
  l.SaveToStream(&s);
  s.SetPosition(0);
  TIXIPTCInfoList r;
  r.LoadFromStream(&s);
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r.GetStrings(0), "title");
  EXPECT_EQ(r.GetDataSet(2), 26);
  // The stored form keeps the explicit length, so the NUL after "two" survives.
  EXPECT_EQ(r.GetItemLength(2), 4);

  // A stored form claiming more data than it holds is refused, not allocated.
  TMemoryStream bad;
  // The last word claims 2147483632 bytes of data, yet the stream ends right behind these 20
  // bytes.
  const std::int32_t hdr[5] = {0, 1, 2, 5, 0x7FFFFFF0};
  bad.WriteBuffer(hdr, sizeof hdr);
  bad.SetPosition(0);
  EXPECT_THROW(r.LoadFromStream(&bad), EReadError);
}

TEST(MarkerList, SortPutsExifFirstAndICCChunksInOrder) {
  // Builds an ICC chunk: a 12-byte identifier with its NUL, the sequence number at offset 12, the
  // chunk total, then data. The explicit 12 keeps the NUL.
  auto icc = [](int seq) {
    std::string s("ICC_PROFILE\0", 12);
    s += char(seq);
    s += char(2);
    s += "data";
    return s;
  };
  const std::string xmp = std::string(IXXMPAPP1Identifier, 29) + "<x/>";
  const std::string exif("Exif\0\0II*\0", 10);
  TIXMarkerList l;
  // Added in the wrong order on purpose: ICC chunk 2, XMP, ICC chunk 1, EXIF. The strings from
  // icc() die at the end of each statement, so the list has to hold its own copy of the bytes.
  l.AddMarker(226, icc(2).data(), std::uint16_t(icc(2).size()));
  l.AddMarker(225, xmp.data(), std::uint16_t(xmp.size()));
  l.AddMarker(226, icc(1).data(), std::uint16_t(icc(1).size()));
  l.AddMarker(225, exif.data(), std::uint16_t(exif.size()));
  l.Sort();
  ASSERT_EQ(l.Count(), 4);
  // EXIF and XMP share type 225, so sorting by type alone would leave XMP, added earlier, in
  // front.
  EXPECT_TRUE(IXIsEXIFHeader(l.GetMarkerData(0), l.GetMarkerLength(0)));
  EXPECT_NE(IXFindXMPPacket(l.GetMarkerData(1), l.GetMarkerLength(1)), nullptr);
  EXPECT_EQ(l.GetMarkerData(2)[12], 1);
  EXPECT_EQ(l.GetMarkerData(3)[12], 2);

  l.AddMarker(254, "note", 4);
  // Removes both ICC chunks in one call, and the comment marker moves up from index 4 to 2.
  l.DeleteMarkerInstances(226);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.GetMarkerType(0), 225);
  EXPECT_EQ(l.GetMarkerType(1), 225);
  EXPECT_EQ(l.GetMarkerType(2), 254);

  TMemoryStream s;
  l.SaveToStream(&s);
  s.SetPosition(0);
  TIXMarkerList r;
  r.LoadFromStream(&s);
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r.GetMarkerLength(2), 4);
  EXPECT_EQ(std::memcmp(r.GetMarkerData(2), "note", 4), 0);
  EXPECT_EQ(r.GetMarkerStream(0)->Size(), exif.size());

  TIXMarkerList c;
  c.Assign(&l);
  // Assigning null leaves the list as it was, so the three markers stay.
  c.Assign(nullptr);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.IndexOf(254), 2);
  EXPECT_EQ(c.IndexOf(237), -1);
}

TEST(IPTCPeer, ReadsWhatExifToolWrites) {
  if (!HaveTool("exiftool") || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "exiftool or convert missing";
  TempDir dir;
  const std::string jpg = dir / "in.jpg";
  ASSERT_TRUE(MakeJpeg(jpg));
  ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-charset", "iptc=UTF8", "-IPTC:ObjectName=Harbour at dusk",
                 "-IPTC:Keywords=boats", "-IPTC:Keywords=Z\xC3\xBCrich", "-IPTC:By-line=A. Painter",
                 "-IPTC:Caption-Abstract=Line one", "-IPTC:City=Genova", "-XMP-dc:Title=XMP title",
                 "-XMP-dc:Creator=XMP creator", jpg})
                .exit,
            0);
  TIXMarkerList markers;
  MarkersFromJpeg(ReadBytes(jpg), markers);
  // 237 is 0xED, APP13, the segment type that carries IPTC in a JPEG.
  const int app13 = markers.IndexOf(237);
  ASSERT_GE(app13, 0);
  TIXIPTCInfoList l;
  ASSERT_TRUE(l.LoadFromStandardBuffer(markers.GetMarkerData(app13), markers.GetMarkerLength(app13)));
  auto text = [&](int ds) { return l.GetStrings(l.IndexOf(2, ds)); };
  EXPECT_EQ(text(5), "Harbour at dusk");
  EXPECT_EQ(text(80), "A. Painter");
  EXPECT_EQ(text(120), "Line one");
  EXPECT_EQ(text(90), "Genova");
  // Each keyword is a 2:25 dataset of its own, in the order given, so the second one sits at k +
  // 1.
  const int k = l.IndexOf(2, 25);
  ASSERT_GE(k, 0);
  EXPECT_EQ(l.GetStrings(k), "boats");
  EXPECT_EQ(l.GetStrings(k + 1), "Z\xC3\xBCrich");

  std::string xmp;
  // EXIF and XMP both travel in APP1 (225), so the search goes on until a marker yields a packet.
  for (int i = 0; i < markers.Count() && xmp.empty(); ++i)
    if (markers.GetMarkerType(i) == 225) IXLoadXMPFromAPP1(markers.GetMarkerData(i), markers.GetMarkerLength(i), xmp);
  EXPECT_NE(xmp.find("XMP title"), std::string::npos);
  EXPECT_NE(xmp.find("XMP creator"), std::string::npos);
}

TEST(IPTCPeer, ExifToolReadsWhatWeWrite) {
  if (!HaveTool("exiftool") || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "exiftool or convert missing";
  TempDir dir;
  const std::string src = dir / "src.jpg";
  ASSERT_TRUE(MakeJpeg(src));
  TIXIPTCInfoList l;
  l.AddStringItem(2, 5, "Our title");
  l.AddStringItem(2, 25, "first");
  // A hex escape takes in every hex digit after it. It ends here because o is not one; a letter
  // from a to f would need a split literal.
  l.AddStringItem(2, 25, "se\xC3\xA7ond");
  // 600 is 0x0258, so both bytes of the length field matter.
  l.AddStringItem(2, 120, std::string(600, 'w'));
  l.AddStringItem(2, 116, "(c) Us");
  std::vector<std::uint8_t> iptc;
  l.SaveToStandardBuffer(iptc, true);

  const std::string packet =
      "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Written title</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  std::vector<std::uint8_t> app1;
  IXSaveXMPToAPP1(packet, app1);

  TIXMarkerList markers;
  // The list takes 16-bit lengths, and a JPEG segment holds at most 65533 bytes of data because
  // its length field counts itself. Larger blocks would not fit one marker.
  markers.AddMarker(237, iptc.data(), std::uint16_t(iptc.size()));
  markers.AddMarker(225, app1.data(), std::uint16_t(app1.size()));
  // IPTC was added first; sorting puts APP1 (225) before APP13 (237) in the file.
  markers.Sort();
  const std::string out = dir / "out.jpg";
  WriteBytes(out, JpegWithMarkers(ReadBytes(src), markers));

  const auto v = ExifToolValues(out, {"IPTC:ObjectName", "IPTC:Keywords", "IPTC:Caption-Abstract",
                                      "IPTC:CopyrightNotice", "XMP-dc:Title"});
  // One line comes back per tag in the order asked, so the indexes below follow the request.
  // Repeated keywords are joined with a comma and a space on one line.
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0], "Our title");
  EXPECT_EQ(v[1], "first, se\xC3\xA7ond");
  EXPECT_EQ(v[2], std::string(600, 'w'));
  EXPECT_EQ(v[3], "(c) Us");
  EXPECT_EQ(v[4], "Written title");
  // And ExifTool finds nothing malformed in the block.
  const auto w = ExifToolValues(out, {"Warning"});
  ASSERT_EQ(w.size(), 1u);
  // A dash stands for a tag that is not there, so no warning was raised.
  EXPECT_EQ(w[0], "-");
}
