#pragma once
/// The live edit preview of step 2: the selected file's current page with
/// the whole action chain applied, following every change of a dialog, of
/// the chain, of the file and of the zoom. The small-preview thread applies
/// the chain inside the process at the preview's size; the full-size thread
/// runs the console build on the whole page. Requests arrive as messages; a
/// request that comes while a thread works is only counted, and all counted
/// ones are answered by one more run.
#include "frontend/actions/uactions.h"
#include "frontend/main/ufilepages.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QToolButton;
class QWheelEvent;
class QMouseEvent;

namespace ui {
class Timer;
}

namespace frontend {

class TfMain;
class TImageViewer;

/// The scale at which a width x height page fits the box, rounded down to the
/// hundredth below and never above 0.99; always positive.
float compute_preview_scale(int box_width, int box_height, int width, int height);

/// The action lines of the Stylize thumbnails, index 0 the unchanged image.
extern const std::array<std::string, 54> stylize_presets;

class TLivePreview : public QObject {
public:
    explicit TLivePreview(TfMain& main);
    ~TLivePreview() override;

    /// Ends both threads; a run waiting for the user-interface thread gives
    /// up, so closing never waits on itself.
    void shutdown();

    void MessageCallBack(int aMessageID, int aData1, int aData2);
    /// The "Preview:" switch.
    void CheckBox1Change();
    void update_step2_preview();
    void set_preview_size();
    void TimerReadPagesTimer();
    bool is_there_stylize() const;
    void fill_bitmaps_for_stylize();
    /// Every Stylize gallery shows the thumbnails just made.
    void update_all_stylizes();
    /// A new Stylize tab shows the current image: the library's stylize
    /// picture is made again from the working image, then the thumbnails.
    void refresh_stylize();

    int small_requests = 0, full_requests = 0;
    float preview_scale = -1, small_scale = -1;
    int preview_box_width = 0, preview_box_height = 0;
    int request_data1 = 0, request_data2 = 0;
    std::string source_file, filename_edited_for_preview;
    std::int64_t ed_filename_date = 0;
    std::array<QImage, 54> bitmaps_for_stylize;
    TFilePages file_pages;

    TImageViewer* ImageViewer1 = nullptr;
    QLabel* ImageLabel = nullptr; ///< the picture inside the viewer

    // Looking at the preview: zoom, fit, 100 %, wheel, pan, compare, enlarge.
    void TrackBar2Change();
    void Button1Click();
    void Button22Click();
    void TimerSetScaleTimer();
    void TimerShowEditedTimer();
    /// The wheel's delta and whether Shift or Ctrl is held.
    void ImageViewer1MouseWheel(int delta, bool fine);
    void ImageViewer1MouseDown(QPointF screen_pos);
    void ImageViewer1MouseMove(QPointF pos, QPointF screen_pos, bool left_down);
    void ImageViewer1MouseUp(QPointF pos);
    void ImageViewer1MouseEnter();
    void Image1DblClick();

    QToolButton* Button1 = nullptr;  ///< "Scale to fit"
    QToolButton* Button22 = nullptr; ///< "Zoom 100%"
    QLabel* Label2 = nullptr;        ///< the zoom value
    QLabel* PanelZoom = nullptr;     ///< the value above the zoom bar while it moves
    ui::Timer* TimerSetScale = nullptr;
    ui::Timer* TimerShowEdited = nullptr;
    ui::Timer* TimerZoom = nullptr;
    ui::Timer* TimerImageHint = nullptr;
    int set_scale_tag = 0; ///< the button TimerSetScale waits to run: 1 "Zoom 100%", 2 "Scale to fit"
    bool ed_is_down = false;
    bool hint_shown = false; ///< the viewer's hint went after its first second
    QPointF ed_down, ed_pos;
    QLabel* WaitImage1 = nullptr;
    ui::Timer* TimerWait = nullptr;
    ui::Timer* TimerReadPages = nullptr;

    /// Runs of each thread so far (for the counters a status line may show).
    std::atomic<int> small_runs{0}, full_runs{0};

private:
    class EditThread;
    void apply_edit();
    void apply_edit_full();
    /// Runs `f` on the user-interface thread and waits for it; false, and
    /// `f` never runs, once the window is closing.
    bool on_ui(const std::function<void()>& f);
    void post(int id, int d1, int d2);
    void show_bitmap(const QImage& img, float scale);
    void build_zoom_controls();
    void show_zoom_value(bool restart_timer);
    bool over_scroll_bars(QPointF pos) const;
    /// While the wait animation shows, the zoom button `tag` runs later; true then.
    bool defer_while_waiting(int tag);
    void place();
    std::string selected_path() const;
    bool file_unchanged() const;

    TfMain& main_;
    std::unique_ptr<EditThread> small_, full_;
    std::atomic<bool> closing_{false};
};

} // namespace frontend
