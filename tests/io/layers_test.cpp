// The layer container: its list, merging and flattening, the layer record, the
// layers file, and the front door bound to a container.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixview.h"
#include "io_test_util.h"

namespace {

using iotest::TempDir;

/// A w x h ix24RGB image of one colour, with an alpha channel of value a when a < 256.
std::unique_ptr<TIXBitmap> Solid(int w, int h, TRGB c, int a = 256) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixels_ix24RGB(x, y, c);
  // The channel comes into being when it is asked for, so an image meant to have none must not
  // reach this call. 256 lies just above the 8-bit range and can therefore stand for "no alpha".
  if (a < 256) b->AlphaChannel()->Fill(a);
  return b;
}

/// Pixel = coordinates, so a misplaced pixel says where it came from.
std::unique_ptr<TIXBitmap> Coded(int w, int h) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  // The first colour member takes the column and the second the row, so pixel (3, 2) reads {3, 2,
  // 200}. The casts keep 8 bits, which makes positions unique only up to 256 x 256.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixels_ix24RGB(x, y, TRGB{std::uint8_t(x), std::uint8_t(y), 200});
  return b;
}

// Alpha is no part of the comparison; tests that care about it check GetAlpha separately.
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Copies from the start of the memory whatever the stream's position is, so it can be called right
// after a save without rewinding.
std::string Bytes(TMemoryStream& s) { return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size())); }

/// A container of legacy-free layers: layer 0 red 8 x 6, layer 1 a coded 4 x 3 at (2, 1) named "top".
std::unique_ptr<TImageView> TwoLayers() {
  auto v = std::make_unique<TImageView>();
  v->SetLegacyBitmap(false);
  // The temporary image dies at the end of this statement, so the test relies on Assign taking the
  // pixels over rather than pointing at them.
  v->IXBitmap()->Assign(Solid(8, 6, TRGB{0, 0, 255}).get());
  v->LayersAdd(Coded(4, 3));
  // LayersAdd has taken ownership of the image and made the new layer the current one, so
  // v->IXBitmap() now means this layer's image. Tests that want layer 0 must select it first.
  TIXLayer* top = v->Layers(1);
  top->PosX = 2;
  top->PosY = 1;
  top->Name = "top";
  top->Opacity = 0.75;
  top->Operation = ixlMul;
  top->Bitmap->AlphaChannel()->Fill(128);
  top->UserData = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  // The length is a field of its own beside the vector and has to be set to match its three bytes.
  top->UserDataLen = 3;
  return v;
}

// Must return void, because the ASSERT macros inside leave by a plain return. They end this helper
// only; the calling test goes on after a fatal mismatch.
void ExpectSameLayers(TImageView& a, TImageView& b) {
  ASSERT_EQ(a.LayersCount(), b.LayersCount());
  for (int i = 0; i < a.LayersCount(); ++i) {
    SCOPED_TRACE(i);
    TIXLayer *x = a.Layers(i), *y = b.Layers(i);
    EXPECT_EQ(x->PosX, y->PosX);
    EXPECT_EQ(x->PosY, y->PosY);
    EXPECT_EQ(x->Name, y->Name);
    EXPECT_EQ(x->Opacity, y->Opacity);
    EXPECT_EQ(x->Operation, y->Operation);
    EXPECT_EQ(x->Locked, y->Locked);
    EXPECT_EQ(x->UserDataLen, y->UserDataLen);
    // Contents are compared only when both sides have some; data present on one side alone has to
    // show up through the length check above.
    if (x->UserData && y->UserData) {
      EXPECT_EQ(*x->UserData, *y->UserData);
    }
    // Fatal, because the loops below take their bounds from the first image and use them to read
    // the second one too.
    ASSERT_EQ(x->Bitmap->Width(), y->Bitmap->Width());
    ASSERT_EQ(x->Bitmap->Height(), y->Bitmap->Height());
    EXPECT_EQ(x->Bitmap->HasAlphaChannel(), y->Bitmap->HasAlphaChannel());
    for (int r = 0; r < x->Bitmap->Height(); ++r) {
      for (int c = 0; c < x->Bitmap->Width(); ++c) {
        // Fatal as well, so a wrong image reports its first bad pixel instead of one failure per
        // pixel.
        ASSERT_TRUE(Same(x->Bitmap->GetPixels(c, r), y->Bitmap->GetPixels(c, r))) << c << "," << r;
        if (x->Bitmap->HasAlphaChannel()) {
          ASSERT_EQ(x->Bitmap->GetAlpha(c, r), y->Bitmap->GetAlpha(c, r));
        }
      }
    }
  }
}

// Runs as one long scenario: every block starts from the layers the block before it left, so a
// step inserted or removed here shifts the indices expected further down.
TEST(LayerContainer, NewContainerAndListOperations) {
  TImageView v;
  EXPECT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.LayersCurrent(), 0);
  EXPECT_TRUE(v.IXBitmap()->IsEmpty());
  EXPECT_EQ(v.DpiX(), 300);
  EXPECT_EQ(v.DpiY(), 300);
  EXPECT_TRUE(v.Layers(0)->Locked);
  EXPECT_FALSE(v.Layers(0)->VisibleBox);
  // Written out as try and catch because the message is checked too: it must carry the index that
  // was asked for.
  try {
    v.Layers(5);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  v.LayersRemove(0);
  EXPECT_EQ(v.LayersCount(), 1) << "the last layer stays";

  v.IXBitmap()->Assign(Solid(5, 4, TRGB{1, 2, 3}).get());
  const int added = v.LayersAdd();
  EXPECT_EQ(added, 1);
  EXPECT_EQ(v.LayersCurrent(), 1);
  EXPECT_EQ(v.IXBitmap()->Width(), 5) << "modelled on the current image";
  EXPECT_TRUE(Same(v.IXBitmap()->GetPixels(0, 0), IXColorToRGB(v.Background()))) << "and cleared";
  v.LayersRemove(added);
  EXPECT_EQ(v.LayersCurrent(), 0);
  // IXBitmap() is the current layer's own image, not a copy, hence the comparison of pointers.
  EXPECT_EQ(v.IXBitmap(), v.Layers(0)->Bitmap);

  // Layers 0..3, layer 2 not selectable: asking for it gives layer 1.
  for (int i = 0; i < 3; ++i) v.LayersAdd();
  v.Layers(2)->Selectable = false;
  // Going to 0 first makes the answer telling: had the request for layer 2 simply been ignored,
  // the current layer would still be 0 and not 1.
  v.SetLayersCurrent(0);
  v.SetLayersCurrent(2);
  EXPECT_EQ(v.LayersCurrent(), 1);

  // A mask moves and goes with its layer.
  TIXLayer* owner = v.Layers(1);
  TIXLayer* mask = v.Layers(2);
  // A mask belongs to the layer right below it, so layer 2 is now the mask of layer 1 and the two
  // must travel as a pair.
  mask->IsMask = true;
  v.LayersMove(1, -7);
  // The pair has gone to the top, with the two other layers below it. Pointers are compared
  // because the indices are what changes.
  ASSERT_EQ(v.Layers(2), owner);
  EXPECT_EQ(v.Layers(3), mask);
  v.LayersMove(2, -9);
  EXPECT_EQ(v.Layers(0), owner);
  EXPECT_EQ(v.Layers(1), mask);
  // Inserting at the mask's place goes below its owner.
  v.LayersInsert(1);
  // The list was owner, mask and two others. Inserting at 1 would part the pair, so the new layer
  // lands at 0, becomes current, and pushes the owner to 1 and the mask to 2.
  EXPECT_EQ(v.Layers(1), owner);
  EXPECT_EQ(v.LayersCurrent(), 0);
  // Five layers are in the list here; removing the owner takes two of them, which leaves the three
  // expected below.
  v.LayersRemove(1);
  EXPECT_EQ(v.LayersCount(), 3) << "the owner took its mask with it";
  v.LayersClear();
  EXPECT_EQ(v.LayersCount(), 1);
  EXPECT_TRUE(v.Layers(0)->Locked);
}

TEST(LayerContainer, MergeFollowsTheBlendingFormula) {
  // The initialisers run blue, green, red, so 255 in the last place is red. The expected colours
  // in the table follow the same order.
  const TRGB red{0, 0, 255}, blue{255, 0, 0};
  struct Case {
    const char* name;
    double opacity;
    int upperAlpha;  // 256: none
    TRGB at;         // the result at (1, 1), inside both layers
    int alpha;       // its alpha, -1: no alpha channel at all
  } cases[] = {
      {"opaque upper covers", 1.0, 256, blue, -1},
      {"an opacity above 1 counts as 1", 7.0, 256, blue, -1},
      // B = 0.5, D = 0.5, P = 1: (255 * 0.5 + 0 * 0.5) = 127.5, to even 128.
      {"half opacity", 0.5, 256, TRGB{128, 0, 128}, -1},
      // B = 0.4 * 200 / 255.
      {"alpha times opacity", 0.4, 200, TRGB{std::uint8_t(std::nearbyint(255 * (0.4 * 200 / 255))), 0,
                                               std::uint8_t(std::nearbyint(255 * (1 - 0.4 * 200 / 255)))}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImageView v;
    v.SetLegacyBitmap(false);
    v.IXBitmap()->Assign(Solid(4, 4, red).get());
    // In the last row alpha 200 at opacity 0.4 gives the upper layer a weight of 80/255. Its blue
    // of 255 becomes 80, and the red underneath keeps 255 - 80 = 175.
    v.LayersAdd(Solid(4, 4, blue, c.upperAlpha));
    v.Layers(1)->Opacity = c.opacity;
    TIXBitmap out;
    // Merging into a separate bitmap leaves the two layers in place; LayersMerge further down is
    // the form that changes the list.
    v.LayersMergeTo(0, 1, &out);
    ASSERT_EQ(out.Width(), 4);
    EXPECT_TRUE(Same(out.GetPixels(1, 1), c.at)) << int(out.GetPixels(1, 1).r) << " " << int(out.GetPixels(1, 1).b);
    // All rows expect no alpha channel, even the one whose upper layer has one: the opaque lower
    // layer covers the whole plane, so nothing in the result is transparent.
    EXPECT_EQ(out.HasAlphaChannel(), c.alpha >= 0);
  }

  // Offset layers: the plane widens, uncovered pixels are background with alpha 0,
  // a layer alone keeps its colour with Trunc(opacity x alpha).
  TImageView v;
  v.SetLegacyBitmap(false);
  v.IXBitmap()->Assign(Solid(2, 2, red).get());
  v.LayersAdd(Solid(2, 2, blue));
  v.Layers(1)->PosX = 3;
  v.Layers(1)->PosY = 1;
  v.Layers(1)->Opacity = 0.5;
  TIXBitmap out;
  // The indices are given upper first here and lower first above; the order of the arguments must
  // not decide which layer lies on top.
  v.LayersMergeTo(1, 0, &out);
  // Red covers columns 0 to 1 and rows 0 to 1, blue columns 3 to 4 and rows 1 to 2, so the plane
  // enclosing both is 5 x 3. Column 2 belongs to neither.
  ASSERT_EQ(out.Width(), 5);
  ASSERT_EQ(out.Height(), 3);
  ASSERT_TRUE(out.HasAlphaChannel());
  EXPECT_TRUE(Same(out.GetPixels(0, 0), red));
  EXPECT_EQ(out.GetAlpha(0, 0), 255);
  EXPECT_TRUE(Same(out.GetPixels(2, 0), IXColorToRGB(v.Background())));
  EXPECT_EQ(out.GetAlpha(2, 0), 0);
  EXPECT_TRUE(Same(out.GetPixels(4, 2), blue));
  // 0.5 x 255 = 127.5 is cut to 127 here, whereas the blended colour of the half opacity row above
  // rounds the same 127.5 to 128.
  EXPECT_EQ(out.GetAlpha(4, 2), 127);

  // A mask layer above the upper layer lets it through only where it is set;
  // a gray lower layer is merged as the colour it shows.
  TImageView m;
  m.SetLegacyBitmap(false);
  auto gray = std::make_unique<TIXBitmap>(4, 1, ix8g);
  gray->Fill(90);
  m.IXBitmap()->Assign(gray.get());
  m.LayersAdd(Solid(4, 1, blue));
  auto maskImage = std::make_unique<TIXBitmap>(2, 1, ix8g);
  maskImage->Fill(255);
  m.LayersAdd(std::move(maskImage));
  m.Layers(2)->IsMask = true;
  // The mask is two pixels wide and starts at column 2, so it opens columns 2 and 3. Outside its
  // image it counts as not set, which is why column 0 stays gray.
  m.Layers(2)->PosX = 2;
  m.LayersMerge(0, 1, true);
  ASSERT_EQ(m.LayersCount(), 1) << "the upper layer and its mask went";
  // Fetched after the merge, since the result now lives in the lower layer.
  TIXBitmap* r = m.Layers(0)->Bitmap;
  EXPECT_TRUE(Same(r->GetPixels(0, 0), TRGB{90, 90, 90}));
  EXPECT_TRUE(Same(r->GetPixels(3, 0), blue));
}

// The plane's origin moves to the leftmost layer, so a layer's pixel appears at its own
// coordinates plus its position plus 10.
TEST(LayerContainer, DrawingWidensForLayersLeftOfTheOrigin) {
  TImageView v;
  v.SetLegacyBitmap(false);
  v.IXBitmap()->Assign(Solid(20, 10, TRGB{0, 255, 0}).get());
  v.LayersAdd(Coded(6, 4));
  v.Layers(1)->PosX = -10;
  v.LayersAdd(Solid(3, 3, TRGB{0, 0, 255}));
  v.Layers(2)->PosX = 25;
  v.Layers(2)->Cropped = true;  // left out of the extent
  TIXBitmap out;
  v.LayersDrawTo(&out);
  // From column -10 to column 20 makes 30. Had the cropped layer counted, its right edge at 25 + 3
  // = 28 would have made it 38.
  ASSERT_EQ(out.Width(), 30);
  ASSERT_EQ(out.Height(), 10);
  EXPECT_TRUE(Same(out.GetPixels(0, 0), TRGB{0, 0, 200})) << "the left layer's first pixel";
  EXPECT_TRUE(Same(out.GetPixels(5, 3), TRGB{5, 3, 200}));
  // Row 5 is below the left layer, which is only 4 rows high, and column 0 is left of layer 0, so
  // only the background shows.
  EXPECT_TRUE(Same(out.GetPixels(0, 5), IXColorToRGB(v.Background())));
  EXPECT_TRUE(Same(out.GetPixels(10, 0), TRGB{0, 255, 0})) << "layer 0 shifted by 10";
  // Flattening leaves one layer holding that picture.
  v.LayersMergeAll();
  ASSERT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.IXBitmap()->Width(), 30);
  EXPECT_TRUE(Same(v.IXBitmap()->GetPixels(5, 3), TRGB{5, 3, 200}));
}

TEST(LayerContainer, LayerRecordLengthAndRoundTrip) {
  auto v = TwoLayers();
  TIXLayer* l = v->Layers(1);
  l->SetRotate(720);
  EXPECT_EQ(l->Rotate(), 0) << "whole turns are stored as 0";
  l->SetRotate(33.5);
  TMemoryStream s;
  l->SaveInfo(&s, false);
  // The total is 134 bytes, and the record's first four bytes repeat it, so the stored length
  // counts itself. The 16 bytes of the GUID follow at 4.
  ASSERT_EQ(s.Size(), 131 + 3);
  const std::string b = Bytes(s);
  std::int32_t len = 0;
  std::memcpy(&len, b.data(), 4);
  EXPECT_EQ(len, 134);
  EXPECT_EQ(b.back(), 0) << "no bitmap follows";
  EXPECT_EQ(b.substr(4, 16), std::string(reinterpret_cast<const char*>(l->GUID.data()), 16));

  TMemoryStream full;
  l->SaveInfo(&full, true);
  // A layer without a container. The cast picks the constructor taking a plain bitmap pointer; a
  // bare nullptr would fit the one taking a unique_ptr just as well.
  TIXLayer back(nullptr, static_cast<TIXBitmap*>(nullptr));
  full.SetPosition(0);
  back.LoadInfo(&full);
  // The reader must stop exactly where the writer did, bitmap included; a field read too short or
  // too long shows here even if the values happen to agree.
  EXPECT_EQ(full.Position(), full.Size());
  EXPECT_EQ(back.GUID, l->GUID);
  EXPECT_EQ(back.Name, "top");
  EXPECT_EQ(back.PosX, 2);
  EXPECT_EQ(back.Rotate(), 33.5);
  EXPECT_EQ(back.Operation, ixlMul);
  ASSERT_EQ(back.Bitmap->Width(), 4);
  EXPECT_TRUE(Same(back.Bitmap->GetPixels(3, 2), TRGB{3, 2, 200}));
  EXPECT_EQ(back.Bitmap->GetAlpha(1, 1), 128);
}

// Pins the format down at fixed offsets: a 25-byte header (13 of signature, then version, image
// form and layer count at 4 bytes apiece), a 65-byte block for the unnamed layer, and its image. A
// failure here means that files already saved may no longer read.
TEST(LayersFile, ByteLayoutOfOneUnnamedLayer) {
  TImageView v;
  v.SetLegacyBitmap(false);
  v.IXBitmap()->Assign(Solid(3, 2, TRGB{10, 20, 30}).get());
  v.Layers(0)->PosX = -4;
  TMemoryStream s;
  v.LayersSaveToStream(&s, -1);
  const std::string b = Bytes(s);
  // 25 for the header, 65 for the block and 4 for the image's length make 94, so the reads at
  // fixed offsets below stay inside the string.
  ASSERT_GT(b.size(), 94u);
  EXPECT_EQ(b.substr(0, 13), "IMAGINGLAYERS");
  // Copies the bytes instead of casting the pointer, since fields such as the one at 13 are not
  // aligned for a 32-bit read.
  auto i32 = [&](std::size_t at) {
    std::int32_t x;
    std::memcpy(&x, b.data() + at, 4);
    return x;
  };
  EXPECT_EQ(i32(13), 7);
  EXPECT_EQ(i32(17), -1);
  EXPECT_EQ(i32(21), 1);
  // The block: flags, transparency, opacity, then the position.
  EXPECT_EQ(b[25], 1) << "visible";
  EXPECT_EQ(i32(27), 255);
  double opacity;
  std::memcpy(&opacity, b.data() + 31, 8);
  EXPECT_EQ(opacity, 1.0);
  EXPECT_EQ(i32(39), -4);
  std::int64_t offset;
  // The offset fills the last 8 bytes of the block, at 82. It counts from the start of the file
  // and points at the image's length, not at the data behind it.
  std::memcpy(&offset, b.data() + 25 + 65 - 8, 8);
  EXPECT_EQ(offset, 90) << "the image right behind the 65-byte block";
  const std::int32_t n = i32(90);
  ASSERT_EQ(b.size(), 94u + std::size_t(n));
  // The zlib data inflate to the image's RAW form.
  std::vector<std::uint8_t> raw(std::size_t(v.IXBitmap()->CalcRAWSize()));
  v.IXBitmap()->SaveRAWToBufferOrStream(raw.data(), nullptr, false);
  // The 16 spare bytes let data that inflate to more than expected still succeed here and then
  // fail the comparison, which tells more than a buffer error.
  std::vector<std::uint8_t> got(raw.size() + 16);
  // Goes in as the room available and comes back as the number of bytes written, hence the resize
  // before comparing.
  uLongf gotLen = uLongf(got.size());
  ASSERT_EQ(uncompress(got.data(), &gotLen, reinterpret_cast<const Bytef*>(b.data() + 94), uLong(n)), Z_OK);
  got.resize(gotLen);
  EXPECT_EQ(got, raw);

  // Loading it into a container of three layers leaves that one layer.
  TImageView w;
  w.SetLegacyBitmap(false);
  w.LayersAdd();
  w.LayersAdd();
  s.SetPosition(0);
  ASSERT_TRUE(w.LayersLoadFromStream(&s));
  ExpectSameLayers(v, w);
  EXPECT_EQ(w.Layers(0)->ClientAreaBox.Right, 0);
}

// Covers the three ways an image can be stored: -1 is zlib over RAW, -2 is plain RAW, and a
// positive number is a file type whose codec writes the image.
TEST(LayersFile, EveryImageFormRoundTrips) {
  LibraryInitialize();
  auto v = TwoLayers();
  for (int format : {-1, -2, 1}) {
    SCOPED_TRACE(format);
    TMemoryStream s;
    // TwoLayers leaves layer 1 current. Starting from 0 shows that the save restores the selection
    // it found rather than leaving the last layer selected.
    v->SetLayersCurrent(0);
    v->LayersSaveToStream(&s, format);
    EXPECT_EQ(v->LayersCurrent(), 0) << "the current layer comes back";
    std::int32_t stored;
    std::memcpy(&stored, static_cast<const char*>(s.Memory()) + 17, 4);
    if (format == 1) {
      // Asked for TIFF, written as PNG images.
      EXPECT_EQ(stored, 8);
      std::int64_t offset;
      // Layer 0 has no name, so its block is 65 bytes long and ends with its offset, as in the
      // layout test.
      std::memcpy(&offset, static_cast<const char*>(s.Memory()) + 25 + 65 - 8, 8);
      // The signature of a PNG file has "PNG" at its second byte. It begins right at the offset:
      // the length that precedes RAW and zlib data is absent here.
      EXPECT_EQ(Bytes(s).substr(std::size_t(offset) + 1, 3), "PNG");
    }
    TImageView w;
    w.SetLegacyBitmap(false);
    s.SetPosition(0);
    ASSERT_TRUE(w.LayersLoadFromStream(&s));
    ExpectSameLayers(*v, w);
  }
  // A writer that does not exist is refused before anything is written.
  TempDir dir;
  const std::string path = dir.File("no.lyr");
  // ftCUR can be read but has no writer. The refusal comes as an exception here, while the front
  // door reports a failure through Aborting().
  EXPECT_THROW(v->LayersSaveToFile(path, ftCUR), EWriteError);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a failed save leaves no file";
}

/// The bytes of a version-2 file: one layer, plain RAW image.
std::string VersionTwoFile(TIXBitmap& image, std::int32_t posX) {
  TMemoryStream s;
  // Writes a value's bytes exactly as its type lays them out, so the casts in the calls below
  // decide the width of the fields. An int literal without its cast would shift whatever follows.
  auto put = [&](const auto& v) { s.WriteBuffer(&v, sizeof v); };
  s.WriteBuffer("IMAGINGLAYERS", 13);
  put(std::int32_t(2));
  put(std::int32_t(-2));
  put(std::int32_t(1));
  put(std::uint8_t(1));   // Visible
  put(std::uint8_t(0));   // VisibleBox
  put(std::int32_t(200)); // Transparency
  put(posX);
  put(std::int32_t(3));   // PosY
  put(std::uint8_t(0));   // Cropped
  put(std::uint8_t(1));   // Locked
  put(std::uint8_t(0));   // Magnify.Enabled
  put(2.0);               // Magnify.Rate
  put(std::uint8_t(0));   // Magnify.Style
  put(std::uint8_t(0));   // Operation
  put(std::int32_t(0));   // ResizedWidth
  put(std::int32_t(0));   // ResizedHeight
  // The fields from Visible up to and including this offset add up to 43 bytes. With the 25 of the
  // header the image's length stands at 68.
  put(std::int64_t(25 + 43));
  std::vector<std::uint8_t> raw(std::size_t(image.CalcRAWSize()));
  image.SaveRAWToBufferOrStream(raw.data(), nullptr, false);
  put(std::int32_t(raw.size()));
  s.WriteBuffer(raw.data(), std::int32_t(raw.size()));
  return Bytes(s);
}

// Version 2 has no room for opacity, name, selectability and the other fields set below. They get
// unusual values first, so that a loader resetting them to defaults is noticed.
TEST(LayersFile, OlderVersionKeepsWhatItDoesNotStore) {
  auto image = Coded(5, 4);
  const std::string file = VersionTwoFile(*image, 7);
  TImageView v;
  v.SetLegacyBitmap(false);
  // Kept across the load on purpose: the layer must be refilled in place, so the pointer is still
  // good for the checks afterwards.
  TIXLayer* l = v.Layers(0);
  l->Opacity = 0.25;
  l->Name = "kept";
  l->Selectable = false;
  l->DrawOuter = true;
  l->IsMask = true;
  l->ResampleFilter = rfBicubic;
  l->UseResampleFilter = true;
  l->Magnify.Source = ixmBackgroundLayer;
  TIXMemStream s(file.data(), std::int64_t(file.size()));
  ASSERT_TRUE(IXLYRProbe(&s));
  // The probe has to put the position back, because the load below goes on with the same stream
  // from its signature.
  EXPECT_EQ(s.Position(), 0);
  ASSERT_TRUE(v.LayersLoadFromStream(&s));
  EXPECT_EQ(l->PosX, 7);
  EXPECT_EQ(l->Transparency, 200);
  EXPECT_EQ(l->Opacity, 0.25);
  EXPECT_EQ(l->Name, "kept");
  EXPECT_FALSE(l->Selectable);
  EXPECT_TRUE(l->DrawOuter);
  EXPECT_TRUE(l->IsMask);
  EXPECT_EQ(l->ResampleFilter, rfBicubic);
  EXPECT_TRUE(l->UseResampleFilter);
  EXPECT_EQ(l->Magnify.Source, ixmBackgroundLayer);
  EXPECT_TRUE(Same(v.IXBitmap()->GetPixels(4, 3), TRGB{4, 3, 200}));

  // Version 0: no layers file; nothing changes.
  std::string zero = file;
  // Bytes 13 to 16 hold the version; clearing all four makes it 0 and leaves the rest of the file
  // valid.
  zero[13] = 0;
  zero[14] = zero[15] = zero[16] = 0;
  // A second layer makes a refused load visible: a successful one would have cut the list down to
  // the file's single layer.
  v.LayersAdd();
  TIXMemStream z(zero.data(), std::int64_t(zero.size()));
  EXPECT_FALSE(IXLYRProbe(&z));
  EXPECT_FALSE(v.LayersLoadFromStream(&z));
  EXPECT_EQ(v.LayersCount(), 2);
}

TEST(LayersFile, DamagedFilesAreRefusedWithoutCrashing) {
  auto v = TwoLayers();
  TMemoryStream s;
  v->LayersSaveToStream(&s, -1);
  const std::string good = Bytes(s);
  // Loads into a fresh container at every call, so one damaged file cannot influence the result
  // for the next.
  auto load = [](const std::string& bytes) {
    TImageView w;
    w.SetLegacyBitmap(false);
    TIXMemStream m(bytes.data(), std::int64_t(bytes.size()));
    return w.LayersLoadFromStream(&m);
  };
  // The undamaged file must load first, otherwise the refusals below would prove nothing.
  ASSERT_TRUE(load(good));
  // Every cut of the file.
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(load(good.substr(0, n))) << n;
  // Overwrites size bytes at a place in a copy, leaving good untouched. It takes the leading bytes
  // of a 64-bit value, which are the low ones only on a little-endian machine.
  auto patched = [&](std::size_t at, std::int64_t value, int size) {
    std::string b = good;
    std::memcpy(b.data() + at, &value, std::size_t(size));
    return b;
  };
  // The second layer is the one with a name, and its name's length is found 46 bytes into its
  // block.
  const std::size_t block1 = 25 + 65;  // the second block starts behind the first (unnamed)
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge count", patched(21, 0x7FFFFFFF, 4)},
      {"negative count", patched(21, -1, 4)},
      {"layers inside layers", patched(17, ftLYR, 4)},
      {"vector objects", patched(17, ftIXV, 4)},
      {"metafiles, whose content decides", patched(17, ftWMF, 4)},
      {"a type without reader", patched(17, ftPS, 4)},
      {"an unknown type", patched(17, 99, 4)},
      {"huge name", patched(block1 + 46, 0x7FFFFFF0, 4)},
      {"offset past the end", patched(25 + 65 - 8, std::int64_t(1) << 40, 8)},
      {"negative offset", patched(25 + 65 - 8, -5, 8)},
      {"image length past the end", [&] {
         // Follows the stored offset instead of assuming 90: with two layers the second block,
         // whose length depends on the name, stands between the first block and the images.
         std::int64_t offset;
         std::memcpy(&offset, good.data() + 25 + 65 - 8, 8);
         return patched(std::size_t(offset), 0x7FFFFFFF, 4);
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(load(c.bytes)) << c.what;

  // A RAW header that claims a huge image over a few bytes of data, plain and zlib'd.
  TIXBitmap tiny(1, 1, ix24RGB);
  std::vector<std::uint8_t> raw(std::size_t(tiny.CalcRAWSize()));
  tiny.SaveRAWToBufferOrStream(raw.data(), nullptr, false);
  const std::int32_t huge = 60000;
  std::memcpy(raw.data() + 20, &huge, 4);
  std::memcpy(raw.data() + 24, &huge, 4);
  for (int format : {-2, -1}) {
    std::vector<std::uint8_t> data = raw;
    if (format == -1) {
      uLongf n = compressBound(uLong(raw.size()));
      data.resize(n);
      compress2(data.data(), &n, raw.data(), uLong(raw.size()), 6);
      data.resize(n);
    }
    std::string b = good.substr(0, 21);
    std::memcpy(b.data() + 17, &format, 4);
    const std::int32_t one = 1;
    b.append(reinterpret_cast<const char*>(&one), 4);
    b.append(good.substr(25, 65));
    const auto n = std::int32_t(data.size());
    b.append(reinterpret_cast<const char*>(&n), 4);
    b.append(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_FALSE(load(b)) << format;
  }
}

TEST(LayersFile, FrontDoorSavesAndFlattens) {
  LibraryInitialize();
  TempDir dir;
  const std::string path = dir.File("two.lyr");
  auto v = TwoLayers();
  // Normal, opaque and without alpha, the upper layer replaces what it covers, so the flattened
  // pixels can be compared exactly.
  v->Layers(1)->Operation = ixlNormal;
  v->Layers(1)->Opacity = 1.0;
  v->Layers(1)->Bitmap->RemoveAlphaChannel(false);
  v->IO()->SaveToFile(path);
  ASSERT_FALSE(v->IO()->Aborting());
  ASSERT_TRUE(std::filesystem::exists(path));

  // Without a container the layers arrive flattened, found by their content.
  const std::string renamed = dir.File("two.bin");
  // The extension .bin says nothing about the format, so the load below can succeed only through
  // the file's signature.
  std::filesystem::copy_file(path, renamed);
  TIXBitmap flat;
  auto io = TImageIO::CreateFromBitmap(&flat);
  io->LoadFromFileAuto(renamed);
  ASSERT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType(), ftLYR);
  // The upper layer spans columns 2 to 5 and rows 1 to 3, inside the 8 x 6 of layer 0, so
  // flattening does not widen the picture. Pixel (3, 2) is then the upper layer's own (1, 1).
  ASSERT_EQ(flat.Width(), 8);
  ASSERT_EQ(flat.Height(), 6);
  EXPECT_TRUE(Same(flat.GetPixels(0, 0), TRGB{0, 0, 255}));
  EXPECT_TRUE(Same(flat.GetPixels(3, 2), TRGB{1, 1, 200})) << "the upper layer at (2, 1)";

  // Into a container: its layers are replaced.
  TImageView w;
  w.SetLegacyBitmap(false);
  w.IO()->LoadFromFile(path);
  ASSERT_FALSE(w.IO()->Aborting());
  EXPECT_EQ(w.LayersCount(), 2);
  EXPECT_EQ(w.IO()->Params().Width(), 8);

  // Without a container a layers file cannot be saved.
  io->SaveToFile(dir.File("none.lyr"));
  EXPECT_TRUE(io->Aborting());
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.lyr")));
}

TEST(LayerContainer, PhotoshopLayersGoFromAndIntoAContainer) {
  LibraryInitialize();
  TempDir dir;
  // A container's layers are saved as the file's layers.
  const std::string two = dir.File("two.psd");
  auto v = TwoLayers();
  // Multiply would be carried into the file as well; this test compares only position, name,
  // opacity and pixels.
  v->Layers(1)->Operation = ixlNormal;
  v->IO()->SaveToFile(two);
  ASSERT_FALSE(v->IO()->Aborting());
  TImageView w;
  w.SetLegacyBitmap(false);
  w.IO()->Params().SetPSD_LoadLayers(true);
  // Replacing matters for the count below: the layer that a new container starts with must not
  // remain beside the two from the file.
  w.IO()->Params().SetPSD_ReplaceLayers(true);
  w.IO()->LoadFromFile(two);
  ASSERT_FALSE(w.IO()->Aborting());
  ASSERT_EQ(w.LayersCount(), 2);
  TIXLayer* top = w.Layers(1);
  EXPECT_EQ(top->PosX, 2);
  EXPECT_EQ(top->PosY, 1);
  EXPECT_EQ(top->Name, "top");
  // Photoshop files keep opacity in one byte: 0.75 x 255 = 191.25 is stored as a whole number, and
  // 191 / 255 gives about 0.749. The tolerance is a little more than one such step.
  EXPECT_NEAR(top->Opacity, 0.75, 0.005);
  ASSERT_EQ(top->Bitmap->Width(), 4);
  EXPECT_TRUE(Same(top->Bitmap->GetPixels(3, 2), TRGB{3, 2, 200}));
  EXPECT_EQ(top->Bitmap->GetAlpha(1, 1), 128);
  EXPECT_TRUE(Same(w.Layers(0)->Bitmap->GetPixels(7, 5), TRGB{0, 0, 255}));

  // One layer away from the origin: into a container behind a locked transparent
  // background of the image's size; into a plain bitmap as the merged image's
  // alpha channel, transparent outside the layer.
  TIXBitmap merged(10, 8, ix24RGB);
  merged.Fill(0x336699);
  TIXLayer lone(nullptr, std::make_unique<TIXBitmap>(4, 3, ix24RGB));
  lone.Bitmap->Fill(0x112233);
  lone.Bitmap->AlphaChannel()->Fill(90);
  lone.Bitmap->AlphaChannel()->SetFull(false);
  lone.PosX = 3;
  lone.PosY = 2;
  TIOParamBlock params(nullptr);
  bool aborted = false;
  TProgressRec p;
  // The writer reports failure by setting this flag through the pointer, so the variable has to
  // outlive the call.
  p.Aborting = &aborted;
  TMemoryStream out;
  // Calls the codec directly, because a single layer without a container and a merged image of
  // another size have to be handed over side by side.
  IXCodecs().PSDWrite(&out, params, p, {&lone}, &merged);
  ASSERT_FALSE(aborted);
  const std::string one = dir.File("one.psd");
  {
    // The inner block closes the file before it is opened again for loading.
    TIXWideFileStream f(one, fmCreate);
    f.Write(out.Memory(), std::int32_t(out.Size()));
  }
  TImageView c;
  c.SetLegacyBitmap(false);
  c.IO()->Params().SetPSD_LoadLayers(true);
  c.IO()->Params().SetPSD_ReplaceLayers(true);
  c.IO()->LoadFromFile(one);
  ASSERT_FALSE(c.IO()->Aborting());
  // The file holds one layer, yet two arrive: the background is put in at index 0 and pushes the
  // stored layer to 1.
  ASSERT_EQ(c.LayersCount(), 2);
  TIXLayer* back = c.Layers(0);
  EXPECT_TRUE(back->Locked);
  EXPECT_EQ(back->Bitmap->Width(), 10);
  EXPECT_EQ(back->Bitmap->GetAlpha(5, 5), 0);
  EXPECT_EQ(c.Layers(1)->PosX, 3);
  EXPECT_EQ(c.Layers(1)->Bitmap->GetAlpha(0, 0), 90);

  TIXBitmap flat;
  auto io = TImageIO::CreateFromBitmap(&flat);
  io->LoadFromFile(one);
  ASSERT_FALSE(io->Aborting());
  ASSERT_EQ(flat.Width(), 10);
  ASSERT_TRUE(flat.HasAlphaChannel());
  EXPECT_EQ(flat.GetAlpha(0, 0), 0);
  // The 4 x 3 layer at (3, 2) covers columns 3 to 6 and rows 2 to 4. The checks take its first and
  // last corner, then the column just past its right edge.
  EXPECT_EQ(flat.GetAlpha(3, 2), 90);
  EXPECT_EQ(flat.GetAlpha(6, 4), 90);
  EXPECT_EQ(flat.GetAlpha(7, 4), 0);
}

TEST(LayerContainer, FrontDoorFollowsTheCurrentLayerAndLetsGoOfAFreedView) {
  LibraryInitialize();
  TempDir dir;
  const std::string png = dir.File("p.png");
  // 150 differs from the 300 a new view starts with, so the resolution check below cannot pass by
  // accident.
  ASSERT_TRUE(iotest::MakeWithImageMagick("png", png, "-density 150 -units PixelsPerInch"));
  auto v = std::make_unique<TImageView>();
  v->SetLegacyBitmap(false);
  v->LayersAdd();
  TImageIO io;
  io.SetAttachedImageView(v.get());
  // Adding a layer made it current, so attaching the view binds layer 1's image at first.
  EXPECT_EQ(io.IXBitmap(), v->Layers(1)->Bitmap);
  v->SetLayersCurrent(0);
  EXPECT_EQ(io.IXBitmap(), v->Layers(0)->Bitmap) << "the current layer's image is bound";
  io.LoadFromFile(png);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(v->Layers(0)->Bitmap->Width(), 6);
  // Layer 1 was bound when the view was attached; the load must not have gone to that earlier
  // image.
  EXPECT_TRUE(v->Layers(1)->Bitmap->IsEmpty() || v->Layers(1)->Bitmap->Width() != 6);
  EXPECT_EQ(v->DpiX(), 150) << "the view takes the file's resolution";
  // The view goes: nothing is bound, and a load does nothing at all.
  v.reset();
  // The front door outlives the view here, so it must have dropped both pointers when the view was
  // destroyed; otherwise the load below would write into freed memory.
  EXPECT_EQ(io.AttachedImageView(), nullptr);
  EXPECT_EQ(io.IXBitmap(), nullptr);
  EXPECT_NO_THROW(io.LoadFromFile(png));
  // Binding a bitmap again works as before.
  TIXBitmap b;
  io.SetAttachedIXBitmap(&b);
  io.LoadFromFile(png);
  EXPECT_EQ(b.Width(), 6);
}

}  // namespace
