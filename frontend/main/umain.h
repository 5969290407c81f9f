#pragma once
/// The main window `TfMain` (form "fMain", unit `uMain`): created first, it
/// owns the settings model and what every other window shares, and decides
/// the order in which they come up and go down. It draws its own frame: the
/// platform window is borderless and transparent, the visible window is the
/// panel `BackgroundPanel` inside it, with a soft shadow, a drag band, eight
/// resize handles and two steps (the file list and the action chain).
#include "frontend/main/main_controls.h"
#include "frontend/main/mymessagehandler.h"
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

namespace ui {
class FlowLayout;
class Shape;
class Timer;
} // namespace ui

namespace frontend {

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

    // --- Output row --------------------------------------------------------
    /// $FFFFFFFF paints the neutral colour and stores nothing; any other
    /// colour paints the format button and becomes the settings' colour.
    void SetPanel1Color(quint32 colour);
    void set_save_to_size();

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

    /// Makes the main-menu popup on its first use: a window holding the menu
    /// panel "MainMenu". PanelMenuClick places that panel's right edge 3 pixels
    /// right of the menu button's and its top 5 pixels below the button.
    static std::function<QWidget*(TfMain&)> popup_main_factory;

    // --- State (start-up) ----------------------------------------------------
    std::unique_ptr<TMainSettings> MainSettings;
    std::unique_ptr<tAllOSMessageHandler> gMessageHandler;
    std::unique_ptr<plat::CriticalSection> CS_block_list, CS_block_full, CS_edit_counter;
    std::unique_ptr<VimbraLibrary> vimbra;
    int cores_for_auto_load = 1;
    QImage bmp_original, bmp_edited, bmp_edited_small, bmp_original_small;
    std::string full_edit_temp, full_edit_original_bmp, large_filename, small_editing_tmp;
    std::string actions_string, ed_filename;
    qint64 start_time = 0;
    qint64 fFormatPanelt1 = 0, fSaveToPanelt1 = 0, fFormatSettingsPanelt1 = 0, fLoadingPanelt1 = 0,
           fAdditionalPanelt1 = 0;
    qint64 double_click = 0;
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
    int save_option1 = 1;
    std::string save_folder1, save_subfolder1;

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
    ui::Shape* Rectangle1 = nullptr; ///< the panel's own shape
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
    QPushButton* ButtonConvert = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* btnLangs = nullptr;
    QPushButton* ButtonApplyLang = nullptr;
    std::array<TResizeHandle*, 8> handles{};
    ui::Timer* TimerInitView = nullptr;
    ui::Timer* TimerLangClean = nullptr;
    ui::Timer* TimerResize = nullptr;
    QPointer<QWidget> fPopupMain;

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

    QWidget* header_band_ = nullptr;
    bool shown_once_ = false;
    bool closed_ = false;
    bool frame_ready_ = false;    ///< the panel follows the form's size from here on
    bool resize_attached_ = true; ///< FormResize follows the platform's resize events
    bool system_drag_ = false;
    bool system_resize_ = false;
    int system_resize_zone_ = 0;
    std::jthread clean_task_;
};

/// The one main window while it exists.
extern QPointer<TfMain> fMain;

} // namespace frontend
