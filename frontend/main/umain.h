#pragma once
/// The main window `TfMain` (form "fMain", unit `uMain`): created first, it
/// owns the settings model and what every other window shares, and decides
/// the order in which they come up and go down. It draws its own frame: the
/// platform window is borderless and transparent, the visible window is the
/// panel `BackgroundPanel` inside it, with a soft shadow, a drag band, eight
/// resize handles and two steps (the file list and the action chain).
#include "frontend/main/file_adder.h"
#include "frontend/main/file_list.h"
#include "frontend/main/main_controls.h"
#include "frontend/main/mymessagehandler.h"
#include "frontend/main/upopup.h"
#include "frontend/main/file_list_load.h"
#include "frontend/main/vimbra_library.h"
#include "frontend/settings/main_settings.h"
#include "platform/sync.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QAction;
class QTabWidget;
class QMimeData;

namespace ui {
class FlowLayout;
class Shape;
class Timer;
} // namespace ui

namespace frontend {

class TFileItemDelegate;
class TTipPanel;
class TFileListView;
class TListHeader;
class TListScrollBar;
class TfWarning;
class TfLoadingSettings;
class TLivePreview;
class TfAdditional;
class TfFormatSet;
class TfPreview;

/// The current item of the file list, the one the preview and the View
/// window show; -1 for none.
extern int selected_index;
/// Where a Shift-extended keyboard selection started, and whether it holds
/// for the current Shift press.
extern int shift_anchor;
extern bool shift_anchor_set;

/// One output format's colour.
struct TExtColor {
    std::string ext;
    quint32 color = 0;
};

class TfMain : public QWidget {
    Q_OBJECT
public:
    TfMain();
    ~TfMain() override;

    // --- Start-up and shutdown ---------------------------------------------
    void FormCreate();
    void FormShow();
    void FormClose();
    void read_from_settings(bool window);
    void write_to_settings();
    void MessageCallBack(int aMessageID, int aData1, int aData2);
    void TimerInitViewTimer();
    void TimerLangCleanTimer();

    // --- Languages ---------------------------------------------------------
    void apply_lang(const QString& option);
    void btnLangsClick();

    // --- Output row and conversion start --------------------------------------
    /// The colour of the last table row of that format (case ignored);
    /// $00FFFFFF for a format without one.
    quint32 get_ext_color(const std::string& ext) const;
    /// $FFFFFFFF paints the neutral colour and stores nothing; any other
    /// colour paints the format button and becomes the settings' colour.
    void SetPanel1Color(quint32 colour);
    /// After a format was chosen on the format panel: the format, the recent
    /// formats, whether the format has settings.
    void set_active_ext_settings();
    void add_to_ext_list(const std::string& ext);
    /// Starts the background passes over the list (or has running ones pass again).
    void start_auto_load();
    bool in1(const std::string& ext) const;
    /// `list` as ";orf;nrw;": one of its entries is in the list.
    bool in2(const std::string& list) const;
    /// Refreshes what depends on the number of files and of action tabs.
    void update_files_actions();
    void set_save_to_size();
    /// Writes the job files and starts the log window for them; with an
    /// empty list it shows the files step and shakes the add-files button.
    void ButtonConvertClick(QObject* sender);
    void Convert1Execute();
    /// The action tabs' commands in tab order (the action chain).
    std::function<std::vector<std::string>()> action_commands;

    // --- Popups, small dialogs, screenshot ---------------------------------
    /// Esc: closes the open popups and panels; with a sender the tips too.
    void Action1Execute(QObject* sender);
    /// A closed popup hands its code here; the close timer frees it.
    void close_panel_later(int code);
    /// Closes every open popup and drop-down panel (those that refuse stay).
    void close_popups();
    void TimerClosePanelTimer();
    /// The popup of a close code while it exists.
    QPointer<QWidget>& popup_form(int code);
    /// The screen rectangle (physical pixels) of an open popup or dialog
    /// that a screenshot must include.
    bool get_max_rect(double& left, double& top, double& right, double& bottom) const;
    double GetScreenPositionX(QObject* sender) const;
    double GetScreenPositionY(QObject* sender) const;
    /// The file-list keys on or off (off while a panel's text fields want them).
    void key_actions_on();
    void key_actions_off();
    /// Ctrl+P: the window and any open popup or dialog on the clipboard.
    void ScreenShot1Execute(QWidget* sender);
    /// Ctrl+P in that window takes the screenshot with it as the sender.
    void add_screenshot_key(QWidget* window);
    /// Places a dialog centred over the visible panel.
    void centre_over_panel(QWidget* dialog) const;
    /// Applies the interface language to a window of the program.
    void apply_form_lang(QWidget* form);
    /// A right-button release on an edit or spin box opens its context popup.
    void Edit1MouseUp(QWidget* control, QMouseEvent* e);
    /// Gives an edit or spin box the context popup instead of the platform's.
    void attach_edit_context(QWidget* control);
    /// The "Output folder" button: opens the output-folder panel under it,
    /// unless the panel closed by losing the focus less than 200 ms ago (the
    /// click that closed it). A null sender marks an automatic opening.
    void Panel4Click(QObject* sender);
    /// The output-folder panel while it is open.
    QWidget* save_to_panel() const;
    /// The loading and the saving panel with the tabs of the pages that
    /// matter for the list's files or the output format; the same guard.
    void Button4Click();
    void Rectangle69Click();
    /// The "Output format" button: the format chooser above it, in main
    /// mode; the same 200 ms guard.
    void Panel1Click();
    /// A "Format settings" button: the page of `format` in the drop-down
    /// format-settings panel, above the button for the main window (`main`)
    /// or to its right for an editor; nothing for a format without a page.
    void Rectangle68Click(QWidget* button, const QString& format, bool main);
    /// The format saving settings window, made on first use and kept.
    TfFormatSet* format_set_form();
    /// The view popup (details or thumbnails) under the "View settings" button.
    void Button3Click();
    /// The reading-options dialog and the saving-settings window, made on
    /// first use and kept.
    TfLoadingSettings* loading_settings_form();
    TfAdditional* additional_form();
    /// The confirmation dialog with that message; true when confirmed.
    bool warn(const QString& text, bool cancel = false);

    // --- File list -----------------------------------------------------------
    /// Appends one item; false (and nothing added) for a path no list file
    /// can carry (a line break in it).
    bool add_file(const std::string& file);
    /// Every file below a folder, walked in the background; with `adv` the
    /// advanced selection's filter (`adv_filter`) decides.
    void add_folder(const std::string& folder, bool adv);
    /// The open dialog.
    void add_files();
    void update_scrollbar();
    void update_listbox();
    /// Shakes a control sideways.
    void Button2Click(QWidget* sender);
    /// Thumbnails, or details (rows 24 high until a file is added).
    void set_detail_mode(bool details);
    /// The add-files popup under its button.
    void AddFiles1Click();
    /// The list's popup at the pointer (a right-button release on the list).
    void show_list_popup();
    void FilesRect1DblClick();
    void AddFiles2Execute();
    void CopyPast1Execute();
    /// A drop from the file manager (or any non-item data).
    void Label21DragDrop(const QMimeData* data);
    void TimerDropTimer();
    void TimerAddFileTimer();
    void ScrollBar1MouseEnter();
    void ScrollBar1MouseLeave();
    void ScrollBar1MouseDown(QMouseEvent* e);
    void ScrollBar1MouseMove(QMouseEvent* e);
    void ScrollBar1MouseUp(QMouseEvent* e);
    void ListBox1MouseWheel(QWheelEvent* e);
    /// The open dialog: the chosen files, none when cancelled.
    static std::function<QStringList(QWidget* owner, const QString& folder)> open_files_dialog;

    // --- Selection and navigation ------------------------------------------
    void select_file_item(int _i);
    void select_file_item_more(int _i);
    void deselect_file_item(int _i);
    void invert_file_selection(int index);
    void deselect_selected(int _new_sel_ind);
    void update_selection_for_visible_items(bool _update, int _new_sel_ind);
    void select_all();
    void deselect_all();
    /// Reorders: the item lands just before the target item.
    void move_to(int _ind_from, int _ind_to);
    void Left1Execute();
    /// Opens the View window on the item, modal but without a loop of its own.
    void open_view(int index);
    /// The step-2 preview's double click: the edited image in the View window.
    void open_edited_view();
    QPointer<TfPreview> fPreview;
    void Right1Execute();
    void Up1Execute();
    void Down1Execute();
    void Del1Execute();
    void Del2Execute();
    void SelectAll1Execute();
    void Next1Click();
    void Prev1Click();
    void ListBoxItem1MouseDown(int index, QMouseEvent* e);
    void ListBoxItem1MouseMove(int index, QMouseEvent* e);
    void ListBoxItem1MouseUp(int index, QMouseEvent* e);
    void ListBoxItem1DragOver(int index, QDragMoveEvent* e);
    void ListBoxItem1DragLeave();
    void ListBoxItem1DragDrop(int index, QDropEvent* e);
    void ListBox1MouseDown(QMouseEvent* e);
    void ListBox1MouseMove(QMouseEvent* e);
    void ListBox1MouseUp(QMouseEvent* e);
    void FilesRect1MouseDown(QMouseEvent* e);
    void ListBox1KeyDown(QKeyEvent* e);
    void ListBox1KeyUp(QKeyEvent* e);

    // --- Frame and steps ---------------------------------------------------
    void PanelMaxClick();
    void PanelMinClick();
    void PanelCloseClick();
    void PanelCloseMouseEnter();
    void PanelCloseMouseLeave();
    void PanelMenuClick();
    void to_new_animate_pos(double x, double y, double h, double w);
    void FormResize(QObject* sender);
    void TimerResizeTimer();
    void show_step(int step_num);
    void StepPanelClick(QObject* shape);
    void StepPanelMouseEnter(QObject* shape);
    void StepPanelMouseLeave(QObject* shape);

    void BackgroundPanel1MouseDown(QMouseEvent* e);
    void BackgroundPanel1MouseMove(QMouseEvent* e);
    void BackgroundPanel1MouseUp(QMouseEvent* e);
    void FormMouseDown(QMouseEvent* e);
    void Rectangle_11MouseMove(QMouseEvent* e);
    void FormMouseUp(QMouseEvent* e);

    // --- Action tabs (the action chain) --------------------------------------
    /// One tab at the end of the chain for an action identifier (case
    /// ignored); false, and nothing added, when no dialog takes it.
    bool AddAction(const std::string& _act_name);
    /// Selects the tab and shows its close button alone.
    void TabItem1Click(QWidget* tab);
    /// A tab's close button (its Tag is the dialog's index).
    void CloseAction1Click(QObject* sender);
    /// The "add action" button: the add-action menu under it.
    void AddAction1Click();
    /// Writes the chain as an action-chain file (UTF-16 LE, CR LF), through a
    /// temporary file so that a failure never leaves it cut short. With no
    /// tab an existing file stays as it is. False when the file could not be
    /// written.
    bool save_actions(const std::string& _act_file);
    /// Replaces the chain by the one in the file; false, and the chain
    /// unchanged, when it cannot be read.
    bool load_actions(const std::string& _act_file);
    /// Removes every action tab and frees its dialog; the counters are the caller's.
    void remove_all_actions();
    /// The tab row, made on first use.
    QTabWidget* action_tabs();
    QTabWidget* TabControl1 = nullptr;
    /// Opens the colour picker next to a swatch (a ui::Shape) and, when given,
    /// its hexadecimal text field; both receive the colour on Apply.
    void show_color_dialog(QObject* _sender, QObject* _edit);
    /// The open colour picker, the last applied colour and the picker's last
    /// place (-1 before the first), and a key of its last caller.
    QPointer<QWidget> color_dialog;
    QColor last_colour{255, 0, 0};
    int fColorDialogLeft = -1, fColorDialogTop = -1;
    long long sender_ColorDialog = -1;
    /// The live edit preview of step 2 with its page extraction.
    std::unique_ptr<TLivePreview> live_preview;

    /// Makes the main-menu popup on its first use: a window holding the menu
    /// panel "MainMenu". PanelMenuClick places that panel's right edge 3 pixels
    /// right of the menu button's and its top 5 pixels below the button.
    static std::function<QWidget*(TfMain&)> popup_main_factory;

    // --- Tips ---------------------------------------------------------------
    /// Rebuilds the tips from the settings, the input formats and the chain.
    void update_tips();
    /// Sizes the tips panel for the tip on show and places it over the tips button.
    void set_tips_width_pos();
    /// The next (1) or previous (-1) tip.
    void step_tip(int delta);
    void btnShowTipsMouseEnter();
    /// The pointer left the button or the panel: the panel goes a second later.
    void tips_pointer_left();
    void hide_tips();
    std::vector<int> tips; ///< the layouts of the tips present, in order
    int tip_ind = 0;
    QWidget* PanelTips = nullptr;
    TIconButton* TipPrev = nullptr;
    TIconButton* TipNext = nullptr;
    ui::Timer* TimerTips = nullptr;
    ui::Timer* TimerFilesActionsTips = nullptr;

public slots:
    // The tips' links.
    void show_saving_settings_0();
    void show_saving_settings_3();
    void show_saving_settings_5();
    void show_loading_settings_4();
    void show_loading_settings_17();

signals:
    /// Files were added by the user (the file information follows them).
    void files_added();
    /// The current item changed; the preview follows it.
    void current_item_changed();

public:

    // --- State (start-up) ----------------------------------------------------
    std::unique_ptr<TMainSettings> MainSettings;
    std::unique_ptr<tAllOSMessageHandler> gMessageHandler;
    std::unique_ptr<plat::CriticalSection> CS_block_list, CS_block_full, CS_edit_counter;
    std::unique_ptr<VimbraLibrary> vimbra;
    int cores_for_auto_load = 1;
    /// Thumbnails, type icons and file information of the list's items.
    std::unique_ptr<TAutoLoad> auto_loader;
    QImage bmp_original, bmp_edited, bmp_edited_small, bmp_original_small;
    std::string full_edit_temp, full_edit_original_bmp, large_filename, small_editing_tmp;
    std::string actions_string, ed_filename;
    qint64 start_time = 0;
    qint64 fFormatPanelt1 = 0, fSaveToPanelt1 = 0, fFormatSettingsPanelt1 = 0, fLoadingPanelt1 = 0,
           fAdditionalPanelt1 = 0;
    qint64 double_click = 0;
    qint64 item_double_click = 0; ///< the last press on an item that opened nothing
    qint64 prev_apply_time = 0, LastWriteTime1 = 0;
    bool loading_app = true;
    bool windows11 = false;
    double win7_scale = 1;
    double kkk = 1;
    double scale_k = 1;
    int r_form_l = 250, r_form_t = 250, r_form_w = 750, r_form_h = 550;
    int form_margin = 12;  ///< transparent margin on one side
    int form_margins = 24; ///< on both sides together
    int _min_width_ = 750, _min_height_ = 550;
    int current_step = 1;
    bool maximized = false, detail_mode = false, auto_show = false, adding_files = false, drag_started = false;
    bool form_move = false, form_resize = false, files_select = false, mouse_move_after_down = false;
    bool shift_down = false, ctrl_down = false, mouse_down = false, small_editing = false, large_editing = false;
    bool show_zoom = false, edit_is_original = false, edit_is_large = false, need_to_large = false;
    double pos_x = -1, pos_y = -1, pos_x1 = -1, pos_y1 = -1;
    std::string ext_list;
    std::vector<TExtColor> ext_colors;
    int save_option1 = 1;
    std::string save_folder1, save_subfolder1;
    bool have_tips = false;

    // --- State (file list and selection) -------------------------------------
    std::unique_ptr<TFileList> files;
    TFileAdder* adder = nullptr;
    std::vector<std::string> drop_data;
    TAdvFilter adv_filter; ///< the advanced selection's working copy
    double box_w = 0, box_h = 0, view_x = 0, view_y = 0, file_w = 0, file_h = 0;
    int count_x = 1, count_y = 0;
    double full_h = 0, listbox_k = 0, sb_h = 0, sb_p = 0;
    bool track_bar_down = false;
    double track_bar_down_y = 0, sb_down_y = 0;
    double rec1_x = 0, rec1_y = 0, rec1_w = 0, rec1_h = 0;
    qint64 down_time = 0;

    // --- State (frame) -------------------------------------------------------
    bool started_window_drag = false;
    int form_l = 0, form_t = 0, form_w = 0, form_h = 0;
    double new_x = 0, new_y = 0, new_w = 0, new_h = 0;
    QString r_t, r_t1;
    double ImageLogoRotationAngle = 0;

    /// The clock the double press and the panel times read (milliseconds).
    std::function<qint64()> now_ms;
    /// Moves and resizes are left to the window system where it grants them.
    bool use_system_moves = true;

    // --- Controls --------------------------------------------------------------
    QWidget* ShadowPanel = nullptr;
    QWidget* BackgroundPanel = nullptr;
    ui::Shape* PanelShape = nullptr; ///< the panel's own shape, style element "Rectangle1"
    TLogo* ImageLogo = nullptr;
    QLabel* LabelTitle = nullptr;
    TIconButton* PanelMenu = nullptr;
    TIconButton* PanelMin = nullptr;
    TIconButton* PanelMax = nullptr;
    TIconButton* PanelClose = nullptr;
    TStepPanel* StepPanel = nullptr;
    QWidget* Rect1 = nullptr;
    QWidget* FilesRect = nullptr;
    QWidget* ActionsRect = nullptr;
    QLabel* Label21 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QLabel* Label3 = nullptr;
    QWidget* Rect2 = nullptr;
    QWidget* FlowLayout1 = nullptr;
    ui::FlowLayout* FlowLayout1Flow = nullptr;
    QLabel* Label1 = nullptr;
    TFormatButton* Panel1 = nullptr;
    TIconButton* Rectangle68 = nullptr;
    QLabel* Label20 = nullptr;
    TFolderButton* Panel4 = nullptr;
    TIconButton* btnShowTips = nullptr;
    TIconButton* Rectangle69 = nullptr;
    TIconButton* Button3 = nullptr; ///< the view settings of the files step
    TIconButton* Button4 = nullptr; ///< the loading settings of the files step
    QPushButton* ButtonConvert = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* btnLangs = nullptr;
    QPushButton* ButtonApplyLang = nullptr;
    std::array<TResizeHandle*, 8> handles{};
    ui::Timer* TimerInitView = nullptr;
    ui::Timer* TimerLangClean = nullptr;
    ui::Timer* TimerResize = nullptr;
    ui::Timer* TimerClosePanel = nullptr;
    ui::Timer* TimerDrop = nullptr;
    ui::Timer* TimerAddFile = nullptr;
    // The file list of step 1.
    QPushButton* AddFiles1 = nullptr;
    QPushButton* AddAction1 = nullptr; ///< opens the add-action menu (step 2)
    QWidget* Layout4 = nullptr;      ///< the list and its header
    QWidget* LayoutHeader = nullptr;
    TListHeader* Header1 = nullptr;
    TFileListView* ListBox1 = nullptr;
    TFileItemDelegate* ListBoxItem1 = nullptr;
    TListScrollBar* ScrollBar1 = nullptr;
    QWidget* Rectangle1 = nullptr;   ///< the rubber band in content coordinates
    ui::Shape* Rectangle2 = nullptr; ///< the visible rubber band
    QPushButton* Next11 = nullptr;
    QPushButton* Prev11 = nullptr;
    TfWarning* Warning = nullptr;
    // The window's keyboard actions.
    QAction* Action1 = nullptr;
    QAction* Del1 = nullptr;
    QAction* Del2 = nullptr;
    QAction* Left1 = nullptr;
    QAction* Right1 = nullptr;
    QAction* Up1 = nullptr;
    QAction* Down1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* CopyPast1 = nullptr;
    QAction* AddFiles2 = nullptr;
    QAction* Convert1 = nullptr;
    QAction* ScreenShot1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build_form();
    void build_title(QWidget* panel);
    void build_steps(QWidget* panel);
    void build_bottom_bar(QWidget* panel);
    void build_handles();
    /// Shadow and handles follow the panel.
    void place_frame_parts();
    void set_frame_parts_visible(bool on);
    void set_tabs_hit_test(bool on);
    void turn_logo(double degrees);
    void set_max_look(bool maximised_look);
    void fit_preview_switch();
    void place_bottom_bar();
    void context_menu_step();
    QRect work_area() const;
    void build_file_list(QWidget* files_rect);
    void build_actions();
    bool list_event(QObject* watched, QEvent* e);
    void restart_read_pages();
    /// One item on (Left, Right) or one row (Up, Down), Shift extending from the anchor.
    void step_item(int s, int t);
    void step_row(int s, int t);
    void remove_selection(bool backspace);
    void scrollbar_hover(bool on);
    void scroll_into_view(int i);
    void band_pass();
    void adding_started();
    void adding_finished();
    void shake_step();
    void place_list();
    void update_prev_next();
    void fill_ext_colors();
    void btnShowTipsMouseDown(QMouseEvent* e);
    void build_tips_panel();
    TTipPanel* tip_layout(int number) const;
    void show_tip(int number, bool on);
    void show_saving_settings(int page);
    void show_loading_settings(int page);
    bool write_job_files(std::string& txt, std::string& cfg, std::string& act, QString& failure);

    QWidget* header_band_ = nullptr;
    bool shown_once_ = false;
    bool closed_ = false;
    bool frame_ready_ = false;    ///< the panel follows the form's size from here on
    bool resize_attached_ = true; ///< FormResize follows the platform's resize events
    bool system_drag_ = false;
    bool system_resize_ = false;
    int system_resize_zone_ = 0;
    std::jthread clean_task_;
    std::array<QPointer<QWidget>, kClosePanelCodes> popups_;
    // The add-files button's shake: its place at rest and the step reached.
    QPointer<QWidget> shaking_;
    int shake_x_ = 0, shake_step_ = 0;
    ui::Timer* shake_timer_ = nullptr;
    int pressed_item_ = -1; ///< the item a mouse button went down on; -1 the background
};

/// The output format has a settings page.
bool format_has_settings(const QString& ext);

/// The one main window while it exists.
extern QPointer<TfMain> fMain;

} // namespace frontend
