#pragma once
/// The reading-options dialog `TfLoadingSettings`: 19 option pages in the page
/// control `TabControl1` beside a scrollable page menu. The pages load from
/// the main window's settings model when shown (`read_settings`) and store
/// into it on OK or a panel's Apply (`write_settings`). The drop-down loading
/// panel borrows the page control while it is open.
#include "frontend/settings/option_form.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class Shape;
class Timer;
} // namespace ui

namespace frontend {

class TMainSettings;
class TfNewEditPLTColors;
class TfNewEditSVGFonts;

/// Page menu looks: normal, under the mouse, the page on show.
inline constexpr const char* kMenuStyleNormal = "RadioButton01Style1";
inline constexpr const char* kMenuStyleHover = "RadioButton01Style2";
inline constexpr const char* kMenuStyleCurrent = "RadioButton01Style3";

class TfLoadingSettings : public TOptionForm {
    Q_OBJECT
public:
    static constexpr int kPages = 19;

    explicit TfLoadingSettings(QWidget* owner = nullptr);
    ~TfLoadingSettings() override;

    /// Fills every control from the settings and applies the enabling rules.
    void read_settings(const TMainSettings& s);
    void read_settings();
    /// Stores every control into the settings, then refreshes what the main
    /// window derives from them.
    void write_settings(TMainSettings& s);
    void write_settings();
    /// Centres the dialog on the main window (once, after start-up).
    void init_view();

    /// The page menu's entry style ("RadioButton01Style1" ...).
    static QString menu_style(const QRadioButton* entry);

    // Dialog fields.
    int sel_svg = -1, sel_plt = -1;

    // Frame.
    ui::Shape* Rectangle1 = nullptr;
    QWidget* FlowLayout1 = nullptr;
    std::array<QRadioButton*, kPages> menu{}; ///< RadioButton_01 .. RadioButton_19, top to bottom
    ui::Timer* Timer1 = nullptr;
    std::array<QWidget*, kPages> pages{};

    // Page 0: blank files and pages.
    QCheckBox* cbSkipBlank = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel *Label34 = nullptr, *Label35 = nullptr, *Label36 = nullptr, *Label37 = nullptr;
    // Page 1: transparency colour.
    QCheckBox* cbShowTransparency = nullptr;
    ui::Shape* Color1 = nullptr;
    QPushButton* Button3 = nullptr;
    // Page 2: camera RAW.
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox55 = nullptr;
    // Page 3: vector formats.
    QCheckBox *CheckBox8 = nullptr, *CheckBox5 = nullptr, *CheckBox21 = nullptr, *CheckBox22 = nullptr;
    QSpinBox* edZoom = nullptr;
    // Page 4: PDF and its kin.
    QSpinBox* SpinBox1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QCheckBox *CheckBox10 = nullptr, *CheckBox11 = nullptr, *CheckBox12 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button1 = nullptr;
    // Page 5: PSD.
    QRadioButton *RadioButton7 = nullptr, *RadioButton8 = nullptr;
    // Page 6: raw bitmap.
    QSpinBox *AdvSpinEdit4 = nullptr, *AdvSpinEdit5 = nullptr, *AdvSpinEdit1 = nullptr, *AdvSpinEdit2 = nullptr,
             *AdvSpinEdit3 = nullptr;
    QRadioButton *RadioButton9 = nullptr, *RadioButton10 = nullptr;
    // Page 7: 3D.
    QSpinBox *SpinBox2 = nullptr, *SpinBox3 = nullptr, *SpinBox4 = nullptr, *SpinBox5 = nullptr;
    QCheckBox *CheckBox13 = nullptr, *CheckBox14 = nullptr, *CheckBox15 = nullptr, *CheckBox16 = nullptr;
    QSpinBox *SpinBox6 = nullptr, *AdvSpinEdit6 = nullptr, *AdvSpinEdit7 = nullptr, *AdvSpinEdit8 = nullptr,
             *AdvSpinEdit9 = nullptr, *AdvSpinEdit10 = nullptr;
    QLabel *LabelFrames = nullptr, *LabelToX = nullptr, *LabelToY = nullptr, *LabelToZ = nullptr;
    // Page 8: EXR and HDR.
    QCheckBox* CheckBox17 = nullptr;
    // Page 9: SVG fonts.
    QCheckBox* CheckBox18 = nullptr;
    QTreeWidget* ListBox2 = nullptr;
    QPushButton *SVGPlus = nullptr, *SVGMinus = nullptr, *SVGEdit = nullptr;
    QWidget* SVGRect = nullptr;
    // Page 10: PLT pens.
    QCheckBox *CheckBox19 = nullptr, *CheckBox20 = nullptr;
    QTreeWidget* ListBox1 = nullptr;
    QPushButton *PLTPlus = nullptr, *PLTMinus = nullptr, *PLTEdit = nullptr;
    QWidget* PLTRect = nullptr;
    QSpinBox* SpinBox8 = nullptr;
    QLabel* LabelFontScale = nullptr;
    // Page 11: Leica SCN (never offered). Pages 12 to 15.
    QComboBox *ComboBox4 = nullptr, *ComboBox5 = nullptr, *ComboBox6 = nullptr, *ComboBox8 = nullptr,
              *ComboBox7 = nullptr, *ComboBox9 = nullptr;
    QSpinBox* SpinBox7 = nullptr;
    // Page 16: multi-page files.
    QRadioButton *rbConvertEveryPage = nullptr, *rbConvertNumbers = nullptr, *rbApplyToEveryPage = nullptr,
                 *rbApplyToNumbers = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QLabel *LabelExample1 = nullptr, *LabelExample2 = nullptr;
    QCheckBox* cbPagesLimit = nullptr;
    QSpinBox* sbPagesLimit = nullptr;
    // Page 17: vector to raster.
    QCheckBox *CheckBox27 = nullptr, *CheckBox23 = nullptr, *CheckBox24 = nullptr, *CheckBox25 = nullptr,
              *CheckBox26 = nullptr, *CheckBox28 = nullptr, *CheckBox29 = nullptr;
    QSpinBox *SpinBox9 = nullptr, *SpinBox10 = nullptr, *SpinBox11 = nullptr;
    QList<QWidget*> v2r_dependants;
    // Page 18: CAD drawings.
    QCheckBox *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox9 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QRadioButton *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr;

    /// The row editors, kept for the program's life.
    TfNewEditSVGFonts* fNewEditSVGFonts = nullptr;
    TfNewEditPLTColors* fNewEditPLTColors = nullptr;

public slots:
    void AdvOkClick();
    void cbSkipBlankChange();
    void CheckBox13Change();
    void CheckBox18Change();
    void CheckBox19Change();
    void CheckBox20Change();
    void CheckBox27Change();
    void CheckBox7Change();
    void cbPagesLimitChange();
    void rbConvertEveryPageChange();
    void rbApplyToEveryPageChange();
    void TrackBar1Change();
    /// A page-menu entry was clicked: its page shows.
    void RadioButton_01Click(QRadioButton* entry);
    void Timer1Timer();

    // The two lists.
    void select_svg_item(int i);
    void deselect_svg_item(int i);
    void select_plt_item(int i);
    void deselect_plt_item(int i);
    void SVGPlusClick();
    void SVGEditClick();
    void SVGMinusClick();
    void PLTPlusClick();
    void PLTEditClick();
    void PLTMinusClick();
    void Button3Click();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;
    void ok_pressed() override { AdvOkClick(); }
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build_pages();
    void build_menu();
    void menu_entry_focused(QRadioButton* entry);
    QTreeWidgetItem* add_svg_row(const QString& font1, const QString& font2);
    QTreeWidgetItem* add_plt_row(const QString& num, const QString& width, const QColor& colour);
    void list_buttons(QCheckBox* box, QTreeWidget* list, QPushButton* plus, QPushButton* minus, QPushButton* edit,
                      QWidget* veil);
};

/// The one dialog while it exists.
extern TfLoadingSettings* fLoadingSettings;

} // namespace frontend
