#pragma once
/// The saving-settings window `TfAdditional` ("Saving settings"): what
/// applies to every saved file whatever its format, on 12 pages beside a page
/// menu. The pages load from the main window's settings model when shown
/// and store into it on OK or a panel's Apply; the drop-down saving panel
/// borrows the page control while it is open.
#include "frontend/settings/main_settings.h"

#include "frontend/settings/option_form.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace frontend {

class TfAdditional : public TOptionForm {
    Q_OBJECT
public:
    static constexpr int kPages = 12;
    static constexpr int kSets = TMainSettings::thumb_sets;

    explicit TfAdditional(QWidget* owner = nullptr);
    ~TfAdditional() override;

    void read_settings(const TMainSettings& s);
    void read_settings();
    /// Stores every control. False, with the settings' temporary folder left
    /// as it was and the reason shown on the temporary-folder page, when no
    /// temporary folder could be made; everything else is stored anyway.
    bool write_settings(TMainSettings& s);
    bool write_settings();
    void init_view();
    /// The host panel's hooks; nothing to do here.
    void show_all() {}
    void hide_all() {}

    int nTabs = kPages, nvTabs = kPages;
    int ww = 0, hh = 0;
    bool thumb_change = false;
    /// The thumbnail sets as edited, written back on OK.
    struct ThumbSet {
        bool create = false;
        std::string folder;
        int width = 100, height = 100, resize_type = 0;
        bool not_resize = false;
        std::string mask;
        int counter = 0;
        std::string ext;
        int jpg_q = 0;
        bool first_p = false;
    };
    std::array<ThumbSet, kSets> thumbs{};

    std::array<QRadioButton*, kPages> menu{};
    std::array<QWidget*, kPages> pages{};

    // 0 File options.
    QRadioButton *rbReplace = nullptr, *rbKeepBoth = nullptr, *rbSkip = nullptr;
    QCheckBox* cbSameDate = nullptr;
    QComboBox* cbDateList = nullptr;
    QCheckBox* cbSavePath = nullptr;
    QComboBox* cbSavePathList = nullptr;
    QLabel *lbSavePathFolder = nullptr, *lbCurrentFolder = nullptr;
    QLineEdit* edCurrentFolder = nullptr;
    QPushButton* btCurrentFolder = nullptr;
    QCheckBox *cbDeleteFiles = nullptr, *cbDeleteFolders = nullptr;
    QCheckBox* cbMoveFiles = nullptr;
    QLineEdit* edMoveFolder = nullptr;
    QPushButton* btMoveFolder = nullptr;
    QCheckBox* cbMoveUnprocessed = nullptr;
    QLineEdit* edMoveUnprocessedFolder = nullptr;
    QPushButton* btMoveUnprocessedFolder = nullptr;
    QCheckBox* cbCopyIfSame = nullptr;
    // 1 Modify filename.
    QLineEdit *edPrefix = nullptr, *edMask = nullptr, *edSuffix = nullptr, *edSample = nullptr;
    QPushButton *btPrefix = nullptr, *btMask = nullptr, *btSuffix = nullptr;
    QSpinBox* sbStartNumber = nullptr;
    QCheckBox* cbChangeCase = nullptr;
    QRadioButton *rbUpper = nullptr, *rbLower = nullptr;
    QCheckBox* cbReplace = nullptr;
    QLineEdit *edReplace1 = nullptr, *edReplace2 = nullptr;
    QLabel* lbBy = nullptr;
    QCheckBox* cbLowerExt = nullptr;
    // 2 Temporary folder.
    QLineEdit* edTempFolder = nullptr;
    QPushButton* btTempFolder = nullptr;
    QLabel* lbTempFolderError = nullptr;
    // 3 Raster to vector.
    QRadioButton *rbCenterline = nullptr, *rbOutline = nullptr, *rbOutlineFill = nullptr;
    QSpinBox* sbPrecision = nullptr;
    QCheckBox* cbIgnoreRaster = nullptr;
    QComboBox* cbDxfUnits = nullptr;
    // 4 Thumbnails.
    QComboBox* cbThumbSet = nullptr;
    QLabel* lbThumbCount = nullptr;
    QCheckBox* cbCreateThumb = nullptr;
    QLineEdit* edThumbFolder = nullptr;
    QPushButton* btThumbFolder = nullptr;
    QSpinBox *sbThumbWidth = nullptr, *sbThumbHeight = nullptr;
    QComboBox* cbThumbResize = nullptr;
    QCheckBox* cbThumbNotResize = nullptr;
    QLineEdit* edThumbMask = nullptr;
    QPushButton* btThumbMask = nullptr;
    QSpinBox* sbThumbCounter = nullptr;
    QComboBox* cbThumbExt = nullptr;
    QSpinBox* sbThumbQuality = nullptr;
    QLabel* lbThumbQuality = nullptr;
    QCheckBox* cbThumbFirstPage = nullptr;
    QList<QWidget*> thumb_controls;
    // 5 Multipage files.
    QRadioButton *rbOneToOne = nullptr, *rbAllToOne = nullptr, *rbSeparately = nullptr, *rbGroupToOne = nullptr;
    QSpinBox* sbGroup = nullptr;
    QLabel *lbGroupBy = nullptr, *lbGroupFiles = nullptr;
    QCheckBox* cbMergeToOne = nullptr;
    QComboBox* cbMergeDirection = nullptr;
    // 6 Color resolution.
    QRadioButton *rbOriginalColors = nullptr, *rbOptimumColors = nullptr, *rbDefinedColors = nullptr;
    QSpinBox* sbBitsPerSample = nullptr;
    QLabel *lbBitsPerSample = nullptr, *lbSamplesPerPixel = nullptr;
    QCheckBox *cbSamples1 = nullptr, *cbSamples3 = nullptr;
    // 7 DPI resolution.
    QRadioButton *rbOriginalDpi = nullptr, *rbDefinedDpi = nullptr;
    QSpinBox *sbDpiX = nullptr, *sbDpiY = nullptr;
    QList<QWidget*> dpi_controls;
    // 8, 9 Alpha and IPTC.
    QCheckBox *cbCopyAlpha = nullptr, *cbCopyIptc = nullptr;
    // 10 EXIF.
    QCheckBox* cbCopyExif = nullptr;
    std::array<QCheckBox*, 6> cbExif{};  ///< title, subject, keywords, comment, author, copyright
    std::array<QLineEdit*, 6> edExif{};
    QCheckBox* cbExifColor = nullptr;
    QComboBox* cbExifColorList = nullptr;
    // 11 ICC.
    QRadioButton *rbIccApply = nullptr, *rbIccCopy = nullptr, *rbIccAssign = nullptr;
    QLineEdit* edIccFile = nullptr;
    QPushButton* btIccFile = nullptr;

public slots:
    void AdvOkClick();
    void select_page(int page);
    /// The chooser's set into the controls.
    void load_thumb_set(int set);
    /// The controls into the chooser's set, unless a set is being loaded.
    void store_thumb_set();
    void update_rules();

protected:
    void showEvent(QShowEvent* e) override;
    void ok_pressed() override { AdvOkClick(); }

private:
    void build_pages();
    void thumb_changed();
    void choose_into(QLineEdit* box);
    bool colour_captions_on_ = false;
};

extern TfAdditional* fAdditional;

} // namespace frontend
