// The writing options of the document, vector and other non-raster output
// formats: PDF, AI, EPS/PS, SVG, PLT, HPG, DXF, DWG, PCL, GBR, SWF, X3D, SHP.
#include "frontend/settings/format_page_kit.h"
#include "frontend/settings/main_settings.h"

#include <QGridLayout>

#include <cstdlib>
#include <limits>

namespace frontend {

using namespace format_kit;

namespace {

// Hands out the first count entries of one shared list, so that an index means the same size on
// each page that uses it: 12 stops before "Custom size" (PCL), 13 ends with it at index 12 (AI),
// and 16 adds three larger inch sizes after it (PDF). The settings store the index, so the order
// must stay and a new size belongs at the end; inserting one would shift the sizes of stored
// settings.
QStringList paper_sizes(int count)
{
    const QStringList all = {QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                             QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"), QStringLiteral("B5"),
                             QStringLiteral("Letter (8.5\"x11\")"), QStringLiteral("Legal (8.5\"x14\")"),
                             QStringLiteral("Ledger (17\"x11\")"), QStringLiteral("11\"x17\""),
                             QStringLiteral("Custom size"), QStringLiteral("17\"x22\""), QStringLiteral("22\"x34\""),
                             QStringLiteral("34\"x44\"")};
    // mid clamps, so a count above 16 returns the whole list.
    return all.mid(0, count);
}

// The PDF and AI pages share this list and store the chosen index. JPEG must stay at index 4,
// because rule_pdf_compression, rule_pdf_cmyk, rule_pdf_searchable and rule_ai_compression test
// for that number before they enable the JPEG quality.
QStringList pdf_compressions()
{
    return {QStringLiteral("No compression"), QStringLiteral("RLE compression"),
            QStringLiteral("G4Fax (only black/white images)"), QStringLiteral("G3Fax (only black/white images)"),
            QStringLiteral("JPEG (only color images)"), QStringLiteral("LZW compression"),
            QStringLiteral("Optimal compression")};
}

// The OCR languages: name, blanks, code; the code is read back from the text.
QStringList ocr_languages()
{
    // English must stay first: read_document falls back to index 0 when the stored code matches no
    // entry. The others may move, because the settings hold the code and not the index.
    const std::pair<const char*, const char*> langs[] = {
        {"English", "eng"}, {"Deutsch", "deu"},    {"French", "fra"},  {"Nederlands", "nld"},
        {"Portuguese", "por"}, {"Spanish", "spa"}, {"Swedish", "swe"}, {"Russian", "rus"},
    };
    QStringList out;
    // "English" has 7 characters, so with the 30 blanks its code starts at position 37.
    // language_code cuts at 19, which removes a name of up to 19 characters whole; a longer one
    // would leave its tail in the code.
    for (const auto& [name, code] : langs)
        out << QString::fromLatin1(name) + QString(30, QLatin1Char(' ')) + QString::fromLatin1(code);
    return out;
}

// For "Deutsch" the cut at 19 drops the name and 12 of the 30 blanks, and trimmed removes the
// other 18, which leaves "deu". A text shorter than 19 characters gives an empty string.
QString language_code(const QString& item)
{
    return item.mid(19).trimmed();
}

// Entry i belongs to version number i + 1, so "AutoCAD Release 12" is 1 and "AutoCAD 2013-2015" is
// 8. Reordering the entries would change the meaning of stored version numbers.
const char* const kCadVersions[8] = {"AutoCAD Release 12", "AutoCAD Release 13", "AutoCAD Release 14",
                                     "AutoCAD 2000-2002",  "AutoCAD 2004-2006",  "AutoCAD 2007-2009",
                                     "AutoCAD 2010-2012",  "AutoCAD 2013-2015"};

// Builds the page that DXF and DWG have in common and fills the CadPage, whose pointers read_cad
// and write_cad use later; it must therefore run before either of them. The prefix keeps the
// object names of the two pages apart, while format appears in the caption.
void build_cad(Rows& p, CadPage& cad, const char* prefix, const QString& format)
{
    QGroupBox* box = p.group(QStringLiteral("Output version"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    cad.versions = new QButtonGroup(box);
    for (int i = 0; i < 8; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(kCadVersions[i]), box);
        // The first arg replaces %1 and the second %2, so prefix "Dxf" with i = 2 gives
        // "DxfVersion3".
        r->setObjectName(QStringLiteral("%1Version%2").arg(QLatin1String(prefix)).arg(i + 1));
        cad.versions->addButton(r, i + 1);
        // Fills the grid column by column, four rows deep: i = 3 goes to row 3 of column 0, and i
        // = 5 to row 1 of column 1.
        grid->addWidget(r, i % 4, i / 4);
        cad.version[i] = r;
    }
    // The choice an old job file without a valid version keeps.
    cad.version[4]->setChecked(true);
    // The joined std::string lives until the end of the statement, so the pointer from c_str is
    // valid during the call and no longer.
    cad.text = p.check((std::string(prefix) + "Text").c_str(), QStringLiteral("Convert text to polygons"));
    cad.spline = p.check((std::string(prefix) + "Spline").c_str(), QStringLiteral("Create %1 with splines").arg(format));
    p.end();
}

// The two flags run in opposite directions: text 0 ticks the conversion to polygons, while spline
// 1 ticks the splines. Any other number clears its box, so a stored text of 2 shows as unticked
// and write_cad turns it into 1.
void read_cad(const CadPage& cad, int version, int text, int spline)
{
    read_numbered(cad.version, 1, version);
    cad.text->setChecked(text == 0);
    cad.spline->setChecked(spline == 1);
}

// The reverse of read_cad, with the same inverted text flag; the two must be changed together.
// Text and spline leave here as 0 or 1, whatever number was read.
void write_cad(const CadPage& cad, int& version, int& text, int& spline)
{
    write_numbered(cad.version, 1, version);
    text = cad.text->isChecked() ? 0 : 1;
    spline = cad.spline->isChecked() ? 1 : 0;
}

} // namespace

// Creates the controls that read_document, write_document and the rules reach through members, so
// it has to run before them. A page with dependent controls is built in a fixed order: controls,
// default choice, then the connections. A default set after the connections would run a rule
// during building, possibly on members that are not set yet.
void TfFormatSet::build_document_pages()
{
    { // PDF
        QWidget* page = pages[kPagePDF];
        auto* columns = new QHBoxLayout(page);
        columns->setContentsMargins(4, 4, 4, 4);
        auto* left = new QWidget(page);
        auto* right = new QWidget(page);
        // Equal stretch factors let the two columns share the width of the page evenly.
        columns->addWidget(left, 1);
        columns->addWidget(right, 1);
        Rows l(left, 2);
        QGroupBox* security = l.group(QStringLiteral(" PDF security settings "));
        Rows sec(security, 6);
        PdfUserPassword = sec.check("PdfUserPassword", QStringLiteral("Document Open password"));
        PdfUserPasswordText = sec.make_edit("PdfUserPasswordText", QStringLiteral("Document Open password"));
        // The echo mode changes the display alone; the edit still holds the text as typed.
        PdfUserPasswordText->setEchoMode(QLineEdit::Password);
        sec.line(20, {PdfUserPasswordText}, false);
        PdfOwnerPassword = sec.check("PdfOwnerPassword", QStringLiteral("Permissions password"));
        PdfOwnerPasswordText = sec.make_edit("PdfOwnerPasswordText", QStringLiteral("Permissions password"));
        PdfOwnerPasswordText->setEchoMode(QLineEdit::Password);
        sec.line(20, {PdfOwnerPasswordText}, false);
        PdfAllowEditing = sec.check("PdfAllowEditing", QStringLiteral("Allow editing"), 20);
        PdfAllowPrinting = sec.check("PdfAllowPrinting", QStringLiteral("Allow printing"), 20);
        PdfAllowCopying = sec.check("PdfAllowCopying", QStringLiteral("Allow copying"), 20);
        PdfLinearized = l.check("PdfLinearized", QStringLiteral("Create linearized PDF file"));
        PdfA = l.check("PdfA", QStringLiteral("Create PDF/A document"));
        PdfSearchable = l.check("PdfSearchable", QStringLiteral("Create searchable PDF in language"));
        PdfLanguage = l.make_combo("PdfLanguage", ocr_languages(), QStringLiteral("Searchable PDF language"));
        PdfLanguage->setMaximumWidth(110);
        l.line(20, {PdfLanguage});
        PdfRotate = l.check("PdfRotate", QStringLiteral("Rotate PDF"));
        PdfRotateList = l.make_combo("PdfRotateList",
                                     {QStringLiteral("90 degrees"), QStringLiteral("-90 degrees"),
                                      QStringLiteral("180 degrees"), QStringLiteral("to portrait"),
                                      QStringLiteral("to landscape")},
                                     QStringLiteral("Rotate PDF"));
        l.line(20, {PdfRotateList});
        PdfCurves = l.check("PdfCurves", QStringLiteral("Convert text to curves"));
        l.end();

        Rows r(right, 2);
        QGroupBox* raster = r.group(QStringLiteral(" PDF (raster) settings "));
        Rows ras(raster, 6);
        PdfCompressionCaption = ras.make_label(QStringLiteral("Compression type"));
        ras.line(0, {PdfCompressionCaption});
        PdfCompression = ras.make_combo("PdfCompression", pdf_compressions(), QStringLiteral("Compression type"));
        ras.line(0, {PdfCompression});
        PdfQuality = ras.quality("PdfQuality", QStringLiteral("Quality"), 20);
        PdfPaperCaption = ras.make_label(QStringLiteral("Page size"));
        PdfPaper = ras.make_combo("PdfPaper", paper_sizes(16), QStringLiteral("Page size"));
        PdfOrientation = ras.make_combo("PdfOrientation", {QStringLiteral("Portrait"), QStringLiteral("Landscape")},
                                        QStringLiteral("Orientation"));
        ras.line(0, {PdfPaperCaption, PdfPaper, PdfOrientation});
        PdfCmyk = ras.check("PdfCmyk", QStringLiteral("Save PDF file in CMYK color space"));
        // A QButtonGroup is exclusive by default, so ticking one of the two profile buttons clears
        // the other. The group needs no member, because its parent deletes it.
        auto* icc = new QButtonGroup(raster);
        PdfDefaultIcc = ras.radio("PdfDefaultIcc", QStringLiteral("Apply default ICC profile"), icc);
        PdfTheIcc = ras.radio("PdfTheIcc", QStringLiteral("Apply the following ICC profile"), icc);
        PdfIcc = ras.make_edit("PdfIcc", QStringLiteral("ICC profile file"));
        PdfIccButton = list_button(raster, "PdfIccButton", QStringLiteral("..."), QStringLiteral("Choose an ICC profile"));
        ras.line(20, {PdfIcc, PdfIccButton}, false);
        PdfDefaultIcc->setChecked(true);
        PdfResolution = ras.named(new QCheckBox(QStringLiteral("Change resolution to"), raster), "PdfResolution");
        PdfResolutionList = ras.make_combo(
            "PdfResolutionList", {QStringLiteral("72 dpi"), QStringLiteral("150 dpi"), QStringLiteral("300 dpi")},
            QStringLiteral("Resolution"));
        ras.line(0, {PdfResolution, PdfResolutionList});
        r.end();
        // The signals carry the new state, but the rules take no arguments; Qt allows a slot to
        // ignore them. The rules read the controls afresh, which lets several signals share one
        // rule.
        connect(PdfUserPassword, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_user_password);
        connect(PdfOwnerPassword, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_owner_password);
        connect(PdfCompression, &QComboBox::currentIndexChanged, this, &TfFormatSet::rule_pdf_compression);
        connect(PdfCmyk, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_cmyk);
        connect(PdfSearchable, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_searchable);
        // Changing the choice toggles both buttons, so the rule runs twice. Both runs see the same
        // state and give the same result.
        for (QRadioButton* b : {PdfDefaultIcc, PdfTheIcc})
            connect(b, &QRadioButton::toggled, this, &TfFormatSet::rule_pdf_icc);
        connect(PdfResolution, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_resolution);
        connect(PdfRotate, &QCheckBox::toggled, this, &TfFormatSet::rule_pdf_rotation);
        // The lambda captures this and reads PdfIcc at the time of the click. Passing this as the
        // context also ends the connection when the object is destroyed.
        connect(PdfIccButton, &QPushButton::clicked, this, [this] { choose_icc(PdfIcc); });
    }
    { // AI
        Rows p(pages[kPageAI]);
        // Thirteen entries take the list up to and including "Custom size", at index 12.
        AiPaper = p.combo("AiPaper", QStringLiteral("Page size"), paper_sizes(13));
        AiCompression = p.combo("AiCompression", QStringLiteral("Compression type"), pdf_compressions());
        AiQuality = p.quality("AiQuality", QStringLiteral("JPEG quality"), 20);
        AiCmyk = p.check("AiCmyk", QStringLiteral("Save AI file in CMYK color space"));
        auto* icc = new QButtonGroup(pages[kPageAI]);
        AiDefaultIcc = p.radio("AiDefaultIcc", QStringLiteral("Apply default ICC profile"), icc);
        AiTheIcc = p.radio("AiTheIcc", QStringLiteral("Apply the following ICC profile"), icc);
        AiIcc = p.make_edit("AiIcc", QStringLiteral("ICC profile file"));
        AiIcc->setMinimumWidth(240);
        AiIccButton = list_button(pages[kPageAI], "AiIccButton", QStringLiteral("..."), QStringLiteral("Choose an ICC profile"));
        p.line(20, {AiIcc, AiIccButton});
        AiDefaultIcc->setChecked(true);
        AiPreview = p.check("AiPreview", QStringLiteral("Create AI with preview"));
        // The setting holds the index and not the version: "1.4" is stored as 2.
        AiVersion = p.combo("AiVersion", QStringLiteral("PDF compatible version"),
                            {QStringLiteral("1.2"), QStringLiteral("1.3"), QStringLiteral("1.4"), QStringLiteral("1.5")});
        p.end();
        connect(AiCompression, &QComboBox::currentIndexChanged, this, &TfFormatSet::rule_ai_compression);
        for (QRadioButton* b : {AiDefaultIcc, AiTheIcc})
            connect(b, &QRadioButton::toggled, this, &TfFormatSet::rule_ai_icc);
        connect(AiIccButton, &QPushButton::clicked, this, [this] { choose_icc(AiIcc); });
    }
    { // EPS/PS
        Rows p(pages[kPageEPS]);
        // No control here depends on another, so the page has no rule to connect.
        EpsCmyk = p.check("EpsCmyk", QStringLiteral("Save EPS/PS file in CMYK color space"));
        EpsPreview = p.check("EpsPreview", QStringLiteral("Create EPS with preview"));
        p.end();
    }
    { // SVG
        Rows p(pages[kPageSVG]);
        SvgRaster = p.check("SvgRaster", QStringLiteral("Create raster SVG"));
        SvgQuality = p.quality("SvgQuality", QStringLiteral("Quality"), 20);
        SvgLossless = p.check("SvgLossless", QStringLiteral("Apply lossless compression"), 20);
        SvgCompressed = p.check("SvgCompressed", QStringLiteral("Create compressed SVG"));
        SvgLinked = p.check("SvgLinked", QStringLiteral("Create SVG with linked image files"));
        // Made without a row of its own, because p.line below puts it side by side with the width
        // it switches on. The background colour further down is built in the same way.
        SvgSetStroke = p.named(new QCheckBox(QStringLiteral("Set stroke width to"), pages[kPageSVG]), "SvgSetStroke");
        SvgStroke = p.make_edit("SvgStroke", QStringLiteral("Stroke width"));
        SvgStroke->setMaximumWidth(80);
        p.line(0, {SvgSetStroke, SvgStroke});
        SvgSetColor = p.named(new QCheckBox(QStringLiteral("Set background color"), pages[kPageSVG]), "SvgSetColor");
        SvgColor = p.swatch("SvgColor", QStringLiteral("SVG background color"));
        p.line(0, {SvgSetColor, SvgColor.fill, SvgColor.button});
        // Stored as an index: pt is 0 and mm is 1.
        SvgUnits = p.combo("SvgUnits", QStringLiteral("SVG units"), {QStringLiteral("pt"), QStringLiteral("mm")});
        p.end();
        connect(SvgRaster, &QCheckBox::toggled, this, &TfFormatSet::rule_svg_raster);
        connect(SvgSetStroke, &QCheckBox::toggled, this, &TfFormatSet::rule_svg_stroke);
        connect(SvgSetColor, &QCheckBox::toggled, this, &TfFormatSet::rule_svg_color);
        connect_swatch(SvgColor);
    }
    { // PLT
        Rows p(pages[kPagePLT]);
        auto* g = new QButtonGroup(pages[kPagePLT]);
        PltHpgl2 = p.radio("PltHpgl2", QStringLiteral("Create HPGL/2 file"), g);
        PltHpgl = p.radio("PltHpgl", QStringLiteral("Create HPGL file"), g);
        // Has to come before the connections below: rule_plt_type touches PltOptimized and the
        // controls after it, which do not exist at this point.
        PltHpgl2->setChecked(true);
        PltOptimized = p.check("PltOptimized", QStringLiteral("Create an optimized PLT"), 20);
        // The three entries have the indexes 0 to 2, which is why read_document cuts a larger
        // plt_rotate down to 2. A fourth entry would need that limit raised.
        PltRotate = p.combo("PltRotate", QString(),
                            {QStringLiteral("Do not rotate PLT image"), QStringLiteral("Rotate 90 degrees right"),
                             QStringLiteral("Rotate 90 degrees left")},
                            nullptr, 20);
        // The combo has an empty caption, so a screen reader gets its name from here.
        PltRotate->setAccessibleName(QStringLiteral("Rotation"));
        PltSetPen = p.named(new QCheckBox(QStringLiteral("Set pen width to"), pages[kPagePLT]), "PltSetPen");
        // The minimum of 1 matters beyond the display: write_document stores the tick as the sign
        // of this number, and zero could not carry a sign.
        PltPen = p.make_spin("PltPen", 1, 1000, QStringLiteral("Pen width"));
        PltPenUnits = p.make_label(QStringLiteral("plotter units"));
        p.line(20, {PltSetPen, PltPen, PltPenUnits});
        PltRemoveDup = p.check("PltRemoveDup", QStringLiteral("Remove duplicated lines"), 20);
        PltSaveSize = p.check("PltSaveSize", QStringLiteral("Save image size"), 20);
        p.end();
        for (QRadioButton* b : {PltHpgl2, PltHpgl})
            connect(b, &QRadioButton::toggled, this, &TfFormatSet::rule_plt_type);
        connect(PltSetPen, &QCheckBox::toggled, this, &TfFormatSet::rule_plt_pen);
    }
    { // HPG
        Rows p(pages[kPageHPG]);
        auto* g = new QButtonGroup(pages[kPageHPG]);
        HpgExtHpg = p.make_radio("HpgExtHpg", QStringLiteral(".hpg"), g);
        HpgExtHpgl = p.make_radio("HpgExtHpgl", QStringLiteral(".hpgl"), g);
        p.line(0, {p.make_label(QStringLiteral("Filename extension"))});
        p.line(20, {HpgExtHpg, HpgExtHpgl});
        // Matches hpg_save_hpgl being false, the setting that is true for the longer extension.
        HpgExtHpg->setChecked(true);
        p.end();
    }
    { // DXF, DWG
        // Two pages from one builder; the members Dxf and Dwg keep their controls apart for
        // read_cad and write_cad.
        Rows x(pages[kPageDXF]);
        build_cad(x, Dxf, "Dxf", QStringLiteral("DXF"));
        Rows w(pages[kPageDWG]);
        build_cad(w, Dwg, "Dwg", QStringLiteral("DWG"));
    }
    { // PCL
        QWidget* page = pages[kPagePCL];
        Rows p(page);
        // Twelve entries end at index 11, so this page offers no "Custom size".
        PclPaper = p.combo("PclPaper", QStringLiteral("Page size"), paper_sizes(12));
        // The positions drawn on a sketch of the page.
        p.line(0, {p.make_label(QStringLiteral("Image position on the page"))});
        auto* sketch = new QGroupBox(page);
        sketch->setAccessibleName(QStringLiteral("Image position on the page"));
        p.line(20, {sketch});
        auto* grid = new QGridLayout(sketch);
        grid->setContentsMargins(10, 4, 10, 4);
        PclPositions = new QButtonGroup(sketch);
        // Names and cells are parallel arrays: entry i of both describes the button with id i + 1,
        // the number used for pcl_pos.
        const char* names[5] = {"top left", "top right", "centre", "bottom left", "bottom right"};
        // Row and column in a grid of three by three, of which the corners and the middle are
        // used. Entry 2, the centre, sits at row 1, column 1.
        const int cells[5][2] = {{0, 0}, {0, 2}, {1, 1}, {2, 0}, {2, 2}};
        for (int i = 0; i < 5; ++i) {
            auto* r = new QRadioButton(sketch);
            r->setObjectName(QStringLiteral("PclPosition%1").arg(i + 1));
            r->setAccessibleName(QStringLiteral("Image position: %1").arg(QLatin1String(names[i])));
            PclPositions->addButton(r, i + 1);
            grid->addWidget(r, cells[i][0], cells[i][1], Qt::AlignCenter);
            PclPosition[i] = r;
        }
        // Shaped like a portrait page.
        sketch->setFixedSize(100, 124);
        // Index 2 is the centre, position number 3.
        PclPosition[2]->setChecked(true);
        PclPrinters = new QButtonGroup(page);
        const char* printers[4] = {"Create PCL file for color printers",
                                   "Create PCL file for monochrome printers (PCL 5/6)",
                                   "Create PCL file for monochrome printers (PCL 4)",
                                   "Create PCL file for monochrome printers (PCL 3)"};
        // Unlike the positions, the printers count from 0, in their object names as well as in
        // pcl_mono.
        for (int i = 0; i < 4; ++i) {
            PclPrinter[i] = p.make_radio(("PclPrinter" + std::to_string(i)).c_str(), QString::fromLatin1(printers[i]),
                                         PclPrinters);
            p.line(0, {PclPrinter[i]});
            // The PCL 4 and PCL 3 printers, at indexes 2 and 3, get a row of offsets below their
            // button. The references choose the members to fill, so one block serves both.
            if (i == 2 || i == 3) {
                auto& captions = i == 2 ? Pcl4Captions : Pcl3Captions;
                // A reference to the pointer, so that the assignment below sets the member itself.
                // A plain QSpinBox* would receive the new box and leave Pcl4X or Pcl3X unset.
                QSpinBox*& x = i == 2 ? Pcl4X : Pcl3X;
                QSpinBox*& y = i == 2 ? Pcl4Y : Pcl3Y;
                const std::string n = i == 2 ? "Pcl4" : "Pcl3";
                captions = {p.make_label(QStringLiteral("Left offset")), p.make_label(QStringLiteral("Top offset")),
                            p.make_label(QStringLiteral("1/720''"))};
                // By the label beside it the unit is 1/720 inch, so the limit of 999 is about 1.39
                // inches in either direction. QSpinBox pulls a stored value beyond the range back
                // to the limit.
                x = p.make_spin((n + "X").c_str(), -999, 999, QStringLiteral("Left offset"));
                y = p.make_spin((n + "Y").c_str(), -999, 999, QStringLiteral("Top offset"));
                p.line(20, {captions[0], x, captions[1], y, captions[2]});
            }
        }
        PclPrinter[0]->setChecked(true);
        p.end();
        // Going from one printer to another toggles two of the four buttons, so the rule runs for
        // both.
        for (QRadioButton* r : PclPrinter)
            connect(r, &QRadioButton::toggled, this, &TfFormatSet::rule_pcl_printer);
    }
    { // GBR, SWF, X3D
        // Three short pages without rules. The GBR type is stored as an index, with "Gerber" as 0
        // and "Gimp brush" as 1.
        Rows g(pages[kPageGBR]);
        GbrType = g.combo("GbrType", QStringLiteral("GBR type"), {QStringLiteral("Gerber"), QStringLiteral("Gimp brush")});
        GbrRaster = g.check("GbrRaster", QStringLiteral("Create GBR using raster to vector conversion"));
        g.end();
        Rows s(pages[kPageSWF]);
        SwfAnimated = s.check("SwfAnimated", QStringLiteral("Create animated SWF"));
        SwfFrameRate = s.spin("SwfFrameRate", QStringLiteral("Animation frame rate (frames/sec)"), 1, 100);
        SwfQuality = s.quality("SwfQuality", QStringLiteral("Quality of embedded images"));
        s.end();
        Rows x(pages[kPageX3D]);
        X3dHtml = x.check("X3dHtml", QStringLiteral("Save as HTML"));
        x.end();
    }
    { // SHP
        Rows p(pages[kPageSHP]);
        p.line(0, {p.make_label(QStringLiteral("Projection"))});
        auto* g = new QButtonGroup(pages[kPageSHP]);
        ShpWgs84 = p.radio("ShpWgs84", QStringLiteral("WGS 84 (EPSG:4326)"), g, 20);
        ShpCustom = p.make_radio("ShpCustom", QStringLiteral("Custom EPSG code:"), g);
        ShpCode = p.make_edit("ShpCode", QStringLiteral("Custom EPSG code"));
        ShpCode->setMaximumWidth(80);
        // The same code that write_document falls back to when the text is unusable. read_document
        // replaces it with the magnitude of shp_prj.
        ShpCode->setText(QStringLiteral("3857"));
        p.line(20, {ShpCustom, ShpCode});
        ShpWgs84->setChecked(true);
        p.end();
        for (QRadioButton* b : {ShpWgs84, ShpCustom})
            connect(b, &QRadioButton::toggled, this, &TfFormatSet::rule_shp);
    }
}

// Copies the settings into the controls. The settings are not const here, because two PLT values
// are corrected in place before they are shown. The connected rules run as a side effect, but a
// control signals changes alone: setting one to the state it already has runs no rule.
void TfFormatSet::read_document(TMainSettings& s)
{
    PdfUserPassword->setChecked(s.pdf_set_user_password);
    PdfUserPasswordText->setText(QString::fromStdString(s.pdf_user_password));
    PdfOwnerPassword->setChecked(s.pdf_set_owner_password);
    PdfOwnerPasswordText->setText(QString::fromStdString(s.pdf_owner_password));
    PdfAllowEditing->setChecked(s.pdf_allow_editing);
    PdfAllowPrinting->setChecked(s.pdf_allow_printing);
    PdfAllowCopying->setChecked(s.pdf_allow_copying);
    read_index(PdfCompression, s.pdf_compression);
    PdfQuality.box->setValue(s.pdf_jpg_quality);
    read_index(PdfPaper, s.pdf_paper);
    read_index(PdfOrientation, s.pdf_orientation);
    PdfCmyk->setChecked(s.pdf_cmyk);
    // The settings hold this choice as two separate flags, so both buttons are set, and
    // write_document stores both again. The AI page does the same.
    set_radio(PdfDefaultIcc, s.pdf_default_icc);
    set_radio(PdfTheIcc, s.pdf_the_icc);
    PdfIcc->setText(QString::fromStdString(s.pdf_icc));
    read_signed_list(PdfResolution, PdfResolutionList, s.image_res_pdf);
    PdfLinearized->setChecked(s.create_linearized_pdf);
    PdfA->setChecked(s.create_pdf_a);
    PdfSearchable->setChecked(s.create_searchable_pdf);
    // Set first, so that an unknown code shows English and not the language left from an earlier
    // read.
    PdfLanguage->setCurrentIndex(0);
    const QString lang = QString::fromStdString(s.searchable_pdf_lang);
    // The codes are compared exactly, with case: a stored "deu" selects index 1, while "DEU" finds
    // nothing and leaves index 0.
    for (int i = 0; i < PdfLanguage->count(); ++i)
        if (language_code(PdfLanguage->itemText(i)) == lang) {
            PdfLanguage->setCurrentIndex(i);
            break;
        }
    read_signed_list(PdfRotate, PdfRotateList, s.rotate_pdf);
    PdfCurves->setChecked(s.curves_pdf);

    read_index(AiPaper, s.ai_paper);
    read_index(AiCompression, s.ai_compression);
    AiQuality.box->setValue(s.ai_jpg_quality);
    AiCmyk->setChecked(s.ai_cmyk);
    set_radio(AiDefaultIcc, s.ai_default_icc);
    set_radio(AiTheIcc, s.ai_the_icc);
    AiIcc->setText(QString::fromStdString(s.ai_icc));
    AiPreview->setChecked(s.ai_preview);
    read_index(AiVersion, s.ai_ver);

    EpsCmyk->setChecked(s.eps_cmyk);
    EpsPreview->setChecked(s.eps_preview);

    SvgRaster->setChecked(s.svg_raster);
    SvgQuality.box->setValue(s.svg_quality);
    SvgLossless->setChecked(s.svg_raster_lossless);
    SvgCompressed->setChecked(s.svg_compressed);
    SvgLinked->setChecked(s.svg_linked_images);
    SvgSetStroke->setChecked(s.svg_set_sw);
    SvgStroke->setText(QString::fromStdString(s.svg_sw));
    SvgSetColor->setChecked(s.svg_set_color);
    read_swatch(SvgColor, s.svg_color_r, s.svg_color_g, s.svg_color_b);
    read_index(SvgUnits, s.svg_units);

    // Values no page can show are repaired in the settings themselves.
    if (s.plt_rotate > 2)
        s.plt_rotate = 2;
    // The sign of plt_pw holds the tick, and the spin box starts at 1, so zero fits neither. It
    // becomes -1: unticked, with a width of 1.
    if (s.plt_pw == 0)
        s.plt_pw = -1;
    read_pair(PltHpgl2, PltHpgl, s.plt_hpgl2);
    PltOptimized->setChecked(s.plt_optimized);
    read_index(PltRotate, s.plt_rotate);
    // Sign and magnitude are shown separately: 12 ticks the box and shows 12, -12 clears it and
    // still shows 12. A width that is switched off is thus remembered.
    PltSetPen->setChecked(s.plt_pw > 0);
    PltPen->setValue(std::abs(s.plt_pw));
    PltRemoveDup->setChecked(s.plt_remove_dup);
    PltSaveSize->setChecked(s.plt_save_size);

    // The .hpgl button is passed first although it comes second on the page, because hpg_save_hpgl
    // is true for it.
    read_pair(HpgExtHpgl, HpgExtHpg, s.hpg_save_hpgl);
    read_cad(Dxf, s.dxf_version, s.dxf_text, s.dxf_spline);
    read_cad(Dwg, s.dwg_version, s.dwg_text, s.dwg_spline);

    read_index(PclPaper, s.pcl_paper);
    // The 1 is the number of the first position, in step with the button ids from
    // build_document_pages.
    read_numbered(PclPosition, 1, s.pcl_pos);
    // Compares the printer number with each index from 0; a number outside 0 to 3 matches none of
    // the buttons.
    for (int i = 0; i < 4; ++i)
        set_radio(PclPrinter[i], s.pcl_mono == i);
    Pcl4X->setValue(s.pcl4_x);
    Pcl4Y->setValue(s.pcl4_y);
    Pcl3X->setValue(s.pcl3_x);
    Pcl3Y->setValue(s.pcl3_y);

    read_index(GbrType, s.gbr_type);
    GbrRaster->setChecked(s.gbr_raster);
    SwfAnimated->setChecked(s.swf_animated);
    SwfFrameRate->setValue(s.swf_frame_rate);
    SwfQuality.box->setValue(s.swf_quality);
    X3dHtml->setChecked(s.x3d_html);

    // Widened before abs, because the lowest int has no positive counterpart in int and its abs
    // would overflow.
    ShpCode->setText(QString::number(std::abs(static_cast<long long>(s.shp_prj))));
    // Below 1 means WGS 84, with the custom code kept in the magnitude: -3857 selects WGS 84 and
    // shows 3857, while 3395 selects the custom code. Zero has no sign and counts as WGS 84.
    read_pair(ShpWgs84, ShpCustom, s.shp_prj < 1);
}

// The counterpart of read_document: a new option needs a line in both, with the same index base
// and sign convention. No line here asks whether a control is enabled, so the choices in greyed
// controls are stored too and come back with the next read.
void TfFormatSet::write_document(TMainSettings& s) const
{
    s.pdf_set_user_password = PdfUserPassword->isChecked();
    // Stored even when its box is unticked; pdf_set_user_password alone records whether the option
    // is on. The owner password works alike.
    s.pdf_user_password = text_of(PdfUserPasswordText);
    s.pdf_set_owner_password = PdfOwnerPassword->isChecked();
    s.pdf_owner_password = text_of(PdfOwnerPasswordText);
    s.pdf_allow_editing = PdfAllowEditing->isChecked();
    s.pdf_allow_printing = PdfAllowPrinting->isChecked();
    s.pdf_allow_copying = PdfAllowCopying->isChecked();
    s.pdf_compression = PdfCompression->currentIndex();
    s.pdf_jpg_quality = PdfQuality.box->value();
    s.pdf_paper = PdfPaper->currentIndex();
    s.pdf_orientation = PdfOrientation->currentIndex();
    s.pdf_cmyk = PdfCmyk->isChecked();
    s.pdf_default_icc = PdfDefaultIcc->isChecked();
    s.pdf_the_icc = PdfTheIcc->isChecked();
    s.pdf_icc = text_of(PdfIcc);
    s.image_res_pdf = write_signed_list(PdfResolution, PdfResolutionList);
    s.create_linearized_pdf = PdfLinearized->isChecked();
    s.create_pdf_a = PdfA->isChecked();
    s.create_searchable_pdf = PdfSearchable->isChecked();
    // Stores the bare code, such as "eng", which is the form the loop in read_document compares.
    s.searchable_pdf_lang = language_code(PdfLanguage->currentText()).toStdString();
    s.rotate_pdf = write_signed_list(PdfRotate, PdfRotateList);
    s.curves_pdf = PdfCurves->isChecked();

    s.ai_paper = AiPaper->currentIndex();
    s.ai_compression = AiCompression->currentIndex();
    s.ai_jpg_quality = AiQuality.box->value();
    s.ai_cmyk = AiCmyk->isChecked();
    s.ai_default_icc = AiDefaultIcc->isChecked();
    s.ai_the_icc = AiTheIcc->isChecked();
    s.ai_icc = text_of(AiIcc);
    s.ai_preview = AiPreview->isChecked();
    s.ai_ver = AiVersion->currentIndex();

    s.eps_cmyk = EpsCmyk->isChecked();
    s.eps_preview = EpsPreview->isChecked();

    s.svg_raster = SvgRaster->isChecked();
    s.svg_quality = SvgQuality.box->value();
    s.svg_raster_lossless = SvgLossless->isChecked();
    s.svg_compressed = SvgCompressed->isChecked();
    s.svg_linked_images = SvgLinked->isChecked();
    s.svg_set_sw = SvgSetStroke->isChecked();
    s.svg_sw = text_of(SvgStroke);
    s.svg_set_color = SvgSetColor->isChecked();
    write_swatch(SvgColor, s.svg_color_r, s.svg_color_g, s.svg_color_b);
    s.svg_units = SvgUnits->currentIndex();

    s.plt_hpgl2 = PltHpgl2->isChecked();
    s.plt_optimized = PltOptimized->isChecked();
    s.plt_rotate = PltRotate->currentIndex();
    // With a width of 12 this gives 12 when ticked and -12 when not. The spin box cannot go below
    // 1, so the result is not zero and the tick survives.
    s.plt_pw = PltSetPen->isChecked() ? PltPen->value() : -PltPen->value();
    s.plt_remove_dup = PltRemoveDup->isChecked();
    s.plt_save_size = PltSaveSize->isChecked();

    s.hpg_save_hpgl = HpgExtHpgl->isChecked();
    write_cad(Dxf, s.dxf_version, s.dxf_text, s.dxf_spline);
    write_cad(Dwg, s.dwg_version, s.dwg_text, s.dwg_spline);

    s.pcl_paper = PclPaper->currentIndex();
    // Positions are numbered from 1 and printers from 0, the same bases that read_document uses.
    write_numbered(PclPosition, 1, s.pcl_pos);
    write_numbered(PclPrinter, 0, s.pcl_mono);
    s.pcl4_x = Pcl4X->value();
    s.pcl4_y = Pcl4Y->value();
    s.pcl3_x = Pcl3X->value();
    s.pcl3_y = Pcl3Y->value();

    s.gbr_type = GbrType->currentIndex();
    s.gbr_raster = GbrRaster->isChecked();
    s.swf_animated = SwfAnimated->isChecked();
    s.swf_frame_rate = SwfFrameRate->value();
    s.swf_quality = SwfQuality.box->value();
    s.x3d_html = X3dHtml->isChecked();

    // WGS 84 keeps the custom code in the magnitude; a code that is no
    // integer stands for the web map projection.
    bool ok = false;
    // A text that is empty, has other characters or exceeds long long clears ok and yields 0, so
    // the result must not be used without checking ok.
    const long long code = ShpCode->text().trimmed().toLongLong(&ok);
    // A typed sign is dropped, since the sign of shp_prj says which button is ticked: "-3395" with
    // the custom button gives 3395.
    long long magnitude = std::llabs(code);
    // The limit of 2147483647 makes the cast below exact for both signs.
    if (!ok || magnitude > std::numeric_limits<int>::max())
        s.shp_prj = -3857;
    else
        s.shp_prj = static_cast<int>(ShpCustom->isChecked() ? magnitude : -magnitude);
}

// --- Enabling rules ------------------------------------------------------------

void TfFormatSet::rule_pdf_user_password()
{
    // Disabling an edit keeps its text, so the password is back when the box is ticked again.
    PdfUserPasswordText->setEnabled(PdfUserPassword->isChecked());
}

// The three permissions hang on the owner password, so they are enabled and disabled together with
// its edit.
void TfFormatSet::rule_pdf_owner_password()
{
    const bool on = PdfOwnerPassword->isChecked();
    // The type is spelled out because the list mixes edits and check boxes, and the compiler
    // cannot deduce a common element type from braces alone.
    for (QWidget* w : std::initializer_list<QWidget*>{PdfOwnerPasswordText, PdfAllowEditing, PdfAllowPrinting,
                                                      PdfAllowCopying})
        w->setEnabled(on);
}

void TfFormatSet::rule_pdf_compression()
{
    // Index 4 is JPEG in pdf_compressions, the entry for which a quality has a meaning.
    PdfQuality.set_enabled(PdfCompression->currentIndex() == 4);
}

void TfFormatSet::rule_pdf_cmyk()
{
    const bool cmyk = PdfCmyk->isChecked();
    // Two conditions for the quality: JPEG selected and CMYK off. With CMYK ticked it is greyed
    // even for index 4, together with the compression type and its caption.
    PdfQuality.set_enabled(PdfCompression->currentIndex() == 4 && !cmyk);
    PdfCompressionCaption->setEnabled(!cmyk);
    PdfCompression->setEnabled(!cmyk);
}

// A searchable PDF takes the page, compression, CMYK and ICC controls out of use and brings in the
// language. The flag is inverted, so off is true while the box is unticked and the ordinary raster
// controls are available.
void TfFormatSet::rule_pdf_searchable()
{
    const bool off = !PdfSearchable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{PdfPaperCaption, PdfPaper, PdfOrientation, PdfCompressionCaption,
                                                      PdfCompression, PdfCmyk, PdfDefaultIcc, PdfTheIcc, PdfIcc,
                                                      PdfIccButton})
        w->setEnabled(off);
    // Kept out of the loop because the quality is a group of three widgets and also needs JPEG:
    // off with index 6 still leaves it greyed.
    PdfQuality.set_enabled(off && PdfCompression->currentIndex() == 4);
    PdfLanguage->setEnabled(!off);
}

void TfFormatSet::rule_pdf_icc()
{
    // Edit and button both belong to the second choice; with the default profile there is no file
    // to name.
    PdfIcc->setEnabled(PdfTheIcc->isChecked());
    PdfIccButton->setEnabled(PdfTheIcc->isChecked());
}

void TfFormatSet::rule_pdf_resolution()
{
    // The resolution list has an effect together with its box alone; its selected entry is kept
    // while greyed.
    PdfResolutionList->setEnabled(PdfResolution->isChecked());
}

void TfFormatSet::rule_pdf_rotation()
{
    PdfRotateList->setEnabled(PdfRotate->isChecked());
}

void TfFormatSet::rule_ai_compression()
{
    // The AI page uses the same compression list as PDF, so JPEG is index 4 here as well.
    AiQuality.set_enabled(AiCompression->currentIndex() == 4);
}

void TfFormatSet::rule_ai_icc()
{
    AiIcc->setEnabled(AiTheIcc->isChecked());
    AiIccButton->setEnabled(AiTheIcc->isChecked());
}

void TfFormatSet::rule_svg_raster()
{
    const bool raster = SvgRaster->isChecked();
    // The quality needs a raster SVG with lossy compression, so a tick at lossless greys it even
    // when raster is on. The lossless box itself depends on raster alone.
    SvgQuality.set_enabled(raster && !SvgLossless->isChecked());
    SvgLossless->setEnabled(raster);
}

void TfFormatSet::rule_svg_stroke()
{
    SvgStroke->setEnabled(SvgSetStroke->isChecked());
}

void TfFormatSet::rule_svg_color()
{
    SvgColor.set_enabled(SvgSetColor->isChecked());
}

// The options below the file type apply to plain HPGL. Choosing HPGL/2 greys them but keeps their
// values, which write_document goes on storing.
void TfFormatSet::rule_plt_type()
{
    const bool hpgl = PltHpgl->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{PltOptimized, PltRotate, PltSetPen, PltRemoveDup, PltSaveSize})
        w->setEnabled(hpgl);
    // The width depends on two controls, so it stays out of the loop: with HPGL chosen and the pen
    // box unticked, the box is enabled and the width is not.
    PltPen->setEnabled(hpgl && PltSetPen->isChecked());
    PltPenUnits->setEnabled(hpgl && PltSetPen->isChecked());
}

void TfFormatSet::rule_plt_pen()
{
    // Number and unit label change together, so that the row looks consistent.
    PltPen->setEnabled(PltSetPen->isChecked());
    PltPenUnits->setEnabled(PltSetPen->isChecked());
}

void TfFormatSet::rule_pcl_printer()
{
    // Indexes 2 and 3 are the printers that received offsets in build_document_pages. The group
    // allows one choice, so at most one set of offsets is enabled; the colour and PCL 5/6 printers
    // disable both.
    const bool pcl4 = PclPrinter[2]->isChecked(), pcl3 = PclPrinter[3]->isChecked();
    for (QLabel* l : Pcl4Captions)
        l->setEnabled(pcl4);
    Pcl4X->setEnabled(pcl4);
    Pcl4Y->setEnabled(pcl4);
    for (QLabel* l : Pcl3Captions)
        l->setEnabled(pcl3);
    Pcl3X->setEnabled(pcl3);
    Pcl3Y->setEnabled(pcl3);
}

void TfFormatSet::rule_shp()
{
    // The code stays in the greyed edit, and write_document keeps it as a negative number.
    ShpCode->setEnabled(ShpCustom->isChecked());
}

} // namespace frontend
