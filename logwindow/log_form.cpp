/*
 * Shows the progress of one conversion run and cleans up after it. FormCreate reads the job from
 * the command line, builds the log reader and starts the engine, on a thread of its own when the
 * window is to be shown. Timer1 then polls the reader, whose callbacks refresh rows, caption and
 * summary, until handle_state sees the run end and swaps Stop for Close. A poll may let user input
 * through, so in_tick_ makes closing and the engine's result wait until it is over. FormClose
 * saves the geometry, drops the reader and deletes the job's files.
 */
#include "logwindow/log_form.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/ulangs.h"
#include "platform/datetime.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui/accessible.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace tv {

namespace {

constexpr int kMargin = 16;
constexpr int kBottom = 87;          ///< below the list area: the bar and the buttons
constexpr int kHeaderHeight = 28;
constexpr int kScrollBarWidth = 16;
constexpr int kArrows = 30;          ///< the scroll bar's two arrows of 15
// Shortest time between two rounds of event handling during a tick.
constexpr int kPumpMs = 15;

/// A component's English text, as the language file names it.
QString design_text(const char* component)
{
    // The key for "advViewLog" is "advViewLog.Text"; a component without an entry gets an empty
    // text.
    const QString key = QLatin1String(component) + QLatin1String(".Text");
    for (const frontend::TLangLine& line : frontend::log_window_lines())
        if (line.key == key)
            return line.value;
    return {};
}

/// The rows show no focus frame; the list still takes the keys that scroll it.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

} // namespace

/// The engine's run on its pool task; the window takes itself away from it
/// when it goes, so a late result reaches nothing.
struct TfMain::EngineTask {
    // Guards receiver. The engine thread holds it from the null test until its call is posted, so
    // the window cannot go away in between.
    std::mutex m;
    // Null once the window has let go of the run.
    TfMain* receiver = nullptr;
};

TfMain::TfMain()
{
    setObjectName(QStringLiteral("fLog"));
    setWindowTitle(QStringLiteral("Log"));
    ui::set_accessible_role(this, QAccessible::Window);
    setMinimumSize(650, 450);
    // The window is still hidden, so Qt delays the resize event until it is shown; resizeEvent
    // needs the controls created next.
    resize(kLogWidth, kLogHeight);
    create_controls();
    // Both are function members, so the way of opening a file and of telling the user can be
    // replaced from outside these handlers.
    open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    tell = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
}

TfMain::~TfMain()
{
    // The list still moves its own bar while the children go; by then there
    // is no window left to follow it.
    QObject::disconnect(ListBox2->verticalScrollBar(), nullptr, this, nullptr);
    rows->reset({}, nullptr);  // the reader goes before the list that shows it
    release_task();
}

// Taking the lock waits for a thread that is just posting its result; later it finds null and
// posts nothing. A call already queued is dropped by Qt if the window is destroyed, and ignored by
// engine_finished if the reader is gone.
void TfMain::release_task()
{
    if (!task1)
        return;
    std::lock_guard lock(task1->m);
    task1->receiver = nullptr;
}

// The order matters: the rows exist before the list and header items that use them, the status
// labels before refresh_texts reads them, and list, header and bar before the first layout of the
// columns.
void TfMain::create_controls()
{
    rows = new TLogRows(this);

    Layout1 = new QWidget(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    ListBox2 = new QTreeView(Layout1);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setAccessibleName(QStringLiteral("Files"));
    ListBox2->setModel(rows);
    ListBox2->setRootIsDecorated(false);
    ListBox2->setItemsExpandable(false);
    ListBox2->setUniformRowHeights(true);
    ListBox2->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox2->setItemDelegate(new RowDelegate(ListBox2));
    ListBox2->setFrameShape(QFrame::NoFrame);
    ListBox2->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list's own bar is out of sight but still holds the scroll position; ScrollBar1 drives it
    // and mirrors it.
    ListBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox2->setTextElideMode(Qt::ElideMiddle);
    ListBox2->viewport()->installEventFilter(this);

    // The header sizes its columns only as the window drags them.
    Header2 = ListBox2->header();
    Header2->setObjectName(QStringLiteral("Header2"));
    Header2->setFixedHeight(kHeaderHeight);
    Header2->setSectionsMovable(false);
    Header2->setSectionsClickable(false);
    Header2->setHighlightSections(false);
    Header2->setStretchLastSection(false);
    Header2->setMinimumSectionSize(0);
    Header2->setSectionResizeMode(QHeaderView::Fixed);
    Header2->setMouseTracking(true);
    // Moves must arrive without a pressed button too, or the split cursor would not appear while
    // hovering over a boundary.
    Header2->viewport()->setMouseTracking(true);
    Header2->viewport()->installEventFilter(this);

    ScrollBar1 = new QScrollBar(Qt::Vertical, Layout1);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setAccessibleName(QStringLiteral("Scroll the files"));
    ScrollBar1->setSingleStep(TLogRows::kItemHeight);
    ScrollBar1->hide();
    ScrollBar1->raise();
    QScrollBar* own = ListBox2->verticalScrollBar();
    // The link runs both ways without a loop, because update_scrollbar blocks the signals of
    // ScrollBar1 while it sets it.
    connect(ScrollBar1, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // ListBox2VScrollChange: the bar follows the list wherever it moved.
    connect(own, &QScrollBar::valueChanged, this, [this] { update_scrollbar(); });
    connect(own, &QScrollBar::rangeChanged, this, [this] { update_scrollbar(); });

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    const auto button = [this](const char* name, void (TfMain::*click)()) {
        auto* b = new QPushButton(design_text(name), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    advViewLog = button("advViewLog", &TfMain::advViewLogClick);
    AdvShowFiles = button("AdvShowFiles", &TfMain::AdvShowFilesClick);
    AdvClose = button("AdvClose", &TfMain::AdvCloseClick);
    AdvStop = button("AdvStop", &TfMain::AdvStopClick);
    advViewLog->hide();
    AdvShowFiles->hide();
    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    LabelSummary->hide();
    // Stop lies over Close; Close is there once Stop goes.
    AdvClose->hide();
    AdvStop->raise();

    // The item's text becomes the column title in the model, and the connection passes on later
    // changes such as a translation.
    const auto header_item = [this](const char* name, int column) {
        auto* h = new ui::HeaderItem(this, QLatin1String(name), design_text(name));
        rows->set_header(column, h->text());
        connect(h, &ui::HeaderItem::textChanged, rows, [this, column](const QString& t) { rows->set_header(column, t); });
        return h;
    };
    HeaderItem1 = header_item("HeaderItem1", 0);
    HeaderItem2 = header_item("HeaderItem2", 1);
    HeaderItem3 = header_item("HeaderItem3", 2);
    HeaderItem4 = header_item("HeaderItem4", 3);

    // These labels stay hidden. They hold the status words as components, and refresh_texts
    // collects the words for the rows.
    const auto status_label = [this](const char* name) {
        auto* l = new QLabel(design_text(name), this);
        l->setObjectName(QLatin1String(name));
        l->hide();
        return l;
    };
    Label3 = status_label("Label3");
    Label4 = status_label("Label4");
    Label5 = status_label("Label5");
    Label6 = status_label("Label6");
    Label9 = status_label("Label9");
    Label10 = status_label("Label10");
    refresh_texts();

    // The handlers switch their timer off first and switch it on again only if there is more to
    // do, so each tick is a single shot.
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"), 100, [this] { Timer1Timer(); });
    Timer2 = new ui::Timer(this, QStringLiteral("Timer2"), 500, [this] { Timer2Timer(); });
    Timer3 = new ui::Timer(this, QStringLiteral("Timer3"), 1000, [this] { Timer3Timer(); });

    // The three fixed widths must be set first, as update_files_actions derives the Name column
    // from them.
    design_columns();
    update_files_actions();
}

// Leaves out w11, which is whatever the list's width has left over.
void TfMain::design_columns()
{
    w22 = static_cast<float>(kLogColumnWidths[1]);
    w33 = static_cast<float>(kLogColumnWidths[2]);
    w44 = static_cast<float>(kLogColumnWidths[3]);
}

// ---------------------------------------------------------------------------
// Start-up and the engine run

void TfMain::FormCreate(const std::vector<std::string>& args)
{
    head_changing = false;
    if (args.size() < 2) {
        // Nothing to run: the window goes by itself, touching no file.
        Layout1->hide();
        ProgressBar1->hide();
        // The tag tells FormClose that no run was set up, so it saves no settings and deletes
        // nothing.
        ui::set_tag(Timer2, 1);
        Timer2->set_enabled(true);
        return;
    }
    langs = std::make_unique<frontend::TLangs>();
    LogSettings = std::make_unique<TLogSettings>();
    frontend::init_paths();
    // Kept apart because update_caption overwrites the window title and builds each new caption
    // from this one.
    title = windowTitle().toStdString();

    // Has to come before the rest, which takes the file names, counts and switches from the job.
    job.read_command_line(args);
    set_lang(frontend::settings_file);
    if (job.reads_window_pos())
        get_window_pos(frontend::settings_file);

    // These callbacks reach back into the window while the reader is at work; pump can even
    // deliver clicks and close requests in the middle of a tick.
    TLogEvents events;
    events.row_changed = [this](int row) {
        rows->row_changed(row);
        update_summary();
    };
    events.progress_changed = [this] { update_caption(); };
    events.pump = [this] { pump(); };
    reader = std::make_unique<TRunLogReader>(job.log_file, job.n_files, job.n_act, frontend::stop_page_read,
                                             std::move(events));
    // The rows hold a plain pointer to the reader, so they must be reset before the reader is
    // destroyed, as FormClose does.
    rows->reset(job.files, reader.get());
    update_caption();

    if (job.show_log && x1 > 0 && y1 > 0)
        place_window();
    update_files_actions();

    // Stop and Close raise this flag, so it is lowered before the engine starts.
    frontend::stop_page_read = false;
    run_engine();
}

// Without a log window the engine runs right here and blocks until it ends, after which Timer2
// closes the window. Otherwise it runs on a detached thread and the timers follow it.
void TfMain::run_engine()
{
    const std::string command = job.engine_command();
    if (!job.show_log) {
        frontend::run_and_wait_stoppable(frontend::StopKind::page, command, frontend::SW_HIDE);
        Timer2->set_enabled(true);
        return;
    }
    // Shared with the thread, which keeps its own reference, so the mutex stays valid even when
    // the window is gone before the engine ends.
    task1 = std::make_shared<EngineTask>();
    task1->receiver = this;
    try {
        std::thread([task = task1, command] {
            const int result = frontend::run_and_wait_stoppable(frontend::StopKind::page, command, frontend::SW_HIDE);
            std::lock_guard lock(task->m);
            // The call is queued so that engine_finished runs on the window's thread; the widgets
            // must not be touched from here.
            if (TfMain* window = task->receiver)
                QMetaObject::invokeMethod(window, [window, result] { window->engine_finished(result); },
                                          Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the run: it never started.
        QMetaObject::invokeMethod(this, [this] { engine_finished(plat::kCannotStart); }, Qt::QueuedConnection);
    }
    Timer1->set_enabled(true);
    Timer3->set_enabled(true);
}

// Can arrive in the middle of a tick, when pump handles the queued call. The result is then put
// aside, and Timer1Timer passes it to the reader.
void TfMain::engine_finished(int result)
{
    if (in_tick_) {
        engine_result_ = result;  // handled when the tick is over
        return;
    }
    if (reader)
        handle_state(reader->engine_finished(result));
}

// Acts once, on the first state other than Running; run_over_ turns later calls into no-ops. Close
// replaces Stop for any such state, but the file buttons and the automatic close need RunEnded.
void TfMain::handle_state(TLogState state)
{
    if (state == TLogState::Running || run_over_)
        return;
    run_over_ = true;
    AdvStop->hide();
    AdvClose->show();
    if (state != TLogState::RunEnded)
        return;
    AdvShowFiles->show();
    advViewLog->show();
    if (job.close_if_success && reader->is_success())
        Timer2->set_enabled(true);
}

// Raises the flag and nothing else; the buttons change when the reader reports that the run is
// over.
void TfMain::AdvStopClick() { frontend::stop_page_read = true; }

// Hides the window at once and leaves the real closing to Timer2 half a second later. The settings
// are written while LogSettings still exists; if the window was closed during processEvents, the
// write does nothing.
void TfMain::AdvCloseClick()
{
    frontend::stop_page_read = true;
    QCoreApplication::processEvents();
    hide();
    write_log_settings();
    Timer2->set_enabled(true);
}

// ---------------------------------------------------------------------------
// Timers

void TfMain::Timer1Timer()
{
    // Off during the tick, since the tick can handle events and the timer would otherwise start a
    // second one inside it.
    Timer1->set_enabled(false);
    if (!reader)
        return;
    in_tick_ = true;
    TLogState state = reader->log_tick();
    in_tick_ = false;
    // The engine ended during the tick. Its result is handled now that the reader is free, and the
    // state it gives replaces the tick's own.
    if (engine_result_) {
        const int result = *engine_result_;
        engine_result_.reset();
        state = reader->engine_finished(result);
    }
    handle_state(state);
    if (state == TLogState::Running)
        Timer1->set_enabled(true);
    // A close refused by closeEvent is carried out here, last, because it destroys the reader.
    if (close_pending_) {
        close_pending_ = false;
        close();
    }
}

void TfMain::Timer2Timer()
{
    Timer2->set_enabled(false);
    // Goes through closeEvent, so the cleanup is the same as when the user closes the window.
    close();
}

void TfMain::Timer3Timer()
{
    Timer3->set_enabled(false);
    if (!reader)
        return;
    // A tick that is handling lines owns the rows; the creep waits a second.
    if (in_tick_) {
        Timer3->set_enabled(true);
        return;
    }
    // Asks isHidden and not isVisible, because the button also counts as not visible while the
    // window itself is hidden. Once handle_state has hidden Stop, the creeping ends.
    if (reader->creep_tick() && !AdvStop->isHidden())
        Timer3->set_enabled(true);
}

// Keeps the window responsive during a long tick without handling events for each call: after a
// round at 1000 ms, a call at 1010 returns and one at 1015 goes through.
void TfMain::pump()
{
    const std::int64_t now = plat::steady_ms();
    if (now - last_pump_ < kPumpMs)
        return;
    last_pump_ = now;
    QCoreApplication::processEvents();
}

void TfMain::update_caption()
{
    if (!reader)
        return;
    setWindowTitle(QString::fromStdString(reader->caption(title)));
    ProgressBar1->setValue(reader->total_percent());
    update_summary();
}

void TfMain::update_summary()
{
    // The summary stays hidden until the first file is done or has failed.
    if (reader && reader->files_done() + reader->files_failed() > 0) {
        const QString summary = QString::fromStdString(reader->summary(rows->texts()));
        LabelSummary->setText(summary);
        LabelSummary->setAccessibleName(summary);
        LabelSummary->show();
    }
}

// ---------------------------------------------------------------------------
// Settings and language

void TfMain::get_window_pos(const std::string& cfg_file)
{
    const TWindowPos p = read_window_pos(cfg_file);
    x1 = p.x1;
    y1 = p.y1;
    w1 = p.w1;
    h1 = p.h1;
}

void TfMain::place_window()
{
    // Centres the window over the given rectangle: left 100 and width 800 with a window 650 wide
    // give 100 + 75 = 175.
    move(x1 + (w1 - width()) / 2, y1 + (h1 - height()) / 2);
    const auto copy_widths = [this] {
        w11 = static_cast<float>(LogSettings->w1);
        w22 = static_cast<float>(LogSettings->w2);
        w33 = static_cast<float>(LogSettings->w3);
        w44 = static_cast<float>(LogSettings->w4);
    };
    // Fills in defaults before the stored settings are read over them; the widths are copied after
    // both steps.
    LogSettings->SetDefault(x1, y1, w1, h1);
    copy_widths();
    LogSettings->read_ini_settings(frontend::settings_file);
    copy_widths();
    // A reference, so the move and resize below also see the values that SetDefault puts back.
    const TLogSettings& s = *LogSettings;
    if (s.Left <= 0 || s.Top <= 0 || s.Width <= 0 || s.Height <= 0) {
        // Nothing usable stored: the design size over the main window and
        // the design columns.
        LogSettings->SetDefault(x1, y1, w1, h1);
        design_columns();
    }
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
    update_list_items();
}

void TfMain::write_log_settings()
{
    // There are no settings when the window was started without a job, or after FormClose has
    // dropped them.
    if (!LogSettings)
        return;
    LogSettings->Left = x();
    LogSettings->Top = y();
    LogSettings->Width = width();
    LogSettings->Height = height();
    LogSettings->w1 = static_cast<int>(std::lround(w11));
    LogSettings->w2 = static_cast<int>(std::lround(w22));
    LogSettings->w3 = static_cast<int>(std::lround(w33));
    LogSettings->w4 = static_cast<int>(std::lround(w44));
    LogSettings->write_ini_settings(frontend::settings_file);  // a failure costs only the geometry
}

void TfMain::set_lang(const std::string& cfg_file)
{
    // English is the fallback when the file names no language.
    const std::string language = plat::IniFile(cfg_file, plat::TextEncoding::Utf16LE)
                                     .read_string("Main", "Language", "english");
    if (langs)
        langs->set_lang(this, language);
    // Must follow the translation, because it reads the words from the labels just translated.
    refresh_texts();
}

// Hands the labels' present words to the rows; a label changed later needs another call.
void TfMain::refresh_texts()
{
    const auto text = [](const QLabel* l) { return l->text().toStdString(); };
    TLogTexts t;
    t.waiting = text(Label10);
    t.converting = text(Label6);
    t.done = text(Label3);
    t.fail = text(Label5);
    t.stopped = text(Label9);
    t.sec = text(Label4);
    rows->set_texts(t);
}

// ---------------------------------------------------------------------------
// Layout

void TfMain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    // At 650 by 450 the list area is 618 wide and 450 - 16 - 87 = 347 high. The lower limit of 0
    // keeps a very small window from giving negative sizes.
    Layout1->setGeometry(kMargin, kMargin, std::max(0, w - 2 * kMargin), std::max(0, h - kMargin - kBottom));
    // The bar lies over the rows' right edge, below the header, as the list's own would.
    ListBox2->setGeometry(0, 0, Layout1->width(), Layout1->height());
    ScrollBar1->setGeometry(Layout1->width() - kScrollBarWidth, kHeaderHeight, kScrollBarWidth,
                            std::max(0, Layout1->height() - kHeaderHeight));
    ProgressBar1->setGeometry(kMargin, h - 79, std::max(0, w - 2 * kMargin), 20);
    advViewLog->setGeometry(kMargin, h - 44, 143, 30);
    AdvShowFiles->setGeometry(w - 314, h - 44, 185, 30);
    // Between "View log file..." and "Show converted files...".
    LabelSummary->setGeometry(kMargin + 143 + 12, h - 44, std::max(0, w - 314 - 12 - (kMargin + 143 + 12)), 30);
    AdvClose->setGeometry(w - 121, h - 44, 105, 30);
    // Both buttons share one place, as only one of them is shown at a time.
    AdvStop->setGeometry(AdvClose->geometry());
    // Column widths and scroll bar depend on the list's new size, so they come last.
    update_files_actions();
}

void TfMain::update_files_actions()
{
    // Name gets the rest: with a list 618 wide and 300 for the other three columns, it is 318.
    w11 = static_cast<float>(ListBox2->width()) - w22 - w33 - w44;
    update_list_items();
    update_scrollbar();
}

void TfMain::update_list_items()
{
    // The rows' columns are the header's sections.
    const int status = static_cast<int>(std::lround(w22)), progress = static_cast<int>(std::lround(w33)),
              time = static_cast<int>(std::lround(w44));
    // Computed from the rounded widths and not from w11, so the four sections add up to the list's
    // width exactly. It stops at 0 when the others need more.
    Header2->resizeSection(0, std::max(0, ListBox2->width() - status - progress - time));
    Header2->resizeSection(1, status);
    Header2->resizeSection(2, progress);
    Header2->resizeSection(3, time);
}

// Gives the widths the header really has, after rounding, which is what the mouse positions are
// compared with.
std::array<int, 4> TfMain::column_widths() const
{
    return {Header2->sectionSize(0), Header2->sectionSize(1), Header2->sectionSize(2), Header2->sectionSize(3)};
}

void TfMain::update_scrollbar()
{
    const int n = rows->rowCount();
    const double list_h = ListBox2->height() - kHeaderHeight;
    // Without this, setting range and value below would emit valueChanged and move the list again.
    const QSignalBlocker quiet(ScrollBar1);
    if (n == 0 || list_h >= n * TLogRows::kRowPitch) {
        ScrollBar1->hide();
        full_h = listbox_k = sb_h = sb_p = 0;
        return;
    }
    // For example, 1000 of rows in a visible height of 250 give a range of 0 to 750 and a page of
    // 250. With a track of 220 the thumb is 55 long, and an offset of 500 puts it at 110.
    full_h = n * TLogRows::kRowPitch;
    listbox_k = list_h / full_h;
    // The list's own bar may go further than the rows need, so its value is capped at the end of
    // the range used here.
    const double offset = std::min<double>(ListBox2->verticalScrollBar()->value(), full_h - list_h);
    const double track = ScrollBar1->height() - kArrows;
    sb_h = track * list_h / full_h;
    sb_p = track * offset / full_h;
    // The platform's bar draws exactly this thumb: its length is the track
    // times page / (range + page), its place the track times value / full.
    ScrollBar1->setRange(0, static_cast<int>(full_h - list_h));
    ScrollBar1->setPageStep(static_cast<int>(list_h));
    ScrollBar1->setValue(static_cast<int>(offset));
    ScrollBar1->show();
}

// Without a drag, it shows the split cursor within d_hed of a boundary. That cursor is more than
// decoration: Header2MouseDown starts a drag only if it is set.
void TfMain::Header2MouseMove(double x, double global_x)
{
    if (head_changing) {
        Header_changed(global_x);
        return;
    }
    const auto widths = column_widths();
    const double b1 = widths[0], b2 = b1 + widths[1], b3 = b2 + widths[2];
    const bool grip = std::abs(x - b1) < d_hed || std::abs(x - b2) < d_hed || std::abs(x - b3) < d_hed;
    if (grip)
        Header2->viewport()->setCursor(Qt::SplitHCursor);
    else
        Header2->viewport()->unsetCursor();
}

void TfMain::Header2MouseDown(double x, double global_x)
{
    if (Header2->viewport()->cursor().shape() != Qt::SplitHCursor)
        return;
    const auto widths = column_widths();
    // The pointer position and widths at the press are kept, and Header_changed computes from them
    // each time, so rounding does not add up during a drag.
    pos_x = global_x;
    for (size_t i = 0; i < hw.size(); ++i)
        hw[i] = widths[i];
    const double b1 = widths[0], b2 = b1 + widths[1], b3 = b2 + widths[2];
    // Boundaries count from the left, and the leftmost wins when narrow columns put several within
    // reach.
    head_ind = std::abs(x - b1) < d_hed ? 1 : std::abs(x - b2) < d_hed ? 2 : std::abs(x - b3) < d_hed ? 3 : 0;
    head_changing = head_ind != 0;
}

void TfMain::Header_changed(double global_x)
{
    const double d = global_x - pos_x;
    const double n = hw[0], s = hw[1], p = hw[2], t = hw[3];
    // The Name column takes up the difference, so the columns between it and
    // the dragged boundary move along.
    if (n + d > min_w) {
        // The column right of the boundary gives up what Name gains. From widths 300, 100, 80 and
        // 90, moving boundary 2 by 10 makes the third 70 and Name 310. Moving it by 20 would leave
        // 60, under the limit of 65, so the last accepted width stays.
        if (head_ind == 1 && s - d > min_w)
            w22 = static_cast<float>(s - d);
        else if (head_ind == 2 && p - d > 65)
            w33 = static_cast<float>(p - d);
        else if (head_ind == 3 && t - d > min_w)
            w44 = static_cast<float>(t - d);
    }
    w11 = static_cast<float>(ListBox2->width()) - w22 - w33 - w44;
    update_list_items();
}

void TfMain::Header2MouseUp()
{
    head_changing = false;
    Header2->viewport()->unsetCursor();
    update_list_items();
}

// Takes the mouse events of the header and the wheel events of the list before the widgets see
// them. Returning true ends their handling, so Qt's own header dragging and wheel scrolling do not
// interfere.
bool TfMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Header2->viewport()) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(e);
            Header2MouseMove(m->position().x(), m->globalPosition().x());
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton)
                Header2MouseDown(m->position().x(), m->globalPosition().x());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (head_changing)
                Header2MouseUp();
            return true;
        default:
            break;
        }
    } else if (watched == ListBox2->viewport() && e->type() == QEvent::Wheel) {
        // ListBox2MouseWheel: the list moves by the wheel's delta, up for a positive one.
        const auto* w = static_cast<QWheelEvent*>(e);
        QScrollBar* own = ListBox2->verticalScrollBar();
        // The list scrolls per pixel, so a usual wheel notch of 120 moves it by 120 pixels; the
        // bar itself keeps the value within its range.
        own->setValue(own->value() - w->angleDelta().y());
        e->accept();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Buttons, show and close

void TfMain::AdvShowFilesClick()
{
    QCoreApplication::processEvents();
    // A job without a destination folder makes the button do nothing.
    if (!job.dest_folder.empty())
        open_with_desktop(job.dest_folder, QStringLiteral("the folder"));
}

void TfMain::advViewLogClick() { open_with_desktop(job.log_file, QStringLiteral("the log file")); }

void TfMain::open_with_desktop(const std::string& path, const QString& what)
{
    const QString p = QString::fromStdString(path);
    // The message appears only when opening fails and a tell function is set.
    if (!open_url(QUrl::fromLocalFile(p)) && tell)
        tell(QStringLiteral("The desktop has no program that opens %1 %2.").arg(what, p));
}

void TfMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TfMain::FormShow()
{
    // There is nothing to refresh before FormCreate has built the reader, after FormClose has
    // dropped it, or in a run without a log window.
    if (!job.show_log || !reader)
        return;
    update_files_actions();
    if (reader->state() == TLogState::Running)
        Timer1->set_enabled(true);
}

void TfMain::closeEvent(QCloseEvent* e)
{
    // A tick that lets input through must not lose its reader under it.
    if (in_tick_) {
        // Timer1Timer repeats the close once the tick is over.
        close_pending_ = true;
        e->ignore();
        return;
    }
    e->accept();
    // A second close, for instance from Timer2 after the user's own, must not clean up or emit
    // closed again.
    if (closed_)
        return;
    closed_ = true;
    FormClose();
    emit closed();
}

void TfMain::FormClose()
{
    // The timers stop before the reader they use is dropped.
    Timer1->set_enabled(false);
    Timer3->set_enabled(false);
    if (ui::tag(Timer2) == 1)
        return;
    // Has to happen before LogSettings is reset, or nothing would be written.
    if (job.show_log)
        write_log_settings();
    langs.reset();
    LogSettings.reset();
    // The rows give up their pointer first, then the reader goes.
    rows->reset({}, nullptr);
    reader.reset();
    // The engine may still be running; from here on its result is no longer delivered.
    release_task();
    task1.reset();

    // Empty names and files that do not exist are passed over, so a job that set only some of the
    // paths is fine.
    const auto remove = [](const std::string& path) {
        if (!path.empty() && plat::file_exists(path))
            plat::delete_file(path);
    };
    remove(job.log_file);
    // The list goes only when the front end made it for this run; a list of
    // the user's or of another program stays where it is.
    if (plat::extract_file_path(job.lst_file) == frontend::temp_dir)
        remove(job.lst_file);
    remove(job.tmp_cfg);
    remove(job.tmp_act);
}

} // namespace tv
