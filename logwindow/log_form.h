#pragma once
/// The log window `TfMain` (form "fLog") of Lunet8: it prepares one job,
/// runs the engine for it in the background, shows one row per list entry as
/// the run log tells, and keeps its place, size and column widths between
/// runs. The job is a TLogJob, the rows a TRunLogReader shown through
/// TLogRows; the window only wires them to its controls and timers.
#include "logwindow/log_job.h"
#include "logwindow/log_rows.h"
#include "logwindow/log_settings.h"
#include "logwindow/run_log_reader.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTreeView;

namespace frontend {
class TLangs;
}
namespace ui {
class HeaderItem;
class Timer;
} // namespace ui

namespace tv {

class TfMain : public QWidget {
    Q_OBJECT
public:
    TfMain();
    ~TfMain() override;

    /// Start-up with the program's arguments (without its name). Runs the
    /// engine; with the log off it waits for it here.
    void FormCreate(const std::vector<std::string>& args);
    /// The window is to be shown after FormCreate (a job with its log on).
    bool shows_window() const { return job.mode != TLogJob::Mode::none && job.show_log; }

    // --- The engine run ----------------------------------------------------
    void AdvStopClick();
    void AdvCloseClick();
    /// The pool task's runner returned with `result`.
    void engine_finished(int result);

    // --- Timers --------------------------------------------------------------
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // --- Layout, settings, language ----------------------------------------
    void get_window_pos(const std::string& cfg_file);
    void set_lang(const std::string& cfg_file);
    void update_files_actions();
    void update_list_items();
    void update_scrollbar();
    void AdvShowFilesClick();
    void advViewLogClick();
    void FormShow();
    void FormClose();

    // Column drag on the header; `x` in the header's coordinates, `global_x`
    // on the screen.
    void Header2MouseMove(double x, double global_x);
    void Header2MouseDown(double x, double global_x);
    void Header2MouseUp();
    void Header_changed(double global_x);

    /// The four column widths as they stand.
    std::array<int, 4> column_widths() const;

    // --- Controls ------------------------------------------------------------
    QWidget* Layout1 = nullptr;
    QTreeView* ListBox2 = nullptr;
    QHeaderView* Header2 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton *advViewLog = nullptr, *AdvShowFiles = nullptr, *AdvClose = nullptr, *AdvStop = nullptr;
    /// How many files ended converted and how many failed; shown once one ended.
    QLabel* LabelSummary = nullptr;
    ui::HeaderItem *HeaderItem1 = nullptr, *HeaderItem2 = nullptr, *HeaderItem3 = nullptr, *HeaderItem4 = nullptr;
    /// The status words: Done, sec., Fail, Converting..., Stopped, Waiting...
    QLabel *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label9 = nullptr,
           *Label10 = nullptr;
    ui::Timer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr;

    // --- State ---------------------------------------------------------------
    TLogJob job;
    std::unique_ptr<TRunLogReader> reader;
    TLogRows* rows = nullptr;
    std::unique_ptr<TLogSettings> LogSettings;
    std::unique_ptr<frontend::TLangs> langs;
    std::string title;
    int x1 = 0, y1 = 0, w1 = 0, h1 = 0;   ///< the main window's stored rectangle
    float w11 = 0, w22 = 0, w33 = 0, w44 = 0;  ///< the column widths as they are saved
    int d_hed = 5;
    int min_w = 100;
    bool head_changing = false;
    int head_ind = 0;
    double pos_x = 0;
    std::array<double, 4> hw{};           ///< the column widths when the drag started
    // Scroll bar geometry, as update_scrollbar last found it.
    double full_h = 0, listbox_k = 0, sb_h = 0, sb_p = 0;
    /// Opens a folder or a file with the desktop's handler.
    std::function<bool(const QUrl&)> open_url;
    /// Tells the user something (a message box).
    std::function<void(const QString&)> tell;

signals:
    /// The window has run its close steps: the program may end.
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct EngineTask;

    void create_controls();
    void place_window();
    /// Status, Progress and Processing time as the window is designed.
    void design_columns();
    void run_engine();
    /// A result of the engine's task arriving later reaches nothing.
    void release_task();
    void handle_state(TLogState state);
    void update_caption();
    void update_summary();
    /// Opens a folder or file with the desktop's opener; says so when there is none.
    void open_with_desktop(const std::string& path, const QString& what);
    void refresh_texts();
    void write_log_settings();
    /// Lets pending input be handled, at most every few milliseconds: a burst
    /// of log lines stays fast and Stop still comes through between lines.
    void pump();

    std::shared_ptr<EngineTask> task1;
    bool in_tick_ = false;            ///< a log tick is handling lines (and pumping)
    std::optional<int> engine_result_; ///< the runner returned during a tick
    bool close_pending_ = false;      ///< a close came while a tick pumped
    bool run_over_ = false;
    bool closed_ = false;
    std::int64_t last_pump_ = 0;
};

} // namespace tv
