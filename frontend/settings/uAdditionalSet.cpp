/*
 * Shows the saving settings as a menu of radio buttons beside a stack of pages, and moves their
 * values between the boxes and TMainSettings. The constructor builds the menu and pages once; each
 * showing then reads the settings into the boxes, and OK writes them back, staying open if no
 * temporary folder can be had. A change to a deciding tick or choice runs update_rules, which only
 * greys controls and leaves their values alone. Thumbnails differ: one group of boxes serves
 * several sets, kept in thumbs and updated at each edit.
 */
#include "frontend/settings/uAdditionalSet.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/drop_down_panel.h"
#include "frontend/settings/option_pages.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/ui/ui.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace frontend {

// The dialog built last. The constructor sets it and the destructor clears it, so it is null while
// no such dialog has been built.
TfAdditional* fAdditional = nullptr;

namespace {

// The width is also the minimum width. The height is only the starting one: the constructor lets
// the window shrink from 470 to 420, but not below 720 across.
constexpr int kWidth = 720, kHeight = 470;

// Indexed by page number, the same number that build_pages uses for pages[] and select_page for
// the stack. Moving an entry here without moving its block in build_pages would put a title over
// another page's controls. The order seen in the menu is set by kMenuOrder alone.
constexpr std::array<PageText, TfAdditional::kPages> kPageTexts{{
    {"File options", "Actions that will be applied to saved files", "File options"},
    {"Modify filename", "Rules for creating a file name", "Modify filename"},
    {"Temporary folder", "All temporary files will be stored in this folder", "Temporary folder"},
    {"Raster to vector conversion", "Settings for conversion from raster to vector formats", "Raster to vector"},
    {"Thumbnails", "Settings for creating thumbnails", "Thumbnails"},
    {"Multipage files", "Settings for processing multipage files", "Multipage files"},
    {"Color resolution", "Output color resolution", "Color resolution"},
    {"DPI resolution", "Output DPI resolution", "DPI resolution"},
    {"Alpha channel", "Settings to preserve transparency", "Alpha channel"},
    {"IPTC information", "Settings to preserve IPTC information", "IPTC information"},
    {"EXIF metadata", "Settings to manage EXIF metadata", "EXIF metadata"},
    {"ICC profiles", "Settings to manage ICC profiles", "ICC profiles"},
}};

// The menu, top to bottom, by page.
constexpr std::array<int, TfAdditional::kPages> kMenuOrder{5, 3, 6, 7, 8, 9, 10, 4, 11, 0, 1, 2};

// In the order of the items in cbThumbExt, since the combo's index is used directly as an index
// here. Entry 0 is also the fallback for unknown types.
constexpr std::array<const char*, 4> kThumbExts{"jpg", "gif", "png", "bmp"};

// Finds the cbThumbExt row for a stored extension, ignoring case: "PNG" gives 2. The search starts
// at 1 because "jpg" needs no test: it, an empty text and anything unknown, such as "tiff", all
// end at 0.
int thumb_ext_index(const std::string& ext)
{
    const QString e = QString::fromStdString(ext).toLower();
    for (int i = 1; i < 4; ++i)
        if (e == QLatin1String(kThumbExts[i]))
            return i;
    return 0;
}

// Text of a box as it may go into the settings: single_line turns line breaks into blanks, so a
// pasted text can't spill into a second line of the file. The result is UTF-8, which q() reads
// back.
std::string text_of(const QLineEdit* e)
{
    return single_line(e->text()).toStdString();
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A box for a folder and its "..." button on one row.
QLineEdit* folder_row(PageBuilder& p, const char* name, const QString& caption, QWidget* lead, QPushButton*& button,
                      QLabel** caption_label = nullptr, int indent = 0)
{
    // Null when there is no caption; row_of skips null widgets, so the box then follows the lead
    // directly.
    QLabel* l = caption.isEmpty() ? nullptr : new QLabel(caption, p.page());
    // A row led by a check box has no caption of its own, so the box takes the lead's text as its
    // accessible name, read through Qt's "text" property. For edMoveFolder that is "Move original
    // files to". With neither caption nor lead the name stays empty and the caller has to set it.
    QLineEdit* e = p.edit(name, caption.isEmpty() && lead ? lead->property("text").toString() : caption);
    e->setMinimumWidth(200);
    // The button's object name is derived from the box's: "edMoveFolder" gives
    // "edMoveFolderButton". The temporary string lives until the call ends, and list_button copies
    // it into a QString.
    button = list_button(p.page(), (std::string(name) + "Button").c_str(), QStringLiteral("..."), QString());
    // With no hint, list_button has named it "...", which tells a screen reader nothing.
    button->setAccessibleName(QStringLiteral("Select folder"));
    p.row_of(indent, {lead, l, e, button});
    if (caption_label)
        *caption_label = l;
    return e;
}

} // namespace

// Menu first, pages second; build_pages ends with update_rules, so the controls are already greyed
// correctly before any settings are read.
TfAdditional::TfAdditional(QWidget* owner)
    : TOptionForm(owner, QStringLiteral("fAdditional"), QStringLiteral("Saving settings"), QSize(kWidth, kHeight))
{
    setMinimumSize(kWidth, 420);

    // Made without a parent; setWidget below hands it, with the finished entries, to the scroll
    // box.
    auto* menu_back = ui::holder_shape(nullptr, QStringLiteral("Rectangle1"));
    menu_back->set_fill(ui::argb(0xFFEDEFF1));
    auto* column = new QVBoxLayout(menu_back);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (int i = 0; i < kPages; ++i) {
        // From menu position to page number: the top entry, position 0, opens page 5, the
        // multipage files. The tag and the click handler carry the page, while the object name and
        // menu[] go by position.
        const int page = kMenuOrder[i];
        auto* entry = new QRadioButton(QString::fromUtf8(kPageTexts[page].menu), menu_back);
        // Padded to two digits and counted from 1: "RadioButton_01" to "RadioButton_12".
        entry->setObjectName(QStringLiteral("RadioButton_%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        // Radio buttons with a common parent normally uncheck one another. With that off, Qt keeps
        // no single choice here, and select_page calls restyle_menu after every click to set the
        // entries' look.
        entry->setAutoExclusive(false);
        entry->setMinimumHeight(30);
        ui::set_tag(entry, page);
        column->addWidget(entry);
        menu[i] = entry;
        menu_entries.push_back(entry);
        // The page is captured by value, since the loop variable is gone by the time of a click.
        connect(entry, &QRadioButton::clicked, this, [this, page] { select_page(page); });
    }
    // Takes up the spare height, so the entries stay packed at the top.
    column->addStretch(1);
    VertScrollBox1->setWidget(menu_back);
    build_pages();
    ww = width();
    hh = height();
    fAdditional = this;
}

TfAdditional::~TfAdditional()
{
    // A newer dialog may have taken over the pointer; it must not be cleared by the end of an
    // older one.
    if (fAdditional == this)
        fAdditional = nullptr;
}

// Creates the controls page by page, each block with its own PageBuilder. No block may tick a box
// or change a choice that is already connected: update_rules reaches into controls of many pages,
// and those of later blocks don't exist yet. That is why items are added before the signals are
// connected and the rules run once, at the end.
void TfAdditional::build_pages()
{
    // The pages are added in number order, so that a page's index in the stack equals its number;
    // select_page passes the number on unchanged.
    for (int i = 0; i < kPages; ++i) {
        pages[i] = new QWidget(TabControl1);
        pages[i]->setObjectName(QStringLiteral("TabItem%1").arg(i + 1));
        TabControl1->addWidget(pages[i]);
    }
    { // 0 File options
        PageBuilder p(pages[0], kPageTexts[0]);
        p.label(QStringLiteral("Overwriting existing file"));
        // The group is what makes the three exclude one another. An indented radio button gets a
        // small container of its own from PageBuilder, and Qt's automatic exclusion works only
        // among buttons with the same parent.
        auto* g = new QButtonGroup(pages[0]);
        rbReplace = p.radio("rbReplace", QStringLiteral("Replace"), g, 20);
        rbKeepBoth = p.radio("rbKeepBoth", QStringLiteral("Keep both files"), g, 20);
        rbSkip = p.radio("rbSkip", QStringLiteral("Skip"), g, 20);
        // Built with named() rather than check(), because check() would put the box on a line of
        // its own; row_of then sets it beside its list.
        cbSameDate = p.named(new QCheckBox(QStringLiteral("Set converted file date"), pages[0]), "cbSameDate");
        cbDateList = p.named(new QComboBox(pages[0]), "cbDateList");
        cbDateList->addItems({QStringLiteral("same as original"), QStringLiteral("EXIF date and time")});
        cbDateList->setAccessibleName(QStringLiteral("Converted file date"));
        p.row_of(0, {cbSameDate, cbDateList});
        cbSavePath = p.named(new QCheckBox(QStringLiteral("Convert with saving path info from"), pages[0]), "cbSavePath");
        cbSavePathList = p.named(new QComboBox(pages[0]), "cbSavePathList");
        cbSavePathList->addItems({QStringLiteral("root"), QStringLiteral("current")});
        cbSavePathList->setAccessibleName(QStringLiteral("Saving path info from"));
        lbSavePathFolder = new QLabel(QStringLiteral("folder"), pages[0]);
        p.row_of(0, {cbSavePath, cbSavePathList, lbSavePathFolder});
        // The caption label is kept too, so that update_rules can grey the whole row and not just
        // the box and button.
        edCurrentFolder = folder_row(p, "edCurrentFolder", QStringLiteral("Current folder"), nullptr, btCurrentFolder,
                                     &lbCurrentFolder, 20);
        cbDeleteFiles = p.check("cbDeleteFiles", QStringLiteral("Delete files after conversion"));
        cbDeleteFolders = p.check("cbDeleteFolders", QStringLiteral("Delete empty folders"), 20);
        cbMoveFiles = p.named(new QCheckBox(QStringLiteral("Move original files to"), pages[0]), "cbMoveFiles");
        // The check box leads the row and also lends the folder box its accessible name.
        edMoveFolder = folder_row(p, "edMoveFolder", QString(), cbMoveFiles, btMoveFolder);
        cbMoveUnprocessed =
            p.named(new QCheckBox(QStringLiteral("Move unprocessed files to"), pages[0]), "cbMoveUnprocessed");
        edMoveUnprocessedFolder =
            folder_row(p, "edMoveUnprocessedFolder", QString(), cbMoveUnprocessed, btMoveUnprocessedFolder);
        cbCopyIfSame = p.check("cbCopyIfSame", QStringLiteral("Copy instead of converting if format remains the same"));
        for (QCheckBox* c : {cbSameDate, cbSavePath, cbDeleteFiles, cbMoveFiles, cbMoveUnprocessed, cbCopyIfSame})
            connect(c, &QCheckBox::toggled, this, &TfAdditional::update_rules);
        // The list matters as well as the tick: the folder row is usable only while "current",
        // index 1, is chosen. The index sent by the signal is dropped, as update_rules reads the
        // controls itself.
        connect(cbSavePathList, &QComboBox::currentIndexChanged, this, &TfAdditional::update_rules);
        connect(btCurrentFolder, &QPushButton::clicked, this, [this] { choose_into(edCurrentFolder); });
        connect(btMoveFolder, &QPushButton::clicked, this, [this] { choose_into(edMoveFolder); });
        connect(btMoveUnprocessedFolder, &QPushButton::clicked, this, [this] { choose_into(edMoveUnprocessedFolder); });
    }
    { // 1 Modify filename
        PageBuilder p(pages[1], kPageTexts[1]);
        // One line of the file-name mask: caption, box and a "+" button, which comes back through
        // the reference. The captions also serve as accessible names.
        auto name_box = [&](const char* name, const char* caption, QPushButton*& plus) {
            QLineEdit* e = p.edit(name, QString::fromLatin1(caption));
            plus = list_button(pages[1], (std::string(name) + "Plus").c_str(), QStringLiteral("+"),
                               QStringLiteral("Insert a name tag"));
            auto* l = new QLabel(QString::fromLatin1(caption), pages[1]);
            p.row_of(0, {l, e, plus});
            return e;
        };
        edPrefix = name_box("edPrefix", "prefix", btPrefix);
        edMask = name_box("edMask", "radical", btMask);
        edMask->setText(QStringLiteral("<filename>"));
        edSuffix = name_box("edSuffix", "suffix", btSuffix);
        // Numbers the buttons 1, 2 and 3 for prefix, name and suffix, the targets open_name_tags
        // expects; the list below must keep that order. Each handler copies its number when it is
        // connected.
        int target = 1;
        for (QPushButton* plus : {btPrefix, btMask, btSuffix})
            connect(plus, &QPushButton::clicked, this, [plus, n = target++] { open_name_tags(plus, n); });
        edSample = p.edit("edSample", QStringLiteral("Sample name"));
        edSample->setText(QStringLiteral("filename.jpg"));
        edSample->setEnabled(false);
        p.row_of(0, {edSample});
        // An empty unit leaves out the label behind the box.
        sbStartNumber = p.spin("sbStartNumber", QStringLiteral("Change counter start value to"), 1, 100000, QString());
        cbChangeCase = p.named(new QCheckBox(QStringLiteral("Change case:"), pages[1]), "cbChangeCase");
        auto* g = new QButtonGroup(pages[1]);
        rbUpper = p.named(new QRadioButton(QStringLiteral("UPPER"), pages[1]), "rbUpper");
        rbLower = p.named(new QRadioButton(QStringLiteral("lower"), pages[1]), "rbLower");
        g->addButton(rbUpper);
        g->addButton(rbLower);
        p.row_of(0, {cbChangeCase, rbUpper, rbLower});
        cbReplace = p.named(new QCheckBox(QStringLiteral("Replace in filename"), pages[1]), "cbReplace");
        edReplace1 = p.edit("edReplace1", QStringLiteral("Replace in filename"));
        lbBy = new QLabel(QStringLiteral("by"), pages[1]);
        edReplace2 = p.edit("edReplace2", QStringLiteral("Replace by"));
        p.row_of(0, {cbReplace, edReplace1, lbBy, edReplace2});
        cbLowerExt = p.check("cbLowerExt", QStringLiteral("Use lower case extension"));
        for (QCheckBox* c : {cbChangeCase, cbReplace})
            connect(c, &QCheckBox::toggled, this, &TfAdditional::update_rules);
    }
    { // 2 Temporary folder
        PageBuilder p(pages[2], kPageTexts[2]);
        // With no caption and no lead, folder_row has nothing to name the box by, so the
        // accessible name is set on the next line.
        edTempFolder = folder_row(p, "edTempFolder", QString(), nullptr, btTempFolder);
        edTempFolder->setAccessibleName(QStringLiteral("Temporary folder"));
        // Reserved for write_settings, which fills and shows it when no temporary folder can be
        // made. Reading the settings, or a later write that succeeds, hides it again.
        lbTempFolderError = p.label(QString());
        lbTempFolderError->setObjectName(QStringLiteral("lbTempFolderError"));
        lbTempFolderError->setWordWrap(true);
        lbTempFolderError->setStyleSheet(QStringLiteral("color: #c0392b"));
        lbTempFolderError->hide();
        connect(btTempFolder, &QPushButton::clicked, this, [this] { choose_into(edTempFolder); });
    }
    { // 3 Raster to vector
        PageBuilder p(pages[3], kPageTexts[3]);
        auto* g = new QButtonGroup(pages[3]);
        rbCenterline = p.radio("rbCenterline", QStringLiteral("Use centerline algorithm"), g);
        rbOutline = p.radio("rbOutline", QStringLiteral("Use outline algorithm"), g);
        rbOutlineFill = p.radio("rbOutlineFill", QStringLiteral("Use outline with fill algorithm"), g);
        // The range matches the clamp that read_settings applies to the stored precision.
        sbPrecision = p.spin("sbPrecision", QStringLiteral("Precision"), 1, 100, QStringLiteral("%"));
        cbIgnoreRaster = p.check("cbIgnoreRaster", QStringLiteral("Ignore raster info when convert from vector formats"));
        // Stored as the index plus one: mm is 1, inches 2, pixels 3. New units can only go at the
        // end without changing the meaning of stored values.
        cbDxfUnits = p.combo("cbDxfUnits", QStringLiteral("DXF/DWG units"),
                             {QStringLiteral("mm"), QStringLiteral("inches"), QStringLiteral("pixels (scale = 1.0)")});
    }
    { // 4 Thumbnails
        PageBuilder p(pages[4], kPageTexts[4]);
        cbThumbSet = p.named(new QComboBox(pages[4]), "cbThumbSet");
        // Adding the first item moves the index from -1 to 0. The signal is connected only at the
        // end of this block, since load_thumb_set at this point would reach for boxes not yet
        // made.
        for (int i = 1; i <= kSets; ++i)
            cbThumbSet->addItem(QStringLiteral("Thumbnail #%1").arg(i));
        cbThumbSet->setAccessibleName(QStringLiteral("Thumbnail set"));
        lbThumbCount = p.named(new QLabel(QStringLiteral("Thumbnail(s)"), pages[4]), "lbThumbCount");
        p.row_of(0, {cbThumbSet, lbThumbCount});
        cbCreateThumb = p.check("cbCreateThumb", QStringLiteral("Create thumbnail copy of converted file"));
        // The captions of this page are collected in locals: they are needed only once, for the
        // thumb_controls list below.
        QLabel* folder_caption = nullptr;
        edThumbFolder = folder_row(p, "edThumbFolder", QStringLiteral("Folder"), nullptr, btThumbFolder, &folder_caption);
        QLabel *w = nullptr, *h = nullptr, *c = nullptr;
        sbThumbWidth = p.spin("sbThumbWidth", QStringLiteral("Thumbnail width"), 1, 99999, QStringLiteral("pixels"), &w);
        sbThumbHeight =
            p.spin("sbThumbHeight", QStringLiteral("Thumbnail height"), 1, 99999, QStringLiteral("pixels"), &h);
        // The item order is the stored resize type, 0 to 3, with no offset, unlike most of the
        // other lists.
        cbThumbResize = p.combo("cbThumbResize", QString(),
                                {QStringLiteral("Use height and width"), QStringLiteral("Use height (keep aspect)"),
                                 QStringLiteral("Use width (keep aspect)"),
                                 QStringLiteral("Use height and width (keep aspect)")});
        // Replaces the object name, which combo() falls back on when it is given no caption.
        cbThumbResize->setAccessibleName(QStringLiteral("Thumbnail size option"));
        cbThumbNotResize = p.check("cbThumbNotResize", QStringLiteral("Do not resize if image is less"));
        edThumbMask = p.edit("edThumbMask", QStringLiteral("Mask"));
        edThumbMask->setText(QStringLiteral("<filename>_thumb"));
        btThumbMask = list_button(pages[4], "btThumbMask", QStringLiteral("+"), QStringLiteral("Insert a name tag"));
        // Target 4 is the thumbnail mask; 1 to 3 belong to the name boxes on the file-name page.
        connect(btThumbMask, &QPushButton::clicked, this, [this] { open_name_tags(btThumbMask, 4); });
        auto* mask_caption = new QLabel(QStringLiteral("Mask"), pages[4]);
        p.row_of(0, {mask_caption, edThumbMask, btThumbMask});
        sbThumbCounter = p.spin("sbThumbCounter", QStringLiteral("Change counter start value to"), 0, 99999, QString(), &c);
        // Quality is a percentage, as in every quality box.
        cbThumbExt = p.named(new QComboBox(pages[4]), "cbThumbExt");
        // Same order as kThumbExts. JPG has to stay first, since thumb_changed shows the quality
        // box for index 0 only.
        cbThumbExt->addItems({QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("PNG"), QStringLiteral("BMP")});
        cbThumbExt->setAccessibleName(QStringLiteral("Thumbnail file type"));
        sbThumbQuality = p.named(new QSpinBox(pages[4]), "sbThumbQuality");
        sbThumbQuality->setRange(1, 100);
        sbThumbQuality->setAccessibleName(QStringLiteral("Thumbnail quality"));
        lbThumbQuality = new QLabel(QStringLiteral("%"), pages[4]);
        auto* type_caption = new QLabel(QStringLiteral("Thumbnail file type"), pages[4]);
        p.row_of(0, {type_caption, cbThumbExt, sbThumbQuality, lbThumbQuality});
        cbThumbFirstPage = p.check("cbThumbFirstPage", QStringLiteral("Create thumbnail for first page only"));
        // Everything that is greyed while the current set is off. The set list and cbCreateThumb
        // are left out on purpose: greyed, they would give no way to turn a set on or to reach
        // another one.
        thumb_controls = {folder_caption, edThumbFolder, btThumbFolder, w, sbThumbWidth, h, sbThumbHeight,
                          cbThumbResize, cbThumbNotResize, mask_caption, edThumbMask, btThumbMask, c, sbThumbCounter,
                          type_caption, cbThumbExt, sbThumbQuality, lbThumbQuality, cbThumbFirstPage};
        // spin() returns the caption but not the unit label, so the "pixels" labels are found
        // through the row that holds the box. The captions get into the list a second time, which
        // does no harm, as both entries are given the same state.
        for (QWidget* u : {sbThumbWidth->parentWidget(), sbThumbHeight->parentWidget()})
            for (QLabel* l : u->findChildren<QLabel*>())
                thumb_controls << l;
        // From here on, choosing another set loads it. The set left behind needs no saving at that
        // moment, since each edit has already been stored by thumb_changed.
        connect(cbThumbSet, &QComboBox::currentIndexChanged, this, &TfAdditional::load_thumb_set);
        connect(cbCreateThumb, &QCheckBox::toggled, this, &TfAdditional::thumb_changed);
        for (QLineEdit* e : {edThumbFolder, edThumbMask})
            connect(e, &QLineEdit::textChanged, this, &TfAdditional::thumb_changed);
        for (QSpinBox* s : {sbThumbWidth, sbThumbHeight, sbThumbCounter, sbThumbQuality})
            connect(s, &QSpinBox::valueChanged, this, &TfAdditional::thumb_changed);
        for (QComboBox* b : {cbThumbResize, cbThumbExt})
            connect(b, &QComboBox::currentIndexChanged, this, &TfAdditional::thumb_changed);
        for (QCheckBox* b : {cbThumbNotResize, cbThumbFirstPage})
            connect(b, &QCheckBox::toggled, this, &TfAdditional::thumb_changed);
        // A folder chosen here changes the text, and so reaches the current set through
        // textChanged.
        connect(btThumbFolder, &QPushButton::clicked, this, [this] { choose_into(edThumbFolder); });
    }
    { // 5 Multipage files
        PageBuilder p(pages[5], kPageTexts[5]);
        auto* g = new QButtonGroup(pages[5]);
        rbOneToOne = p.radio("rbOneToOne", QStringLiteral("Convert each multipage file to another"), g);
        rbAllToOne = p.radio("rbAllToOne", QStringLiteral("Save all processed files to one file"), g);
        // Indented under the choice "Save all processed files to one file", the only one for which
        // update_rules enables it.
        cbMergeToOne = p.named(new QCheckBox(QStringLiteral("Merge to one image"), pages[5]), "cbMergeToOne");
        cbMergeDirection = p.named(new QComboBox(pages[5]), "cbMergeDirection");
        cbMergeDirection->addItems({QStringLiteral("Vertically"), QStringLiteral("Horizontally")});
        cbMergeDirection->setAccessibleName(QStringLiteral("Merge direction"));
        p.row_of(20, {cbMergeToOne, cbMergeDirection});
        rbSeparately = p.radio("rbSeparately", QStringLiteral("Save every page as a separate file"), g);
        rbGroupToOne = p.radio("rbGroupToOne", QStringLiteral("Save group of files to one file"), g);
        sbGroup = p.spin("sbGroup", QStringLiteral("Group by"), 1, 1000, QStringLiteral("files"), &lbGroupBy, 20);
        // spin() gives back only the caption. The row receives its widgets in the order caption,
        // box, unit, so the last label in it is "files".
        lbGroupFiles = sbGroup->parentWidget()->findChildren<QLabel*>().last();
        // A change of choice fires toggled twice, for the button going off and the one going on.
        // update_rules works out everything from the current state, so running it twice is
        // harmless.
        for (QRadioButton* r : {rbOneToOne, rbAllToOne, rbSeparately, rbGroupToOne})
            connect(r, &QRadioButton::toggled, this, &TfAdditional::update_rules);
        connect(cbMergeToOne, &QCheckBox::toggled, this, &TfAdditional::update_rules);
    }
    { // 6 Color resolution
        PageBuilder p(pages[6], kPageTexts[6]);
        auto* g = new QButtonGroup(pages[6]);
        rbOriginalColors = p.radio("rbOriginalColors", QStringLiteral("Use values of original file"), g);
        rbOptimumColors = p.radio("rbOptimumColors", QStringLiteral("Use optimum values"), g);
        rbDefinedColors = p.radio("rbDefinedColors", QStringLiteral("Use the following values"), g);
        sbBitsPerSample = p.spin("sbBitsPerSample", QStringLiteral("Bits per sample:"), 1, 8, QString(), &lbBitsPerSample, 20);
        lbSamplesPerPixel = new QLabel(QStringLiteral("Samples per pixel:"), pages[6]);
        cbSamples1 = p.named(new QCheckBox(QStringLiteral("1"), pages[6]), "cbSamples1");
        cbSamples3 = p.named(new QCheckBox(QStringLiteral("3"), pages[6]), "cbSamples3");
        p.row_of(20, {lbSamplesPerPixel, cbSamples1, cbSamples3});
        // The captions start greyed and follow colour_captions_on_ rather than the choice of
        // defined values, which governs only the boxes beside them.
        lbBitsPerSample->setEnabled(false);
        lbSamplesPerPixel->setEnabled(false);
        for (QRadioButton* r : {rbOriginalColors, rbOptimumColors, rbDefinedColors})
            connect(r, &QRadioButton::toggled, this, [this] {
                // Set at the first change of the colour choice, whichever button it is, and not
                // cleared again in this code: from then on both captions stay enabled.
                colour_captions_on_ = true;
                update_rules();
            });
    }
    { // 7 DPI resolution
        PageBuilder p(pages[7], kPageTexts[7]);
        auto* g = new QButtonGroup(pages[7]);
        rbOriginalDpi = p.radio("rbOriginalDpi", QStringLiteral("Use values of original file"), g);
        rbDefinedDpi = p.radio("rbDefinedDpi", QStringLiteral("Use the following values"), g);
        sbDpiX = p.spin("sbDpiX", QStringLiteral("X:"), 1, 99999, QStringLiteral("dpi"), nullptr, 20);
        sbDpiY = p.spin("sbDpiY", QStringLiteral("Y:"), 1, 99999, QStringLiteral("dpi"), nullptr, 20);
        // The rows themselves, not the spin boxes: disabling a parent widget disables its
        // children, so caption, box and unit go grey together.
        dpi_controls = {sbDpiX->parentWidget(), sbDpiY->parentWidget()};
        for (QRadioButton* r : {rbOriginalDpi, rbDefinedDpi})
            connect(r, &QRadioButton::toggled, this, &TfAdditional::update_rules);
    }
    { // 8, 9
        PageBuilder a(pages[8], kPageTexts[8]);
        cbCopyAlpha = a.check("cbCopyAlpha", QStringLiteral("Copy alpha channel from original file"));
        PageBuilder i(pages[9], kPageTexts[9]);
        cbCopyIptc = i.check("cbCopyIptc", QStringLiteral("Copy IPTC information from original file"));
    }
    { // 10 EXIF
        PageBuilder p(pages[10], kPageTexts[10]);
        cbCopyExif = p.check("cbCopyExif", QStringLiteral("Copy EXIF information from original file"));
        p.label(QStringLiteral("Set new value:"));
        // The position in this list is the index into cbExif and edExif, and the tables in
        // read_settings and write_settings follow the same order. Reordering one alone would store
        // a title as, say, a subject.
        const std::array<const char*, 6> captions{"Title", "Subject", "Keywords", "Comment", "Author", "Copyright"};
        for (int k = 0; k < 6; ++k) {
            cbExif[k] = p.named(new QCheckBox(QString::fromLatin1(captions[k]), pages[10]),
                                (std::string("cbExif") + captions[k]).c_str());
            cbExif[k]->setMinimumWidth(110);
            edExif[k] = p.edit((std::string("edExif") + captions[k]).c_str(), QString::fromLatin1(captions[k]));
            edExif[k]->setMinimumWidth(300);
            p.row_of(20, {cbExif[k], edExif[k]});
            // Typing a value sets it.
            connect(edExif[k], &QLineEdit::textChanged, this, [this, k](const QString& t) {
                // It works one way only: emptying the box leaves the tick, and a text of blanks
                // doesn't set it. The tick can therefore stand beside an empty value.
                if (!t.trimmed().isEmpty() && !cbExif[k]->isChecked())
                    cbExif[k]->setChecked(true);
            });
        }
        cbExifColor = p.named(new QCheckBox(QStringLiteral("Color space"), pages[10]), "cbExifColor");
        cbExifColor->setMinimumWidth(110);
        cbExifColorList = p.named(new QComboBox(pages[10]), "cbExifColorList");
        cbExifColorList->addItems({QStringLiteral("sRGB"), QStringLiteral("Uncalibrated")});
        cbExifColorList->setAccessibleName(QStringLiteral("Color space"));
        p.row_of(20, {cbExifColor, cbExifColorList});
    }
    { // 11 ICC
        PageBuilder p(pages[11], kPageTexts[11]);
        auto* g = new QButtonGroup(pages[11]);
        rbIccApply = p.radio("rbIccApply", QStringLiteral("Apply and remove ICC profile"), g);
        rbIccCopy = p.radio("rbIccCopy", QStringLiteral("Copy and retain ICC profile"), g);
        rbIccAssign = p.radio("rbIccAssign", QStringLiteral("Assign following ICC profile"), g);
        edIccFile = p.edit("edIccFile", QStringLiteral("ICC profile file"));
        edIccFile->setMinimumWidth(300);
        btIccFile = list_button(pages[11], "btIccFile", QStringLiteral("..."), QStringLiteral("Choose an ICC profile"));
        p.row_of(20, {edIccFile, btIccFile});
        for (QRadioButton* r : {rbIccApply, rbIccCopy, rbIccAssign})
            connect(r, &QRadioButton::toggled, this, &TfAdditional::update_rules);
        // The counterpart of choose_into for a file: the guard is held while the dialog is up, and
        // a cancelled dialog returns an empty text, which leaves the box as it was.
        connect(btIccFile, &QPushButton::clicked, this, [this] {
            const TPanelDialogGuard guard(TabControl1);
            const QString f = choose_file(this, QStringLiteral("ICC profile"), QStringLiteral("ICC profiles (*.icc *.icm)"));
            if (!f.isEmpty())
                edIccFile->setText(f);
        });
    }
    // Nothing has been ticked so far, so this first pass greys the dependent controls.
    update_rules();
}

// Lets the user pick a folder, starting from the one in the box. The guard is a local so that it
// spans the whole dialog and is released on return, whichever way the dialog ends.
void TfAdditional::choose_into(QLineEdit* box)
{
    const TPanelDialogGuard guard(TabControl1);
    const QString folder = choose_folder(this, QStringLiteral("Select folder"), box->text());
    // Empty means cancelled; the typed folder is then kept.
    if (!folder.isEmpty())
        box->setText(folder);
}

// Sets the enabled state of all dependent controls outside the thumbnails, from the present ticks
// and choices. It keeps no memory of what changed, so it may be called at any time once the pages
// are built. A greyed control keeps its value, and write_settings stores that value all the same.
void TfAdditional::update_rules()
{
    cbDateList->setEnabled(cbSameDate->isChecked());
    cbSavePathList->setEnabled(cbSavePath->isChecked());
    lbSavePathFolder->setEnabled(cbSavePath->isChecked());
    // Both are needed: with the tick off the row stays grey even if "current" is still chosen in
    // the list.
    const bool current = cbSavePath->isChecked() && cbSavePathList->currentIndex() == 1;
    // The casts give the list one element type; a label, a line edit and a button have different
    // pointer types, and the loop couldn't deduce one from them.
    for (QWidget* w : {static_cast<QWidget*>(lbCurrentFolder), static_cast<QWidget*>(edCurrentFolder),
                       static_cast<QWidget*>(btCurrentFolder)})
        w->setEnabled(current);
    cbDeleteFolders->setEnabled(cbDeleteFiles->isChecked());
    edMoveFolder->setEnabled(cbMoveFiles->isChecked());
    btMoveFolder->setEnabled(cbMoveFiles->isChecked());
    edMoveUnprocessedFolder->setEnabled(cbMoveUnprocessed->isChecked());
    btMoveUnprocessedFolder->setEnabled(cbMoveUnprocessed->isChecked());
    rbUpper->setEnabled(cbChangeCase->isChecked());
    rbLower->setEnabled(cbChangeCase->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(edReplace1), static_cast<QWidget*>(edReplace2), static_cast<QWidget*>(lbBy)})
        w->setEnabled(cbReplace->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(sbGroup), static_cast<QWidget*>(lbGroupBy), static_cast<QWidget*>(lbGroupFiles)})
        w->setEnabled(rbGroupToOne->isChecked());
    cbMergeToOne->setEnabled(rbAllToOne->isChecked());
    // Also tests the radio button, because cbMergeToOne keeps its tick while it is greyed.
    cbMergeDirection->setEnabled(rbAllToOne->isChecked() && cbMergeToOne->isChecked());
    const bool defined = rbDefinedColors->isChecked();
    sbBitsPerSample->setEnabled(defined);
    cbSamples1->setEnabled(defined);
    cbSamples3->setEnabled(defined);
    lbBitsPerSample->setEnabled(colour_captions_on_);
    lbSamplesPerPixel->setEnabled(colour_captions_on_);
    for (QWidget* w : dpi_controls)
        w->setEnabled(rbDefinedDpi->isChecked());
    edIccFile->setEnabled(rbIccAssign->isChecked());
    btIccFile->setEnabled(rbIccAssign->isChecked());
}

// --- Thumbnails --------------------------------------------------------------

void TfAdditional::load_thumb_set(int set)
{
    // The combo reports -1 when it has no selection, which must not be used as an index into
    // thumbs.
    if (set < 0 || set >= kSets)
        return;
    // Every setter below may fire thumb_changed, which would store the half-filled boxes over the
    // set being loaded. For example, after the folder has been set, the width would still be that
    // of the previous set. While the flag is up, store_thumb_set returns at once.
    thumb_change = true;
    const ThumbSet& t = thumbs[set];
    cbCreateThumb->setChecked(t.create);
    edThumbFolder->setText(q(t.folder));
    sbThumbWidth->setValue(t.width);
    sbThumbHeight->setValue(t.height);
    // A type outside the list leaves the combo alone, since an index with no item would clear its
    // selection.
    if (t.resize_type >= 0 && t.resize_type < cbThumbResize->count())
        cbThumbResize->setCurrentIndex(t.resize_type);
    cbThumbNotResize->setChecked(t.not_resize);
    edThumbMask->setText(q(t.mask));
    sbThumbCounter->setValue(t.counter);
    cbThumbExt->setCurrentIndex(thumb_ext_index(t.ext));
    sbThumbQuality->setValue(t.jpg_q);
    cbThumbFirstPage->setChecked(t.first_p);
    thumb_change = false;
    // Refreshes the greying, count and quality box even if no setter changed anything and so no
    // signal came. It also stores the set as the boxes now show it: a stored width of 0 became 1
    // in the spin box and goes back as 1.
    thumb_changed();
}

void TfAdditional::store_thumb_set()
{
    // Raised by load_thumb_set while the boxes hold a mixture of two sets.
    if (thumb_change)
        return;
    const int set = cbThumbSet->currentIndex();
    if (set < 0 || set >= kSets)
        return;
    ThumbSet& t = thumbs[set];
    t.create = cbCreateThumb->isChecked();
    t.folder = text_of(edThumbFolder);
    t.width = sbThumbWidth->value();
    t.height = sbThumbHeight->value();
    t.resize_type = cbThumbResize->currentIndex();
    t.not_resize = cbThumbNotResize->isChecked();
    t.mask = text_of(edThumbMask);
    t.counter = sbThumbCounter->value();
    t.jpg_q = sbThumbQuality->value();
    t.first_p = cbThumbFirstPage->isChecked();
    // Without a selection the index is -1; max turns it into 0, so the lookup stays inside the
    // array and gives "jpg".
    t.ext = kThumbExts[std::max(0, cbThumbExt->currentIndex())];
}

// Runs after each edit on the thumbnail page. The set is stored first, because the count below is
// taken from thumbs and would otherwise miss a tick just made.
void TfAdditional::thumb_changed()
{
    store_thumb_set();
    for (QWidget* w : thumb_controls)
        w->setEnabled(cbCreateThumb->isChecked());
    // Counts over all the sets, not just the one shown: with sets 1 and 3 turned on the label
    // reads "Thumbnail(s): 2".
    int on = 0;
    for (const ThumbSet& t : thumbs)
        on += t.create ? 1 : 0;
    lbThumbCount->setText(QStringLiteral("Thumbnail(s): %1").arg(on));
    // Index 0 is JPG, the only type here with a quality. Hiding is separate from greying: for a
    // set turned off the quality box is visible but disabled.
    const bool jpg = cbThumbExt->currentIndex() == 0;
    sbThumbQuality->setVisible(jpg);
    lbThumbQuality->setVisible(jpg);
}

// --- Load and store ----------------------------------------------------------

void TfAdditional::read_settings()
{
    // With no main window or no settings the boxes keep what they show.
    if (fMain && fMain->MainSettings)
        read_settings(*fMain->MainSettings);
}

// Writes to the main window's settings and tells whether the dialog may close. The tests run left
// to right, so the settings are dereferenced only once both pointers are known to be set.
bool TfAdditional::write_settings()
{
    if (!fMain || !fMain->MainSettings || !write_settings(*fMain->MainSettings))
        return false;
    // The tips depend on the saving options (deleting the sources).
    fMain->update_tips();
    return true;
}

// Fills the boxes from s. Thumbnail values go only into thumbs, not into the boxes; load_thumb_set
// has to follow, as it does in showEvent, before anything is stored, or the old boxes would
// overwrite the set just read. Values outside a list's range leave that list as it was.
void TfAdditional::read_settings(const TMainSettings& s)
{
    // Checks the button whose position, counted from 1, equals the value: 2 with the replace, keep
    // and skip buttons checks "Keep both files". A value such as 0 or 9 matches none and leaves
    // the present choice.
    auto radio = [](int value, std::initializer_list<QRadioButton*> buttons) {
        int n = 1;
        for (QRadioButton* r : buttons)
            if (value == n++)
                r->setChecked(true);
    };
    // 0
    radio(s.replace_ask_skip, {rbReplace, rbKeepBoth, rbSkip});
    // One number holds both tick and choice: 0 is off, 1 is "same as original", 2 the EXIF date.
    // So 2 gives a tick and list index 1.
    cbSameDate->setChecked(s.same_file_date > 0);
    if (s.same_file_date >= 1 && s.same_file_date <= 2)
        cbDateList->setCurrentIndex(s.same_file_date - 1);
    cbSavePath->setChecked(s.save_path_info);
    if (s.save_path_info_option >= 1 && s.save_path_info_option <= 2)
        cbSavePathList->setCurrentIndex(s.save_path_info_option - 1);
    edCurrentFolder->setText(q(s.current_folder));
    cbDeleteFiles->setChecked(s.delete_after_conversion);
    cbDeleteFolders->setChecked(s.delete_empty_folders);
    cbMoveFiles->setChecked(s.move_after_conversion);
    edMoveFolder->setText(q(s.move_after_conversion_folder));
    cbMoveUnprocessed->setChecked(s.move_after_conversion_unprocessed);
    edMoveUnprocessedFolder->setText(q(s.move_after_conversion_unprocessed_folder));
    cbCopyIfSame->setChecked(s.copy_if_same);
    // 1
    edPrefix->setText(q(s.mask_prefix));
    edMask->setText(q(s.mask));
    edSuffix->setText(q(s.mask_suffix));
    // A spin box forces the value into its range: a stored 0 shows as 1, and is written back as 1.
    sbStartNumber->setValue(s.start_number);
    cbChangeCase->setChecked(s.change_case);
    radio(s.case_option, {rbUpper, rbLower});
    cbReplace->setChecked(s.replace_file_name);
    edReplace1->setText(q(strip_name_chars(s.replace_file_name_str1)));
    edReplace2->setText(q(strip_name_chars(s.replace_file_name_str2)));
    cbLowerExt->setChecked(s.lower_case_ext);
    // 2
    edTempFolder->setText(q(s.temp_folder));
    lbTempFolderError->hide();
    // 3
    rbCenterline->setChecked(s.ras2vec_option == 1);
    // Unchecking the checked button of an exclusive group has no effect in Qt; it goes off when
    // another one is checked. An option outside 1 to 3 therefore leaves the earlier choice
    // standing.
    rbOutline->setChecked(s.ras2vec_option == 2);
    rbOutlineFill->setChecked(s.ras2vec_option == 3);
    sbPrecision->setValue(std::clamp(s.ras2vec_precision, 1, 100));
    cbIgnoreRaster->setChecked(s.ignore_raster == 1);
    if (s.dxf_dwg_units >= 1 && s.dxf_dwg_units <= 3)
        cbDxfUnits->setCurrentIndex(s.dxf_dwg_units - 1);
    // 4
    for (int i = 0; i < kSets; ++i)
        thumbs[i] = {s.create_thumb_arr[i], s.thumb_folder_arr[i],  s.thumb_width_arr[i],  s.thumb_height_arr[i],
                     s.thumb_resize_type_arr[i], s.thumb_not_resize_arr[i], s.thumb_mask_arr[i], s.thumb_counter_arr[i],
                     s.thumb_ext_arr[i], s.thumb_jpg_q_arr[i], s.thumb_first_p_arr[i]};
    // 5
    radio(s.multipage_option, {rbOneToOne, rbAllToOne, rbSeparately, rbGroupToOne});
    sbGroup->setValue(s.multipage_group);
    // The sign is the tick and the size is the direction, so the direction survives while merging
    // is off: -2 shows no tick but "Horizontally", index 1. A 0 gives no tick and leaves the
    // direction alone.
    cbMergeToOne->setChecked(s.merge_to_one > 0);
    if (s.merge_to_one >= 1 && s.merge_to_one <= 2)
        cbMergeDirection->setCurrentIndex(s.merge_to_one - 1);
    else if (s.merge_to_one <= -1 && s.merge_to_one >= -2)
        cbMergeDirection->setCurrentIndex(-s.merge_to_one - 1);
    // 6, 7
    radio(s.color_option, {rbOriginalColors, rbOptimumColors, rbDefinedColors});
    sbBitsPerSample->setValue(s.bits_per_sample);
    cbSamples1->setChecked(s.samples_per_pixel == 1);
    cbSamples3->setChecked(s.samples_per_pixel == 3);
    radio(s.dpi_option, {rbOriginalDpi, rbDefinedDpi});
    sbDpiX->setValue(s.output_dpi_x);
    sbDpiY->setValue(s.output_dpi_y);
    // 8 to 11
    cbCopyAlpha->setChecked(s.copy_alpha);
    cbCopyIptc->setChecked(s.copy_iptc);
    cbCopyExif->setChecked(s.copy_exif);
    // Pairs each tick with its text in the order of cbExif and edExif. Pointers avoid copying the
    // strings, and s outlives the table.
    const std::array<std::pair<bool, const std::string*>, 6> exif{{{s.set_exif_title, &s.exif_title},
                                                                   {s.set_exif_subject, &s.exif_subject},
                                                                   {s.set_exif_keywords, &s.exif_keywords},
                                                                   {s.set_exif_comment, &s.exif_comment},
                                                                   {s.set_exif_author, &s.exif_author},
                                                                   {s.set_exif_copyright, &s.exif_copyright}}};
    for (int k = 0; k < 6; ++k) {
        // The text must go in before the tick. Setting a text that isn't blank ticks the box
        // through textChanged, so a value stored as off would come up ticked if the order were
        // reversed.
        edExif[k]->setText(q(*exif[k].second));
        cbExif[k]->setChecked(exif[k].first);
    }
    cbExifColor->setChecked(s.set_exif_color);
    if (s.exif_color >= 0 && s.exif_color <= 1)
        cbExifColorList->setCurrentIndex(s.exif_color);
    rbIccApply->setChecked(s.icc_option == 1);
    rbIccCopy->setChecked(s.icc_option == 2);
    rbIccAssign->setChecked(s.icc_option == 3);
    edIccFile->setText(q(s.icc_file));
    // Signals come only from controls that really changed, so one full pass settles the state in
    // any case.
    update_rules();
}

// Copies all the boxes into s. The result speaks only of the temporary folder: when it is false,
// the other fields have still been written and s.temp_folder alone keeps its old value. Where a
// radio group has no button checked, its numbered option keeps its old value too.
bool TfAdditional::write_settings(TMainSettings& s)
{
    store_thumb_set();
    // 1: names
    s.mask = text_of(edMask);
    s.mask_prefix = text_of(edPrefix);
    s.mask_suffix = text_of(edSuffix);
    s.start_number = sbStartNumber->value();
    // 2: multipage
    s.convert_one_to_one = rbOneToOne->isChecked();
    s.save_all_to_one = rbAllToOne->isChecked();
    s.save_separately = rbSeparately->isChecked();
    s.save_group_to_one = rbGroupToOne->isChecked();
    s.multipage_group = sbGroup->value();
    // Counts the buttons from 1 in the order read_settings uses: with rbSeparately checked,
    // multipage_option becomes 3.
    int n = 1;
    for (QRadioButton* r : {rbOneToOne, rbAllToOne, rbSeparately, rbGroupToOne}) {
        if (r->isChecked())
            s.multipage_option = n;
        ++n;
    }
    const int direction = cbMergeDirection->currentIndex() + 1;
    // The reverse of the reading: "Horizontally" is index 1, so 2 when ticked and -2 when not.
    s.merge_to_one = cbMergeToOne->isChecked() ? direction : -direction;
    // 3, 4: colours and resolution
    s.use_original_colors = rbOriginalColors->isChecked();
    s.use_optimum_colors = rbOptimumColors->isChecked();
    s.use_defined_colors = rbDefinedColors->isChecked();
    if (s.use_original_colors)
        s.color_option = 1;
    else if (s.use_optimum_colors)
        s.color_option = 2;
    else if (s.use_defined_colors)
        s.color_option = 3;
    s.bits_per_sample = sbBitsPerSample->value();
    // The 1 box decides alone: ticked it gives 1, otherwise 3, whatever the state of the 3 box.
    s.samples_per_pixel = cbSamples1->isChecked() ? 1 : 3;
    s.use_original_dpi = rbOriginalDpi->isChecked();
    s.use_defined_dpi = rbDefinedDpi->isChecked();
    if (s.use_original_dpi)
        s.dpi_option = 1;
    else if (s.use_defined_dpi)
        s.dpi_option = 2;
    s.output_dpi_x = sbDpiX->value();
    s.output_dpi_y = sbDpiY->value();
    // 5: alpha, metadata, ICC
    s.copy_alpha = cbCopyAlpha->isChecked();
    s.copy_iptc = cbCopyIptc->isChecked();
    s.copy_exif = cbCopyExif->isChecked();
    // Pointers to both fields, so that the loop can write through them; same order as in
    // read_settings.
    const std::array<std::pair<bool*, std::string*>, 6> exif{{{&s.set_exif_title, &s.exif_title},
                                                             {&s.set_exif_subject, &s.exif_subject},
                                                             {&s.set_exif_keywords, &s.exif_keywords},
                                                             {&s.set_exif_comment, &s.exif_comment},
                                                             {&s.set_exif_author, &s.exif_author},
                                                             {&s.set_exif_copyright, &s.exif_copyright}}};
    for (int k = 0; k < 6; ++k) {
        *exif[k].first = cbExif[k]->isChecked();
        *exif[k].second = text_of(edExif[k]);
    }
    s.set_exif_color = cbExifColor->isChecked();
    // Stored even when the tick is off, so the choice is still there the next time.
    s.exif_color = cbExifColorList->currentIndex();
    if (rbIccApply->isChecked())
        s.icc_option = 1;
    else if (rbIccCopy->isChecked())
        s.icc_option = 2;
    else if (rbIccAssign->isChecked())
        s.icc_option = 3;
    s.icc_file = text_of(edIccFile);
    // 6: the temporary folder must exist; with none to be had the previous
    // one stays, since an empty folder would put temporary files at the root.
    bool temp_ok = true;
    {
        // Tells whether the folder exists in the end, creating it and its parents if needed. The
        // error code keeps the filesystem calls from throwing on a bad path, and only the final
        // check counts, so a failed creation simply shows up as false.
        auto make = [](const std::string& folder) {
            std::error_code ec;
            if (folder.empty())
                return false;
            if (!std::filesystem::is_directory(folder, ec))
                std::filesystem::create_directories(folder, ec);
            return std::filesystem::is_directory(folder, ec);
        };
        std::string folder = text_of(edTempFolder);
        if (!make(folder)) {
            // The second try, used for an empty box as well as for a folder that can't be made. If
            // it works, the box is changed to show the folder really in use.
            folder = TMainSettings::default_temp_folder();
            if (make(folder)) {
                edTempFolder->setText(q(folder));
            } else {
                temp_ok = false;
                lbTempFolderError->setText(
                    QStringLiteral("No temporary folder could be created; the folder \"%1\" is kept.").arg(q(s.temp_folder)));
                lbTempFolderError->show();
                // Puts the folder that stays in force back into the box, so that the page agrees
                // with its message.
                edTempFolder->setText(q(s.temp_folder));
            }
        }
        if (temp_ok) {
            s.temp_folder = folder;
            lbTempFolderError->hide();
        }
    }
    // 7: thumbnails; set 1 also fills the single-set fields.
    s.create_thumb = thumbs[0].create;
    s.thumb_folder = thumbs[0].folder;
    s.thumb_width = thumbs[0].width;
    s.thumb_height = thumbs[0].height;
    s.thumb_resize_type = thumbs[0].resize_type;
    s.thumb_not_resize = thumbs[0].not_resize;
    s.thumb_mask = thumbs[0].mask;
    s.thumb_counter = thumbs[0].counter;
    s.thumb_ext = thumbs[0].ext;
    // The arrays take every set, including the first, and are what read_settings loads; the single
    // fields above are not read back here.
    for (int i = 0; i < kSets; ++i) {
        const ThumbSet& t = thumbs[i];
        s.create_thumb_arr[i] = t.create;
        s.thumb_folder_arr[i] = t.folder;
        s.thumb_width_arr[i] = t.width;
        s.thumb_height_arr[i] = t.height;
        s.thumb_resize_type_arr[i] = t.resize_type;
        s.thumb_not_resize_arr[i] = t.not_resize;
        s.thumb_mask_arr[i] = t.mask;
        s.thumb_counter_arr[i] = t.counter;
        s.thumb_ext_arr[i] = t.ext;
        s.thumb_jpg_q_arr[i] = t.jpg_q;
        s.thumb_first_p_arr[i] = t.first_p;
    }
    // 8: file options
    if (rbReplace->isChecked())
        s.replace_ask_skip = 1;
    else if (rbKeepBoth->isChecked())
        s.replace_ask_skip = 2;
    else if (rbSkip->isChecked())
        s.replace_ask_skip = 3;
    // The list index plus one when ticked, so "EXIF date and time" gives 2. Unticked it is 0, and
    // the choice in the list is not kept.
    s.same_file_date = cbSameDate->isChecked() ? cbDateList->currentIndex() + 1 : 0;
    // Unlike the date, the choice has a field apart from the tick, so it is stored while the
    // option is off.
    s.save_path_info_option = cbSavePathList->currentIndex() + 1;
    s.save_path_info = cbSavePath->isChecked();
    s.delete_after_conversion = cbDeleteFiles->isChecked();
    s.delete_empty_folders = cbDeleteFolders->isChecked();
    s.move_after_conversion = cbMoveFiles->isChecked();
    s.move_after_conversion_folder = text_of(edMoveFolder);
    s.move_after_conversion_unprocessed = cbMoveUnprocessed->isChecked();
    s.move_after_conversion_unprocessed_folder = text_of(edMoveUnprocessedFolder);
    s.current_folder = text_of(edCurrentFolder);
    s.copy_if_same = cbCopyIfSame->isChecked();
    // 9: names, rest. The replace strings go into output names: filtered as
    // on reading, so that no "/" sends a file outside the output folder.
    s.replace_file_name_str1 = strip_name_chars(text_of(edReplace1));
    s.replace_file_name_str2 = strip_name_chars(text_of(edReplace2));
    s.replace_file_name = cbReplace->isChecked();
    s.lower_case_ext = cbLowerExt->isChecked();
    s.change_case = cbChangeCase->isChecked();
    // Again stored twice: the two flags here and case_option below, which is the one read_settings
    // looks at.
    s.upper_case_name = rbUpper->isChecked();
    s.lower_case_name = rbLower->isChecked();
    if (rbUpper->isChecked())
        s.case_option = 1;
    else if (rbLower->isChecked())
        s.case_option = 2;
    // 10: raster to vector
    if (rbCenterline->isChecked())
        s.ras2vec_option = 1;
    else if (rbOutline->isChecked())
        s.ras2vec_option = 2;
    else if (rbOutlineFill->isChecked())
        s.ras2vec_option = 3;
    s.ignore_raster = cbIgnoreRaster->isChecked() ? 1 : 0;
    // Index plus one, as read_settings expects: "inches" is index 1 and is stored as 2.
    s.dxf_dwg_units = cbDxfUnits->currentIndex() + 1;
    s.ras2vec_precision = sbPrecision->value();
    return temp_ok;
}

// --- Showing, menu, keys -------------------------------------------------------

void TfAdditional::init_view()
{
    centre_on_main();
}

void TfAdditional::select_page(int page)
{
    // Takes a page number, not a menu position: 0 is the file options, though their entry is the
    // tenth in the menu.
    TabControl1->setCurrentIndex(page);
    restyle_menu(page);
}

// Reads the settings afresh at every showing, so edits left without OK are gone the next time.
void TfAdditional::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Within the window Qt remembers which child last had the focus; it is cleared so that the
    // window doesn't come up with a box from last time active.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    reclaim_pages();
    select_page(ind);
    init_view();
    read_settings();
    // If another set was chosen, this fires the signal and loads set 0; if it was 0 already, no
    // signal comes. The explicit load on the next line covers that case, and it must come after
    // read_settings has filled thumbs.
    cbThumbSet->setCurrentIndex(0);
    load_thumb_set(0);
}

// Closes the dialog only after a successful write; otherwise the user can correct the folder and
// press OK again.
void TfAdditional::AdvOkClick()
{
    if (!write_settings()) {
        // The reason is on the temporary-folder page; the window stays.
        select_page(2);
        return;
    }
    accept();
}

} // namespace frontend
