// The writing options of the raster output formats: JPG, PNG, GIF, TIF, BMP,
// PCX, TGA, ICO, JP2, JXR, WebP, BPG, JXL and AVIF.
#include "frontend/settings/format_page_kit.h"
#include "frontend/settings/main_settings.h"

namespace frontend {

using namespace format_kit;

// Switches caption, number and percent sign as one, so that a rule cannot leave a part of the row
// behind. The method can be const because it changes the widgets and not the pointers, which must
// have been set by a page builder first.
void QualityBox::set_enabled(bool on) const
{
    caption->setEnabled(on);
    box->setEnabled(on);
    percent->setEnabled(on);
}

// Does for a colour what QualityBox does for a quality: the coloured field and its button change
// together. The rules for PNG, GIF and the SVG background rely on it.
void Swatch::set_enabled(bool on) const
{
    fill->setEnabled(on);
    button->setEnabled(on);
}

namespace {

// "Make a transparent ...", "Auto" and a colour of one's own with its swatch.
void transparency(Rows& p, const QString& format, const QString& use_text, QCheckBox*& on, QRadioButton*& automatic,
                  QRadioButton*& use_colour, Swatch& colour)
{
    // Turns the format into the prefix of the object names: "PNG" becomes 'P' plus "ng", hence
    // "PngTransparent" and "PngAuto". The format must not be empty, because at(0) needs a first
    // character.
    const std::string prefix = format.at(0).toUpper().toLatin1() + format.mid(1).toLower().toStdString();
    // The controls go back through the reference parameters straight into the members of the
    // caller, where rule_png and rule_gif find them.
    on = p.check((prefix + "Transparent").c_str(), QStringLiteral("Make a transparent %1").arg(format));
    // A new group for each call, so the choices for PNG and GIF do not exclude one another.
    auto* g = new QButtonGroup(p.host());
    automatic = p.radio((prefix + "Auto").c_str(), QStringLiteral("Auto"), g, 20);
    use_colour = p.make_radio((prefix + "UseColor").c_str(), use_text, g);
    colour = p.swatch((prefix + "Color").c_str(), QStringLiteral("Transparent %1 color").arg(format));
    p.line(20, {use_colour, colour.fill, colour.button});
    // Set before the callers connect their rules, so building the page does not run them.
    automatic->setChecked(true);
}

} // namespace

// Builds the raster pages and sets the members that read_raster, write_raster and the raster rules
// work on, so it comes before all of them. As on the document pages, connections are made after
// the controls exist. The pages without dependent controls have none.
void TfFormatSet::build_raster_pages()
{
    { // JPG
        Rows p(pages[kPageJPG]);
        JpgQuality = p.quality("JpgQuality", QStringLiteral("JPG quality"));
        // The index is what jpg_color_space stores, from YCbCr as 0 to GRAY as 4, so the order of
        // the entries must stay.
        JpgColorModel = p.combo("JpgColorModel", QStringLiteral("Color model"),
                                {QStringLiteral("YCbCr"), QStringLiteral("CMYK"), QStringLiteral("RGB"),
                                 QStringLiteral("YCbCrK"), QStringLiteral("GRAY")});
        JpgProgressive = p.check("JpgProgressive", QStringLiteral("Create a progressive JPG"));
        auto* g = new QButtonGroup(pages[kPageJPG]);
        JpgExtJpg = p.make_radio("JpgExtJpg", QStringLiteral(".jpg"), g);
        JpgExtJpeg = p.make_radio("JpgExtJpeg", QStringLiteral(".jpeg"), g);
        p.line(0, {p.make_label(QStringLiteral("Filename extension")), JpgExtJpg, JpgExtJpeg});
        // The default agrees with jpg_save_jpeg being false.
        JpgExtJpg->setChecked(true);
        p.end();
    }
    { // PNG
        Rows p(pages[kPagePNG]);
        transparency(p, QStringLiteral("PNG"), QStringLiteral("Use this color:"), PngTransparent, PngAuto, PngUseColor,
                     PngColor);
        PngCompression = p.spin("PngCompression", QStringLiteral("PNG compression level"), 0, 9);
        PngOptimized = p.check("PngOptimized", QStringLiteral("Create optimized PNG"));
        PngInterlaced = p.check("PngInterlaced", QStringLiteral("Create an interlaced PNG"));
        PngAnimated = p.check("PngAnimated", QStringLiteral("Create animated PNG"));
        // In hundredths of a second the range runs from 0.01 to 99.99 seconds. The lower limit of
        // 1 rules out a delay of zero; GIF and WebP use the same range.
        PngDelay = p.spin("PngDelay", QStringLiteral("Animation delay time (1/100 s)"), 1, 9999);
        p.end();
        connect(PngTransparent, &QCheckBox::toggled, this, &TfFormatSet::rule_png);
        connect_swatch(PngColor);
    }
    { // GIF
        Rows p(pages[kPageGIF]);
        transparency(p, QStringLiteral("GIF"), QStringLiteral("Use this color"), GifTransparent, GifAuto, GifUseColor,
                     GifColor);
        GifInterlaced = p.check("GifInterlaced", QStringLiteral("Create an interlaced GIF"));
        GifDelay = p.spin("GifDelay", QStringLiteral("Animation delay time (1/100 s)"), 1, 9999);
        GifLoop = p.check("GifLoop", QStringLiteral("Loop forever"));
        p.end();
        connect(GifTransparent, &QCheckBox::toggled, this, &TfFormatSet::rule_gif);
        connect_swatch(GifColor);
    }
    { // TIF
        Rows p(pages[kPageTIF]);
        // JPEG has index 6 here, not 4 as in the PDF list, and rule_tif tests for that number. An
        // entry inserted before it would move the quality to the wrong compression and change
        // stored settings.
        TifCompression =
            p.combo("TifCompression", QStringLiteral("Compression type"),
                    {QStringLiteral("No compression"), QStringLiteral("Huffman"), QStringLiteral("PackBits (RLE)"),
                     QStringLiteral("CCITT Group 3, 1D"), QStringLiteral("CCITT Group 3, 2D"),
                     QStringLiteral("CCITT Group 4, 2D"), QStringLiteral("JPEG"), QStringLiteral("LZW")});
        TifQuality = p.quality("TifQuality", QStringLiteral("JPEG quality"), 20);
        TifCmyk = p.check("TifCmyk", QStringLiteral("Save TIF file in CMYK color space"));
        auto* g = new QButtonGroup(pages[kPageTIF]);
        TifExtTif = p.make_radio("TifExtTif", QStringLiteral(".tif"), g);
        TifExtTiff = p.make_radio("TifExtTiff", QStringLiteral(".tiff"), g);
        p.line(0, {p.make_label(QStringLiteral("Filename extension")), TifExtTif, TifExtTiff});
        TifExtTif->setChecked(true);
        p.end();
        connect(TifCompression, &QComboBox::currentIndexChanged, this, &TfFormatSet::rule_tif);
    }
    { // BMP, PCX, TGA
        Rows b(pages[kPageBMP]);
        BmpCompressed = b.check("BmpCompressed", QStringLiteral("Create a compressed BMP"));
        b.end();
        Rows x(pages[kPagePCX]);
        PcxCompressed = x.check("PcxCompressed", QStringLiteral("Create a compressed PCX"));
        x.end();
        Rows t(pages[kPageTGA]);
        TgaCompressed = t.check("TgaCompressed", QStringLiteral("Create a compressed TGA"));
        t.end();
    }
    { // ICO
        Rows p(pages[kPageICO]);
        IcoMulti = p.check("IcoMulti", QStringLiteral("Create multiple size icon"));
        // The order must match the arrays in read_raster and write_raster, which pair the boxes
        // with the settings by position: index 3 is 48 pixels here and ico_48p there.
        const int sizes[7] = {256, 128, 64, 48, 32, 24, 16};
        // A size of 48 gives the name "Ico48p" and, because arg replaces both places of %1, the
        // caption "48 x 48 pixels".
        for (int i = 0; i < 7; ++i)
            IcoSize[i] = p.check(("Ico" + std::to_string(sizes[i]) + "p").c_str(),
                                 QStringLiteral("%1 x %1 pixels").arg(sizes[i]), 20);
        p.end();
        connect(IcoMulti, &QCheckBox::toggled, this, &TfFormatSet::rule_ico);
    }
    { // Quality pages
        // Builds a page that holds a quality and nothing else. The QualityBox is returned by
        // value, which copies the pointers; the widgets themselves stay on the page. WebP and JXL
        // have further controls and are built separately below.
        auto one = [](QWidget* page, const char* name, const char* caption) {
            Rows p(page);
            const QualityBox q = p.quality(name, QString::fromLatin1(caption));
            p.end();
            return q;
        };
        Jp2Quality = one(pages[kPageJP2], "Jp2Quality", "JPEG 2000 quality");
        JxrQuality = one(pages[kPageJXR], "JxrQuality", "JPEG XR quality");
        BpgQuality = one(pages[kPageBPG], "BpgQuality", "BPG quality");
        AvifQuality = one(pages[kPageAVIF], "AvifQuality", "AVIF quality");
        Rows w(pages[kPageWebP]);
        WebpQuality = w.quality("WebpQuality", QStringLiteral("WebP quality"));
        WebpDelay = w.spin("WebpDelay", QStringLiteral("Animation delay time (1/100 s)"), 1, 9999);
        w.end();
        Rows j(pages[kPageJXL]);
        JxlQuality = j.quality("JxlQuality", QStringLiteral("JXL quality"));
        JxlProgressive = j.check("JxlProgressive", QStringLiteral("Create a progressive JXL"));
        j.end();
    }
}

// Fills the raster pages from the settings, which stay unchanged here, unlike in read_document.
// Values out of range are limited by the controls and reach the settings when write_raster runs.
void TfFormatSet::read_raster(const TMainSettings& s)
{
    JpgQuality.box->setValue(s.jpg_quality);
    read_index(JpgColorModel, s.jpg_color_space);
    JpgProgressive->setChecked(s.jpg_progressive);
    // The button for which the flag is true goes first, so .jpeg precedes .jpg although the page
    // shows them the other way round. The TIF extension follows the same pattern.
    read_pair(JpgExtJpeg, JpgExtJpg, s.jpg_save_jpeg);

    PngTransparent->setChecked(s.png_transpar);
    read_pair(PngAuto, PngUseColor, s.png_auto);
    read_swatch(PngColor, s.png_color_red, s.png_color_green, s.png_color_blue);
    PngCompression->setValue(s.png_compression);
    PngOptimized->setChecked(s.png_optimized);
    PngInterlaced->setChecked(s.png_interlaced);
    PngAnimated->setChecked(s.png_animated);
    // A stored delay of 0 is shown as 1, the minimum of the spin box, and is written back as 1.
    PngDelay->setValue(s.png_delay);

    GifTransparent->setChecked(s.gif_transpar);
    read_pair(GifAuto, GifUseColor, s.gif_auto);
    read_swatch(GifColor, s.gif_color_red, s.gif_color_green, s.gif_color_blue);
    GifInterlaced->setChecked(s.gif_interlaced);
    GifDelay->setValue(s.gif_delay);
    GifLoop->setChecked(s.gif_loop);

    read_index(TifCompression, s.tif_compr);
    TifQuality.box->setValue(s.tif_jpg_quality);
    TifCmyk->setChecked(s.tif_cmyk);
    read_pair(TifExtTiff, TifExtTif, s.tif_save_tiff);

    BmpCompressed->setChecked(s.bmp_compressed);
    PcxCompressed->setChecked(s.pcx_compressed);
    TgaCompressed->setChecked(s.tga_compressed);

    IcoMulti->setChecked(s.ico_create_multi_size);
    // Gathers the separate flags in the order of the boxes, largest size first, so that one loop
    // can set them.
    const bool ico[7] = {s.ico_256p, s.ico_128p, s.ico_64p, s.ico_48p, s.ico_32p, s.ico_24p, s.ico_16p};
    for (int i = 0; i < 7; ++i)
        IcoSize[i]->setChecked(ico[i]);

    // The setting is called a rate but is shown and stored as the number in the quality box.
    Jp2Quality.box->setValue(s.j2000_rate);
    JxrQuality.box->setValue(s.jxr_quality);
    WebpQuality.box->setValue(s.webp_quality);
    WebpDelay->setValue(s.webp_delay);
    BpgQuality.box->setValue(s.bpg_quality);
    JxlQuality.box->setValue(s.jxl_quality);
    JxlProgressive->setChecked(s.jxl_progressive);
    AvifQuality.box->setValue(s.avif_quality);
}

// Takes the raster pages back into the settings, greyed controls included. Most lines mirror
// read_raster; jpg_use_quality and webp_lossless have no control and are set from a constant and
// from the WebP quality.
void TfFormatSet::write_raster(TMainSettings& s) const
{
    s.jpg_quality = JpgQuality.box->value();
    s.jpg_color_space = JpgColorModel->currentIndex();
    s.jpg_progressive = JpgProgressive->isChecked();
    s.jpg_save_jpeg = JpgExtJpeg->isChecked();
    // The quality is always what the box says; no target size is asked for.
    s.jpg_use_quality = false;

    s.png_transpar = PngTransparent->isChecked();
    // One flag covers both buttons: when it is false, the chosen colour applies.
    s.png_auto = PngAuto->isChecked();
    write_swatch(PngColor, s.png_color_red, s.png_color_green, s.png_color_blue);
    s.png_compression = PngCompression->value();
    s.png_optimized = PngOptimized->isChecked();
    s.png_interlaced = PngInterlaced->isChecked();
    s.png_animated = PngAnimated->isChecked();
    s.png_delay = PngDelay->value();

    s.gif_transpar = GifTransparent->isChecked();
    s.gif_auto = GifAuto->isChecked();
    write_swatch(GifColor, s.gif_color_red, s.gif_color_green, s.gif_color_blue);
    s.gif_interlaced = GifInterlaced->isChecked();
    s.gif_delay = GifDelay->value();
    s.gif_loop = GifLoop->isChecked();

    s.tif_compr = TifCompression->currentIndex();
    s.tif_jpg_quality = TifQuality.box->value();
    s.tif_cmyk = TifCmyk->isChecked();
    s.tif_save_tiff = TifExtTiff->isChecked();

    s.bmp_compressed = BmpCompressed->isChecked();
    s.pcx_compressed = PcxCompressed->isChecked();
    s.tga_compressed = TgaCompressed->isChecked();

    s.ico_create_multi_size = IcoMulti->isChecked();
    // Pointers and not values, so that the loop writes into the settings themselves. The order is
    // again that of IcoSize.
    bool* ico[7] = {&s.ico_256p, &s.ico_128p, &s.ico_64p, &s.ico_48p, &s.ico_32p, &s.ico_24p, &s.ico_16p};
    for (int i = 0; i < 7; ++i)
        *ico[i] = IcoSize[i]->isChecked();

    s.j2000_rate = Jp2Quality.box->value();
    s.jxr_quality = JxrQuality.box->value();
    // Has to precede webp_lossless, which is derived from the setting and not from the box; the
    // other way round it would judge the old quality. A quality of 100 gives true, 99 gives false.
    s.webp_quality = WebpQuality.box->value();
    // The page has no lossless switch: the top quality is lossless.
    s.webp_lossless = s.webp_quality == 100;
    s.webp_delay = WebpDelay->value();
    s.bpg_quality = BpgQuality.box->value();
    s.jxl_quality = JxlQuality.box->value();
    s.jxl_progressive = JxlProgressive->isChecked();
    s.avif_quality = AvifQuality.box->value();
}

// Both colour choices and the swatch depend on the transparency box. Greying them keeps the
// selected choice for the next time the box is ticked.
void TfFormatSet::rule_png()
{
    const bool on = PngTransparent->isChecked();
    PngAuto->setEnabled(on);
    PngUseColor->setEnabled(on);
    PngColor.set_enabled(on);
}

// The same dependency for GIF, on its own set of controls.
void TfFormatSet::rule_gif()
{
    const bool on = GifTransparent->isChecked();
    GifAuto->setEnabled(on);
    GifUseColor->setEnabled(on);
    GifColor.set_enabled(on);
}

void TfFormatSet::rule_tif()
{
    // Index 6 is JPEG in the list of build_raster_pages; for the other compressions the quality is
    // greyed.
    TifQuality.set_enabled(TifCompression->currentIndex() == 6);
}

void TfFormatSet::rule_ico()
{
    // The sizes matter for an icon with several of them. Their ticks survive while greyed, and
    // write_raster stores them regardless of IcoMulti.
    for (QCheckBox* c : IcoSize)
        c->setEnabled(IcoMulti->isChecked());
}

} // namespace frontend
