#pragma once
/// The format saving settings window `TfFormatSet` ("Formats saving
/// settings"): the writing options of every output format, one page each in
/// the page control `TabControl1`, under a flowing strip of format tabs. The
/// pages are read from the main window's settings model at every showing and
/// stored on OK; the drop-down format-settings panel borrows the page control
/// and stores it on Apply.
#include <QDialog>

#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace ui {
class Shape;
}

namespace frontend {

class TMainSettings;
class TTabLabel;

/// Pages of the page control, by format.
enum FormatPage {
    kPagePCL, kPageAI, kPageDXF, kPageDWG, kPageSVG, kPagePLT, kPageEPS, kPageGBR, kPageSWF,
    kPageICO, kPageTIF, kPageTGA, kPageJP2, kPagePCX, kPageJXR, kPageWebP, kPagePDF, kPagePNG,
    kPageJPG, kPageGIF, kPageBMP, kPageBPG, kPageJXL, kPageX3D, kPageSHP, kPageAVIF, kPageHPG,
    kFormatPages
};

/// A quality box with its caption and its "%": enabled and disabled together.
struct QualityBox {
    QLabel* caption = nullptr;
    QSpinBox* box = nullptr;
    QLabel* percent = nullptr;
    void set_enabled(bool on) const;
};

/// A colour swatch and its "Color..." button.
struct Swatch {
    ui::Shape* fill = nullptr;
    QPushButton* button = nullptr;
    void set_enabled(bool on) const;
};

/// The eight "Output version" radios of a CAD page, numbered 1 to 8.
struct CadPage {
    QButtonGroup* versions = nullptr;
    std::array<QRadioButton*, 8> version{};
    QCheckBox* text = nullptr;   ///< "Convert text to polygons"
    QCheckBox* spline = nullptr; ///< "Create ... with splines"
};

class TfFormatSet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTabs = 26;
    /// The tab strip's row height.
    static constexpr int kRow = 32;

    explicit TfFormatSet(QWidget* owner = nullptr);
    ~TfFormatSet() override;

    /// Every page from the settings, then the closing rules in their order.
    void read_settings(TMainSettings& s);
    void read_settings();
    /// Every page into the settings.
    void write_settings(TMainSettings& s) const;
    void write_settings() const;
    /// OK: hides the window, stores every page, closes.
    void AdvOkClick();
    /// Selects the first tab whose label text (lower case) contains `ext`;
    /// nothing changes when none does.
    void set_page(const QString& ext);
    /// Brings the row next to the pages and selects the tab of `page`.
    void select_tab(int level, int page);
    /// Centres the window over the main window's panel (before the first showing).
    Q_INVOKABLE void init_view();
    /// The tabs in strip order; the row of a tab is its code / 100.
    const std::vector<TTabLabel*>& strip() const { return strip_; }
    /// The tab of that page; none for SWF.
    TTabLabel* tab_of(int page) const;
    /// Where the page control lives when not borrowed.
    QWidget* PageArea = nullptr;
    /// Puts the page control back below the strip.
    void take_pages_back();

    // Window fields.
    int nTabs = 0, nvTabs = 0, ind = 0, min_width = 40, max_level = 1;
    bool first1 = true;

    QWidget* StripBand = nullptr; ///< the background band behind the strip
    QWidget* FlowLayout1 = nullptr;
    QStackedWidget* TabControl1 = nullptr;
    std::array<QWidget*, kFormatPages> pages{};
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;

    // JPG.
    QualityBox JpgQuality;
    QComboBox* JpgColorModel = nullptr;
    QCheckBox* JpgProgressive = nullptr;
    QRadioButton *JpgExtJpg = nullptr, *JpgExtJpeg = nullptr;
    // PNG.
    QCheckBox* PngTransparent = nullptr;
    QRadioButton *PngAuto = nullptr, *PngUseColor = nullptr;
    Swatch PngColor;
    QSpinBox* PngCompression = nullptr;
    QCheckBox *PngOptimized = nullptr, *PngInterlaced = nullptr, *PngAnimated = nullptr;
    QSpinBox* PngDelay = nullptr;
    // GIF.
    QCheckBox* GifTransparent = nullptr;
    QRadioButton *GifAuto = nullptr, *GifUseColor = nullptr;
    Swatch GifColor;
    QCheckBox* GifInterlaced = nullptr;
    QSpinBox* GifDelay = nullptr;
    QCheckBox* GifLoop = nullptr;
    // TIF.
    QComboBox* TifCompression = nullptr;
    QualityBox TifQuality;
    QCheckBox* TifCmyk = nullptr;
    QRadioButton *TifExtTif = nullptr, *TifExtTiff = nullptr;
    // BMP, PCX, TGA.
    QCheckBox *BmpCompressed = nullptr, *PcxCompressed = nullptr, *TgaCompressed = nullptr;
    // ICO: multiple sizes, then 256, 128, 64, 48, 32, 24, 16.
    QCheckBox* IcoMulti = nullptr;
    std::array<QCheckBox*, 7> IcoSize{};
    // Quality pages.
    QualityBox Jp2Quality, JxrQuality, WebpQuality, BpgQuality, JxlQuality, AvifQuality;
    QSpinBox* WebpDelay = nullptr;
    QCheckBox* JxlProgressive = nullptr;

    // PDF.
    QCheckBox* PdfUserPassword = nullptr;
    QLineEdit* PdfUserPasswordText = nullptr;
    QCheckBox* PdfOwnerPassword = nullptr;
    QLineEdit* PdfOwnerPasswordText = nullptr;
    QCheckBox *PdfAllowEditing = nullptr, *PdfAllowPrinting = nullptr, *PdfAllowCopying = nullptr;
    QLabel* PdfCompressionCaption = nullptr;
    QComboBox* PdfCompression = nullptr;
    QualityBox PdfQuality;
    QLabel* PdfPaperCaption = nullptr;
    QComboBox* PdfPaper = nullptr;
    QComboBox* PdfOrientation = nullptr;
    QCheckBox* PdfCmyk = nullptr;
    QRadioButton *PdfDefaultIcc = nullptr, *PdfTheIcc = nullptr;
    QLineEdit* PdfIcc = nullptr;
    QPushButton* PdfIccButton = nullptr;
    QCheckBox* PdfResolution = nullptr;
    QComboBox* PdfResolutionList = nullptr;
    QCheckBox *PdfLinearized = nullptr, *PdfA = nullptr, *PdfSearchable = nullptr;
    QComboBox* PdfLanguage = nullptr;
    QCheckBox* PdfRotate = nullptr;
    QComboBox* PdfRotateList = nullptr;
    QCheckBox* PdfCurves = nullptr;
    // AI.
    QComboBox *AiPaper = nullptr, *AiCompression = nullptr;
    QualityBox AiQuality;
    QCheckBox* AiCmyk = nullptr;
    QRadioButton *AiDefaultIcc = nullptr, *AiTheIcc = nullptr;
    QLineEdit* AiIcc = nullptr;
    QPushButton* AiIccButton = nullptr;
    QCheckBox* AiPreview = nullptr;
    QComboBox* AiVersion = nullptr;
    // EPS/PS.
    QCheckBox *EpsCmyk = nullptr, *EpsPreview = nullptr;
    // SVG.
    QCheckBox* SvgRaster = nullptr;
    QualityBox SvgQuality;
    QCheckBox *SvgLossless = nullptr, *SvgCompressed = nullptr, *SvgLinked = nullptr;
    QCheckBox* SvgSetStroke = nullptr;
    QLineEdit* SvgStroke = nullptr;
    QCheckBox* SvgSetColor = nullptr;
    Swatch SvgColor;
    QComboBox* SvgUnits = nullptr;
    // PLT.
    QRadioButton *PltHpgl2 = nullptr, *PltHpgl = nullptr;
    QCheckBox* PltOptimized = nullptr;
    QComboBox* PltRotate = nullptr;
    QCheckBox* PltSetPen = nullptr;
    QSpinBox* PltPen = nullptr;
    QLabel* PltPenUnits = nullptr;
    QCheckBox *PltRemoveDup = nullptr, *PltSaveSize = nullptr;
    // HPG.
    QRadioButton *HpgExtHpg = nullptr, *HpgExtHpgl = nullptr;
    // DXF, DWG.
    CadPage Dxf, Dwg;
    // PCL: positions 1 to 5, printer types 0 to 3, PCL 4 and PCL 3 offsets.
    QComboBox* PclPaper = nullptr;
    QButtonGroup* PclPositions = nullptr;
    std::array<QRadioButton*, 5> PclPosition{};
    QButtonGroup* PclPrinters = nullptr;
    std::array<QRadioButton*, 4> PclPrinter{};
    std::array<QLabel*, 3> Pcl4Captions{}, Pcl3Captions{}; ///< "Left offset", "Top offset", unit
    QSpinBox *Pcl4X = nullptr, *Pcl4Y = nullptr, *Pcl3X = nullptr, *Pcl3Y = nullptr;
    // GBR, SWF, X3D.
    QComboBox* GbrType = nullptr;
    QCheckBox* GbrRaster = nullptr;
    QCheckBox* SwfAnimated = nullptr;
    QSpinBox* SwfFrameRate = nullptr;
    QualityBox SwfQuality;
    QCheckBox* X3dHtml = nullptr;
    // SHP.
    QRadioButton *ShpWgs84 = nullptr, *ShpCustom = nullptr;
    QLineEdit* ShpCode = nullptr;

    // Enabling rules; each runs when its trigger changes.
    void rule_png();
    void rule_gif();
    void rule_tif();
    void rule_ico();
    void rule_pdf_user_password();
    void rule_pdf_owner_password();
    void rule_pdf_compression();
    void rule_pdf_cmyk();
    void rule_pdf_searchable();
    void rule_pdf_icc();
    void rule_pdf_resolution();
    void rule_pdf_rotation();
    void rule_ai_compression();
    void rule_ai_icc();
    void rule_svg_raster();
    void rule_svg_stroke();
    void rule_svg_color();
    void rule_plt_type();
    void rule_plt_pen();
    void rule_pcl_printer();
    void rule_shp();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build_raster_pages();
    void build_document_pages();
    void read_raster(const TMainSettings& s);
    void read_document(TMainSettings& s);
    void write_raster(TMainSettings& s) const;
    void write_document(TMainSettings& s) const;
    /// The colour chooser on a swatch.
    void choose_swatch_colour(ui::Shape* swatch);
    /// The ICC file dialog into a page's box.
    void choose_icc(QLineEdit* box);
    void connect_swatch(const Swatch& s);
    void apply_rules();
    void lay_out_strip();
    void flow(int width);
    void place_frame();

    std::vector<TTabLabel*> tabs_;  ///< in label order
    std::vector<TTabLabel*> strip_; ///< in strip order
};

extern TfFormatSet* fFormatSet;

} // namespace frontend
