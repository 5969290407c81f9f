/*
 * Keeps a preview of the selected file with the current actions applied, using one worker thread
 * for a quick reduced picture and another for the full size. Requests arrive as messages in
 * MessageCallBack, which starts a worker; the worker computes, stores its result through on_ui and
 * posts a done message, which shows the picture and may start the next run. Window state is
 * reached from the workers through on_ui, and request counters merge whatever arrives during a
 * run. shutdown has to raise its flags before it waits for the threads.
 */
#include "frontend/actions/ulive_preview.h"

#include "frontend/actions/uimageviewer.h"

#include "frontend/actions/uactions.h"
#include "frontend/actions/ustylize.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/file_list.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/umain.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

namespace frontend {

// Action texts for the style thumbnails, matched by index with bitmaps_for_stylize. Entry 0 is
// left unset, 1 to 29 are `stylize2`, 30 to 42 `stylize` and 43 to 53 the named effects, so entry
// 30 is `stylize(1)` and entry 43 is `spray(20)`.
const std::array<std::string, 54> stylize_presets = [] {
    std::array<std::string, 54> p;
    for (int i = 1; i <= 29; ++i)
        p[static_cast<size_t>(i)] = "stylize2(" + std::to_string(i) + ";50)";
    for (int i = 1; i <= 13; ++i)
        p[static_cast<size_t>(29 + i)] = "stylize(" + std::to_string(i) + ")";
    const char* effects[] = {"spray", "fisheye", "mosaic", "twist", "tile", "trace", "solorize", "posterize",
                             "ripple_random", "ripple_tooth", "ripple_triangle"};
    for (size_t i = 0; i < 11; ++i)
        p[43 + i] = std::string(effects[i]) + "(20)";
    return p;
}();

// Gives the scale at which the whole page fits the box, never above 1. A page without a size gets
// 1, which also avoids dividing by zero.
float compute_preview_scale(int box_width, int box_height, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1;
    double s = std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    if (s > 1)
        s = 1;
    // Rounded to whole percents, then one percent less, so that rounding up cannot push the page
    // past the box. A 1600 by 1000 page in a 400 by 300 box gives min(0.25, 0.3) = 0.25 and so
    // 0.24.
    const float scale = static_cast<float>(std::nearbyint(s * 100) / 100 - 0.01);
    // A page far larger than the box would round to nothing: it keeps the
    // exact fitting scale instead.
    return scale > 0 ? scale : static_cast<float>(std::max(s, 1e-4));
}

// One preview thread: runs its job once per resume, then waits for the next.
class TLivePreview::EditThread : public QThread {
public:
    EditThread(TLivePreview& owner, std::function<std::array<int, 3>()> job) : owner_(owner), job_(std::move(job)) {}
    ~EditThread() override { stop(); }
    bool busy() const { return busy_; }
    // The flags are set under the lock, so a request made while the thread is not waiting is still
    // found by its next wait. busy_ rises here and not in run(), so the caller sees the thread as
    // taken at once. The first call also starts the thread.
    void resume()
    {
        {
            const std::lock_guard lock(m_);
            pending_ = true;
            busy_ = true;
        }
        cv_.notify_one();
        if (!isRunning())
            start();
    }
    // Lets a running job finish, then ends the loop; a pending job is dropped because quit_ is
    // tested first. quit_ is not lowered again, so the thread cannot be used after this.
    void stop()
    {
        {
            const std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_one();
        wait();
    }

protected:
    void run() override
    {
        for (;;) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return pending_ || quit_; });
                if (quit_)
                    return;
                pending_ = false;
            }
            // The job runs without the lock, so resume() and stop() do not block on it while they
            // set their flags.
            const std::array<int, 3> done = job_();
            // Cleared before the message goes out, so the done handler can lead to a new run
            // without finding this thread still busy.
            busy_ = false;
            owner_.post(done[0], done[1], done[2]);
        }
    }

private:
    TLivePreview& owner_;
    std::function<std::array<int, 3>()> job_;
    std::mutex m_;
    std::condition_variable cv_;
    bool pending_ = false, quit_ = false;
    std::atomic<bool> busy_{false};
};

namespace {

// Keeps the viewer beside the action tabs as the step's panel changes size.
class ViewerPlacer : public QObject {
public:
    // The host becomes the parent and so deletes this object. The filter returns false, which lets
    // the host handle its events as usual.
    ViewerPlacer(QWidget* host, std::function<void()> place) : QObject(host), place_(std::move(place))
    {
        host->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest)
            place_();
        return false;
    }

private:
    std::function<void()> place_;
};

} // namespace

TLivePreview::TLivePreview(TfMain& main) : file_pages(main.vimbra.get()), main_(main)
{
    ImageViewer1 = new TImageViewer(main.ActionsRect);
    ImageViewer1->setObjectName(QStringLiteral("ImageViewer1"));
    ImageViewer1->setAccessibleName(QStringLiteral("Preview"));
    ImageViewer1->setStyleSheet(QStringLiteral("QScrollArea { background: #F4F5F7; }"));
    ImageLabel = ImageViewer1->label();
    ImageViewer1->hide();
    WaitImage1 = new QLabel(QStringLiteral("\u23F3"), main.ActionsRect);
    WaitImage1->setObjectName(QStringLiteral("WaitImage1"));
    WaitImage1->setAccessibleName(QStringLiteral("Working"));
    WaitImage1->hide();
    // Fires once per start. The hourglass appears only if the small run is still busy by then, so
    // quick edits do not make it flicker.
    TimerWait = new ui::Timer(this, QStringLiteral("TimerWait"), 1000, [this] {
        TimerWait->set_enabled(false);
        if (small_ && small_->busy()) {
            WaitImage1->show();
            WaitImage1->raise();
        }
    });
    TimerReadPages = new ui::Timer(this, QStringLiteral("TimerReadPages"), 1000, [this] { TimerReadPagesTimer(); });
    new ViewerPlacer(main.ActionsRect, [this] { place(); });
    // An exception must not leave the thread function, and the done message must follow in any
    // case, since small_requests is counted down there.
    small_ = std::make_unique<EditThread>(*this, [this] {
        try {
            apply_edit();
        } catch (...) {
        }
        return std::array<int, 3>{msg_edit_small_done, request_data1, request_data2};
    });
    full_ = std::make_unique<EditThread>(*this, [this] {
        try {
            apply_edit_full();
        } catch (...) {
        }
        // Reset here and not inside the job, so that a job that throws also leaves the flags ready
        // for the next run.
        main_.large_editing = false;
        stop_full_edit = false;
        return std::array<int, 3>{msg_edit_full_done, 0, 0};
    });
    connect(main.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Change(); });
    // Switching the timer off and on restarts its interval, so pages are read ahead only once the
    // selection has rested. On step 2 with the preview on, a new fitted preview is requested
    // straight away; the 1 makes the run reload the original.
    connect(&main, &TfMain::current_item_changed, this, [this] {
        TimerReadPages->set_enabled(false);
        TimerReadPages->set_enabled(true);
        if (main_.current_step == 2 && main_.CheckBox1->isChecked()) {
            set_preview_size();
            post(msg_edit_small, 1, 0);
        }
    });
    build_zoom_controls();
    place();
}

TLivePreview::~TLivePreview() { shutdown(); }

// closing_ must be raised before stop(). A worker may be waiting in on_ui for the very thread that
// blocks here, and only this flag makes it give up. Calling this again does no harm, and the
// destructor does so.
void TLivePreview::shutdown()
{
    closing_ = true;
    stop_full_edit = true;
    if (small_)
        small_->stop();
    if (full_)
        full_->stop();
}

void TLivePreview::place()
{
    QWidget* host = main_.ActionsRect;
    // The viewer starts 12 pixels right of the tabs, or at 12 when they are hidden or do not
    // exist.
    const int left = main_.TabControl1 && !main_.TabControl1->isHidden() ? main_.TabControl1->geometry().right() + 12 : 12;
    // 44 pixels stay free above and 52 below, where the zoom controls go. The floor of 40 keeps
    // the size positive in a very small panel.
    ImageViewer1->setGeometry(left, 44, std::max(40, host->width() - left - 16), std::max(40, host->height() - 44 - 52));
    WaitImage1->adjustSize();
    WaitImage1->move(ImageViewer1->geometry().center() - WaitImage1->rect().center());
    // The zoom value and the two zoom buttons at the viewer's lower right.
    if (!Button1)
        return;
    const QRect v = ImageViewer1->geometry();
    const int y = v.bottom() + 10;
    // Placed from right to left, each control from the one before it. QRect::right() is the last
    // pixel inside, hence the + 1.
    Button22->move(v.right() - Button22->width() + 1, y);
    Button1->move(Button22->x() - Button1->width() - 4, y);
    Label2->adjustSize();
    Label2->move(Button1->x() - Label2->width() - 8, y + (Button1->height() - Label2->height()) / 2);
}

void TLivePreview::post(int id, int d1, int d2)
{
    if (main_.gMessageHandler)
        main_.gMessageHandler->PostMessage(id, d1, d2);
}

// Runs f on the user-interface thread and returns when it is done, so callers may capture their
// locals by reference. False means the preview is closing and f may not have run.
bool TLivePreview::on_ui(const std::function<void()>& f)
{
    if (closing_)
        return false;
    // On that thread itself f is called directly; queueing it and then waiting would block the
    // loop that has to run it.
    if (QThread::currentThread() == thread()) {
        f();
        return true;
    }
    // Shared between both sides, because the caller may leave at closing while the queued call is
    // still to come and will set the promise later.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ready = done->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, f, done] {
            // A hand-over abandoned at closing must not touch the caller's state.
            if (!closing_)
                f();
            done->set_value();
        },
        Qt::QueuedConnection);
    // Waits in short steps to notice closing_; an unlimited wait would hang while shutdown blocks
    // the event loop.
    while (ready.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (closing_)
            return false;
    return true;
}

std::string TLivePreview::selected_path() const
{
    return main_.files->valid(selected_index) ? get_path_from_hint(main_.files->item(selected_index).hint) : std::string();
}

void TLivePreview::show_bitmap(const QImage& img, float scale)
{
    // The scroll position stays where it was relative to the picture.
    QScrollBar* h = ImageViewer1->horizontalScrollBar();
    // Both ratios are taken before realign changes the scroll ranges. A bar at 50 of 200 gives
    // 0.25 and lands at 100 when the new maximum is 400.
    QScrollBar* v = ImageViewer1->verticalScrollBar();
    const double rx = h->maximum() > 0 ? static_cast<double>(h->value()) / h->maximum() : 0;
    const double ry = v->maximum() > 0 ? static_cast<double>(v->value()) / v->maximum() : 0;
    ImageViewer1->set_bitmap(img);
    ImageViewer1->set_bitmap_scale(scale);
    ImageViewer1->realign();
    h->setValue(static_cast<int>(std::lround(rx * h->maximum())));
    v->setValue(static_cast<int>(std::lround(ry * v->maximum())));
}

// Handles the request and done messages of both workers. aData1 of a small request says what to
// discard: 0 empties the folder of edited pages, 1 makes the run reload the original, and 2 leaves
// a full-size run going. aData2 of 0 asks for a full-size run afterwards.
void TLivePreview::MessageCallBack(int aMessageID, int aData1, int aData2)
{
    if (closing_)
        return;
    // Nothing is computed for a hidden viewer. A request with 0 still drops the original and its
    // action text, so the old result is not taken for current later.
    if (ImageViewer1->isHidden()) {
        if (aData1 == 0) {
            main_.bmp_original = QImage();
            main_.actions_string.clear();
        }
        return;
    }
    if (selected_index == -1)
        return;
    if (main_.files->count() == 0) {
        selected_index = -1;
        return;
    }
    // The list may have shrunk since the message was posted: index 5 with three files left selects
    // item 2.
    if (selected_index >= main_.files->count())
        main_.select_file_item(main_.files->count() - 1);

    switch (aMessageID) {
    case msg_edit_small: {
        if (aData1 != 2)
            stop_full_edit = true;
        if (aData1 == 0) {
            // apply_edit_full reads and writes edited pages under the same lock, so the folder is
            // not emptied in the middle of a load or save.
            const plat::Lock lock(*main_.CS_block_full);
            clear_folder(file_pages.folder_ed);
        }
        // Only counted here. The done handler sees the surplus and posts a new request.
        if (small_->busy()) {
            ++small_requests;
            break;
        }
        const std::string source = selected_path();
        // A file gone from disk ends here with an empty preview; the request
        // is not counted, so the flow does not wait for a run that never comes.
        if (!plat::file_exists(source)) {
            main_.bmp_original = main_.bmp_edited = main_.bmp_edited_small = QImage();
            show_bitmap(QImage(), 1);
            WaitImage1->hide();
            break;
        }
        ++small_requests;
        // Set only while the small thread is idle, as its job returns the two request values when
        // it ends. The name and write time are what file_unchanged compares later.
        source_file = source;
        request_data1 = aData1;
        request_data2 = aData2;
        main_.ed_filename = source;
        ed_filename_date = TFilePages::write_time(source);
        small_->resume();
        break;
    }
    case msg_edit_small_done:
        // One run answers one request; any left over are merged into a single new one. With three
        // requests counted, 2 remain here, the counter returns to 0 and one message is posted,
        // which counts itself again.
        --small_requests;
        if (small_requests > 0) {
            small_requests = 0;
            post(msg_edit_small, request_data1, request_data2);
            break;
        }
        small_requests = std::max(0, small_requests);
        WaitImage1->hide();
        main_.edit_is_large = false;
        // The small picture is already reduced by small_scale, so only the remaining factor is
        // applied: made and wanted at 0.24, it is shown at 1.
        show_bitmap(main_.bmp_edited_small, small_scale > 0 ? preview_scale / small_scale : 1);
        if (!main_.large_editing)
            stop_full_edit = false;
        if (request_data2 == 0)
            post(msg_edit_full, 0, 0);
        break;
    case msg_edit_full:
        ++full_requests;
        // As with the small run, a request during a run is only counted and is posted again when
        // that run is done.
        if (full_->busy())
            break;
        stop_full_edit = false;
        source_file = selected_path();
        full_->resume();
        break;
    case msg_edit_full_done:
        --full_requests;
        if (full_requests > 0) {
            full_requests = 0;
            post(msg_edit_full, 0, 0);
            break;
        }
        full_requests = std::max(0, full_requests);
        // The full-size result replaces the small one only if no small request is open, the run
        // was not stopped, it is not shown already and the actions contain an image replacement.
        // Otherwise it stays in bmp_edited and the small picture remains in view.
        if (small_requests == 0 && !stop_full_edit && !main_.edit_is_large && !main_.bmp_edited.isNull() &&
            main_.need_to_large) {
            show_bitmap(main_.bmp_edited, preview_scale);
            main_.edit_is_large = true;
        }
        break;
    default:
        return;
    }
    main_.update();
}

// The small run's job, on its worker thread. It copies the window's state, loads the original if
// there is none, makes the reduced picture if its size is out of date, applies the actions to it
// and hands everything back in one step.
void TLivePreview::apply_edit()
{
    ++small_runs;
    // What this run works on, copied from the user-interface thread: the
    // window's bitmaps are touched there alone.
    std::string source;
    QImage original, small;
    float scale = -1;
    int box_w = 0, box_h = 0;
    QColor transp = Qt::white;
    std::string done_chain;
    on_ui([&] {
        source = source_file;
        // Forgetting the original and its action text forces a reload and a new edit below.
        if (request_data1 == 1) {
            main_.bmp_original = QImage();
            main_.actions_string.clear();
        }
        original = main_.bmp_original;
        small = main_.bmp_original_small;
        scale = preview_scale;
        box_w = preview_box_width;
        box_h = preview_box_height;
        done_chain = main_.actions_string;
        const TMainSettings& s = *main_.MainSettings;
        if (s.show_transp)
            transp = QColor(s.transp_red, s.transp_green, s.transp_blue);
    });
    const VimbraLibrary& lib = *main_.vimbra;
    bool rescaled = false;
    const auto zoom_bar = [&] {
        on_ui([&] {
            // Signals are blocked so that moving the slider from code is not handled as a zoom by
            // the user.
            const QSignalBlocker block(main_.TrackBar2);
            main_.TrackBar2->setValue(static_cast<int>(std::lround(scale * 100)));
            main_.TrackBar2->setToolTip(QString::number(std::lround(scale * 100)) + QStringLiteral("%"));
        });
    };
    // Needs the full original and a settled scale. The style thumbnails are refreshed whenever a
    // new reduced picture is made.
    const auto make_small = [&] {
        small = original;
        resize_and_set_preview(lib, small, static_cast<int>(std::lround(original.width() * scale)),
                               static_cast<int>(std::lround(original.height() * scale)));
        rescaled = true;
        if (is_there_stylize())
            on_ui([&] { refresh_stylize(); });
    };

    if (original.isNull()) {
        on_ui([&] {
            TimerWait->set_enabled(true);
            main_.bmp_original = main_.bmp_edited = QImage();
        });
        const int status = file_pages.status;
        if (status == 0 || status == 1) {
            // An extraction that already holds this file is kept, along with its finished pages.
            // Otherwise it is set up again for the new file, after stopping the current one or a
            // short pause where the status calls for it.
            if (!file_pages.holds(source)) {
                if (status == 1) {
                    file_pages.Stop();
                    plat::sleep_ms(250);
                }
                file_pages.Init(source, *main_.MainSettings);
                file_pages.Start();
            }
        } else {
            if (status == 2)
                plat::sleep_ms(250);
            file_pages.Init(source, *main_.MainSettings);
            file_pages.Start();
        }
        // Until page 1 is there, or the extraction has ended without one.
        while (file_pages.n_ready == 0 && file_pages.running() && !closing_)
            plat::sleep_ms(10);
        const std::string page = file_pages.get_cur_page();
        // A JPEG stored upright: the small image comes from the library's
        // reduced-scale decode of the file while the full size loads beside it.
        // (Page 1 of a JPEG is a copy of the file under the page name.)
        const QString page_name = QString::fromStdString(page);
        QImageReader probe(page_name);
        // The size comes from the JPEG header without decoding the picture. Other formats and
        // rotated JPEGs fail the test below and are read whole by read_image.
        const QSize size = probe.format() == "jpeg" ? probe.size() : QSize();
        const bool upright = probe.transformation() == QImageIOHandler::TransformationNone;
        if (!page.empty() && size.isValid() && upright) {
            auto full = std::async(std::launch::async, [page_name] { return QImage(page_name); });
            // -1 is what set_preview_size leaves to ask for a fitted scale; any other value is the
            // current zoom and is kept.
            if (scale == -1)
                scale = compute_preview_scale(box_w, box_h, size.width(), size.height());
            zoom_bar();
            small = resize_and_set_preview_file(lib, page, static_cast<int>(std::lround(size.width() * scale)),
                                                static_cast<int>(std::lround(size.height() * scale)));
            original = full.get();
            // If the decoded picture does not match the header, the reduced one is discarded and
            // made again from the full picture further down.
            if (original.size() != size)
                small = QImage();
            if (!small.isNull()) {
                rescaled = true;
                if (is_there_stylize())
                    on_ui([&] { refresh_stylize(); });
            }
        }
        QString why;
        if (original.isNull() && !page.empty())
            original = read_image(page, &why);
        // Without a readable page the run ends here. bmp_original stays null, so the next run
        // tries to load again.
        if (original.isNull()) {
            on_ui([&] {
                main_.bmp_original_small = main_.bmp_edited_small = QImage();
                // Not an empty view: the reason, where a reader gave one.
                if (!why.isEmpty() && plat::file_exists(page))
                    ImageViewer1->label()->setText(why);
            });
            return;
        }
        // Transparent parts get the colour from the settings, or white, before make_small derives
        // the reduced picture from this one.
        flatten_alpha(original, transp);
        if (scale == -1)
            scale = compute_preview_scale(box_w, box_h, original.width(), original.height());
        if (small.isNull()) {
            zoom_bar();
            make_small();
        }
    } else {
        if (scale == -1)
            scale = compute_preview_scale(box_w, box_h, original.width(), original.height());
        zoom_bar();
        // The reduced picture is kept while it has the size this scale asks for, so a change of
        // actions alone does not rescale. A 1600 by 1000 page at 0.24 needs 384 by 240.
        if (QSize(static_cast<int>(std::lround(original.width() * scale)),
                  static_cast<int>(std::lround(original.height() * scale))) != small.size())
            make_small();
    }

    int tabs = 0;
    std::string chain;
    bool replace = false;
    // The joined lines serve both as the edit's input and as the key compared with the last chain.
    // `replace` becomes need_to_large, which decides whether the full-size result is shown.
    on_ui([&] {
        tabs = main_.TabControl1 ? main_.TabControl1->count() : 0;
        if (tabs > 0 && main_.action_commands)
            for (const std::string& line : main_.action_commands()) {
                chain += line + "\n";
                replace = replace || plat::lower_ascii(line).find("image_replace") != std::string::npos;
            }
    });
    QImage edited;
    bool computed = true;
    if (tabs == 0) {
        // With no action tabs the reduced picture is itself the result. With tabs, the edit is
        // repeated only if the chain or the reduced picture changed.
        edited = small;
    } else if (chain != done_chain || rescaled) {
        on_ui([&] { TimerWait->set_enabled(true); });
        edit_preview(lib, small, edited, chain, source, original.width(), small.width());
    } else {
        computed = false;
        on_ui([&] { WaitImage1->hide(); });
    }
    // All results are stored in one call, so the window does not see a new original beside an old
    // reduced picture. This also replaces the -1 in preview_scale by the scale in use.
    on_ui([&] {
        main_.bmp_original = original;
        main_.bmp_original_small = small;
        main_.need_to_large = replace;
        preview_scale = scale;
        if (rescaled)
            small_scale = scale;
        if (computed) {
            main_.bmp_edited_small = edited;
            if (tabs > 0)
                main_.actions_string = chain;
        }
        if (rescaled)
            main_.edit_is_large = false;
    });
}

// The full-size run's job, on the other worker thread. Its result goes to bmp_edited, and stays
// null if the run was stopped before the edit or no page was available.
void TLivePreview::apply_edit_full()
{
    ++full_runs;
    std::vector<std::string> lines;
    std::string source;
    QImage original;
    on_ui([&] {
        main_.large_editing = true;
        if (main_.TabControl1 && main_.TabControl1->count() > 0 && main_.action_commands)
            lines = main_.action_commands();
        source = source_file;
        original = main_.bmp_original;
        filename_edited_for_preview = source;
        main_.full_edit_original_bmp = file_pages.get_cur_page();
    });
    const std::string page = file_pages.get_cur_page();
    QImage edited;
    if (lines.empty()) {
        edited = original;
    } else {
        const std::string cached = file_pages.get_cur_page_ed();
        // Edited pages are kept on disk only for files with more than one page ready; a single
        // page is computed on each run.
        const bool many = file_pages.n_ready > 1;
        if (many && plat::file_exists(cached)) {
            const plat::Lock lock(*main_.CS_block_full);
            edited.load(QString::fromStdString(cached));
        } else if (!stop_full_edit && !page.empty()) {
            edit_preview_exe(edited, full_size_actions(lines), source, page, main_.full_edit_temp, 1, 1);
            if (many && !edited.isNull()) {
                const plat::Lock lock(*main_.CS_block_full);
                edited.save(QString::fromStdString(cached), "TIFF");
            }
        }
    }
    on_ui([&] { main_.bmp_edited = edited; });
}

// True if the selected file is the one last previewed and has the same write time, so its pictures
// still apply.
bool TLivePreview::file_unchanged() const
{
    const std::string path = selected_path();
    return !path.empty() && path == main_.ed_filename && TFilePages::write_time(path) == ed_filename_date;
}

void TLivePreview::CheckBox1Change()
{
    const bool on = main_.CheckBox1->isChecked();
    main_.MainSettings->preview_on_step2 = on;
    main_.TrackBar2->setEnabled(on);
    const int count = main_.files->count();
    main_.Prev11->setEnabled(on && selected_index > 0);
    main_.Next11->setEnabled(on && selected_index < count - 1 && selected_index >= 0);
    if (selected_index == -1 && count > 0)
        main_.select_file_item(0);
    else if (main_.files->valid(selected_index))
        main_.select_file_item(selected_index);
    // Tested after the selection above, which may have changed the file in question.
    const bool unchanged = file_unchanged();
    if (!unchanged) {
        show_bitmap(QImage(), 1);
        stop_full_edit = true;
    }
    if (main_.bmp_original.isNull()) {
        show_bitmap(QImage(), 1);
        main_.ed_filename.clear();
    }
    ImageViewer1->setVisible(on && count > 0);
    // Visibility is asked relative to the panel, so the zoom controls are set correctly even while
    // the panel itself is not on screen.
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button22)})
        w->setVisible(ImageViewer1->isVisibleTo(main_.ActionsRect));
    place();
    // An unchanged file keeps its finished preview. Any other is fitted to the viewer and
    // requested afresh.
    if (on && selected_index != -1) {
        if (unchanged)
            return;
        set_preview_size();
        post(msg_edit_small, 1, 0);
        return;
    }
    stop_full_edit = true;
    WaitImage1->hide();
}

void TLivePreview::update_step2_preview()
{
    if (main_.CheckBox1->isChecked()) {
        post(msg_edit_small, 1, 0);
    } else {
        // With the preview off nothing is computed; dropping the original and action text makes
        // the next preview start from the file.
        main_.bmp_original = QImage();
        main_.actions_string.clear();
    }
}

// Takes the viewer's size less 4 pixels each way, so 604 by 404 gives a box of 600 by 400. The -1
// makes the next small run fit the page to it.
void TLivePreview::set_preview_size()
{
    preview_box_width = static_cast<int>(std::lround(ImageViewer1->width() - 4.0));
    preview_box_height = static_cast<int>(std::lround(ImageViewer1->height() - 4.0));
    preview_scale = -1;
}

// Reads the selected file's pages ahead once the selection has rested. On step 2 this is left to
// apply_edit, and a file already held is not started again.
void TLivePreview::TimerReadPagesTimer()
{
    TimerReadPages->set_enabled(false);
    try {
        if (main_.current_step == 2)
            return;
        const std::string path = selected_path();
        if (path.empty() || file_pages.holds(path))
            return;
        file_pages.Stop();
        file_pages.Init(path, *main_.MainSettings);
        file_pages.Start();
    } catch (...) {
    }
}

bool TLivePreview::is_there_stylize() const
{
    for (const auto& form : act_forms)
        if (form && !form->deleted && action_dialog_class(form->name) == "TfStylize")
            return true;
    return false;
}

// Touches the gallery forms, so the small run calls it through on_ui. The thumbnails must be
// computed before the galleries are told to update.
void TLivePreview::refresh_stylize()
{
    if (auto set_stylize = reinterpret_cast<uint32_t (*)()>(main_.vimbra->symbol("set_bmp_stylize"))) {
        // The small run may be using the library's images: one call at a time.
        const std::lock_guard lock(vimbra_image_lock());
        set_stylize();
    }
    fill_bitmaps_for_stylize();
    update_all_stylizes();
}

void TLivePreview::update_all_stylizes()
{
    for (const auto& form : act_forms)
        if (auto* gallery = dynamic_cast<TfStylize*>(form.get()); gallery && !form->deleted) {
            // The galleries get pointers into bitmaps_for_stylize and not copies, so that array
            // must stay in place while they use it.
            for (size_t i = 0; i < bitmaps_for_stylize.size(); ++i)
                gallery->bmps[i] = &bitmaps_for_stylize[i];
            gallery->Update_bitmaps();
        }
}

void TLivePreview::fill_bitmaps_for_stylize()
{
    for (size_t i = 0; i < stylize_presets.size(); ++i)
        stylize_preview(*main_.vimbra, bitmaps_for_stylize[i], stylize_presets[i]);
}

} // namespace frontend
