// The file list of step 1: adding files (the open dialog, folders, drops
// from the file manager, a pasted image), its layout in both view modes,
// its own scroll bar and the shake of a button.
#include "frontend/main/umain.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/upopupaddfiles.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace frontend {

// Held in a std::function so that the dialog can be swapped by assignment. A cancelled dialog
// gives an empty list, which add_files takes as nothing chosen.
std::function<QStringList(QWidget*, const QString&)> TfMain::open_files_dialog = [](QWidget* owner,
                                                                                     const QString& folder) {
    // The desktop's own dialog, where it offers one; every file type.
    return QFileDialog::getOpenFileNames(owner, QString(), folder);
};

namespace {

constexpr int kShakeMs = 20;
// Each offset counts from the button's starting x, not from the step before: a button at x 100
// goes to 90, 108, 95, 103 and 100. The last entry must stay 0, or the button would come to rest
// out of place.
constexpr int kShakeOffsets[] = {-10, 8, -5, 3, 0};
constexpr int kMaxNamesShown = 10;

// A name as a message shows it: its line breaks made visible.
QString shown_name(const std::string& path)
{
    QString s = QString::fromStdString(path);
    // The pair goes first, so that one Windows line break gives one sign instead of two.
    s.replace(QLatin1String("\r\n"), QStringLiteral("\u21B5"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\u21B5"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\u21B5"));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Adding

bool TfMain::add_file(const std::string& file)
{
    // The job's file list has one path per line: a line break would make two.
    if (!plat::ini_text_allowed(file))
        return false;
    // Measured before the append, so the bar is refreshed at 0, 100, 200 files and so on. In
    // between, TimerAddFile brings it up to date, which keeps a long run of additions from
    // recomputing it for every file.
    if (files->count() % 100 == 0)
        update_scrollbar();
    // Switched off here and on again below, so each added file starts the wait anew and
    // TimerAddFileTimer runs once the additions pause.
    TimerAddFile->set_enabled(false);
    {
        // The lock covers the change of row height and the append together; it is released at the
        // end of this block, before the extension list and the focus are touched.
        plat::Lock guard(*CS_block_list);
        // Rows take another height after an addition than after set_detail_mode. The check on the
        // present height means only the first file of a run resets the list's mode.
        if (detail_mode && ListBox1->item_height() != TViewGeometry::detail_height_added)
            ListBox1->set_mode(true, TViewGeometry::detail_height_added);
        TFileItem item;
        item.text = QString::fromStdString(plat::extract_file_name(file));
        item.hint = file;
        item.text_id = new_text_id();
        files->append(std::move(item));
    }
    // The option panels offer the tabs of the types present in the list.
    std::string ext = plat::lower_ascii(plat::extract_file_ext(file));
    // The test is needed: substr(1) on an empty string throws. It drops the leading dot, so ".MP4"
    // arrives as "mp4".
    if (!ext.empty())
        add_to_ext_list(ext.substr(1));
    TimerAddFile->set_enabled(true);
    if (!ListBox1->hasFocus() && ListBox1->isVisible())
        ListBox1->setFocus();
    return true;
}

// Only queues the folder. The convert controls stay disabled from adding_started until
// adding_finished; adv and the current adv_filter travel with the source.
void TfMain::add_folder(const std::string& folder, bool adv)
{
    ListBox1->show();
    TFileAdder::Source s{folder, TFileAdder::Kind::folder, adv, adv_filter};
    adding_started();
    adder->enqueue({std::move(s)});
}

void TfMain::add_files()
{
    const QString folder = MainSettings ? QString::fromStdString(MainSettings->dialog_folder) : QString();
    const QStringList names = open_files_dialog(this, folder);
    if (names.isEmpty()) {
        update_files_actions();
        update_listbox();
        return;
    }
    // The folder of the first chosen file becomes the starting folder of the next dialog. A
    // cancelled dialog has returned above and leaves the setting as it was.
    if (MainSettings)
        MainSettings->dialog_folder = plat::extract_file_dir(names.front().toStdString());
    ListBox1->show();
    std::vector<TFileAdder::Source> sources;
    sources.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& n : names)
        sources.push_back({n.toStdString(), TFileAdder::Kind::file, false, {}});
    // Comes before enqueue: were adding_finished to run first, this call would disable the convert
    // controls again with nothing left to enable them.
    adding_started();
    adder->enqueue(std::move(sources));
}

void TfMain::adding_started()
{
    adding_files = true;
    // The list must be whole before a conversion takes it.
    ButtonConvert->setEnabled(false);
    Convert1->setEnabled(false);
}

void TfMain::adding_finished()
{
    adding_files = false;
    ButtonConvert->setEnabled(true);
    Convert1->setEnabled(true);
    update_files_actions();
    update_listbox();
    // Taken before the signal, but shown after it: files_added goes out whether or not some names
    // were refused, and the message comes last.
    const std::vector<std::string> refused = adder->take_refused();
    emit files_added();
    if (refused.empty())
        return;
    QString text = fLangStrings ? fLangStrings->text(QStringLiteral("Label90"))
                                : QStringLiteral("These files were not added: a file name that holds a line break "
                                                 "cannot be passed to a conversion.");
    text += QLatin1Char('\n');
    // Lists at most kMaxNamesShown names; with 13 refused, ten are shown and the line "(+3)"
    // stands for the others.
    for (std::size_t i = 0; i < refused.size() && i < kMaxNamesShown; ++i)
        text += QLatin1Char('\n') + shown_name(refused[i]);
    if (refused.size() > kMaxNamesShown)
        text += QStringLiteral("\n(+%1)").arg(refused.size() - kMaxNamesShown);
    warn(text);
}

void TfMain::AddFiles1Click()
{
    // A reference, so the assignment below stores the new popup in the window's own slot. The
    // QPointer turns null when the popup is destroyed, and the next click then builds another.
    QPointer<QWidget>& slot = popup_form(kClosePopupAddFiles);
    if (!slot)
        slot = new TfPopupAddFiles(this);
    auto* popup = static_cast<TfPopupAddFiles*>(slot.data());
    // Its panel one unit right of the button's left edge, 5 below its bottom.
    popup->show_at(AddFiles1->mapToGlobal(
        QPoint(round_half_away(win7_scale), AddFiles1->height() + round_half_away(5 * win7_scale))));
}

void TfMain::show_list_popup()
{
    QPointer<QWidget>& slot = popup_form(kClosePopupListBox);
    if (!slot)
        slot = new TfPopupListBox(this);
    // The cast is unchecked: the slot under kClosePopupListBox must hold nothing but a
    // TfPopupListBox.
    static_cast<TfPopupListBox*>(slot.data())->show_at(QCursor::pos());
}

void TfMain::FilesRect1DblClick()
{
    // Tests whether either panel exists, not whether it is visible; while one does, a double click
    // opens no dialog.
    if (popup_form(kCloseFormatSettingsPanel) || popup_form(kCloseLoadingPanel))
        return;
    add_files();
}

void TfMain::AddFiles2Execute()
{
    // Step 1 is shown after the dialog has closed, also when it was cancelled.
    add_files();
    show_step(1);
}

void TfMain::CopyPast1Execute()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return;
    const QImage image = clipboard->image();
    if (image.isNull())
        return;
    // A picture already in the folder under the chosen name is never
    // overwritten: the new one is linked into place only where no file is.
    std::string file;
    // Each round asks for a new name, and a name already in use costs one of the 100 rounds.
    for (int attempt = 0; attempt < 100 && file.empty(); ++attempt) {
        const std::string name = paste_image_name() + ".tif";
        if (plat::file_exists(name))
            continue;
        // The picture is first written under a hidden name, for example ".x.tif.part" for "x.tif",
        // so a half-written file never bears the final name. It lies in the same folder because a
        // hard link cannot cross file systems.
        const std::string part = plat::extract_file_path(name) + "." + plat::extract_file_name(name) + ".part";
        // The format is named outright, as the ".part" ending tells Qt nothing about it.
        if (!image.save(QString::fromStdString(part), "TIFF")) {
            plat::delete_file(part);
            return;
        }
        // link() fails when the target exists, where rename() would replace it. This also covers a
        // file that appears after the check above.
        const bool placed = ::link(part.c_str(), name.c_str()) == 0;
        // Once linked, the picture has two names, and this removes only the temporary one.
        plat::delete_file(part);
        if (placed)
            file = name;
        else if (errno != EEXIST)
            return;
    }
    if (file.empty() || !plat::file_exists(file))
        return;
    // Added directly, not through the adder, so adding_finished does not run for it; the actions
    // and the signal are seen to here.
    add_file(file);
    update_files_actions();
    ListBox1->show();
    emit files_added();
}

// Only notes the local paths and starts TimerDrop; the adding itself begins in TimerDropTimer,
// after this handler has returned. A drop without local files changes nothing.
void TfMain::Label21DragDrop(const QMimeData* data)
{
    if (!data)
        return;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty())
        return;
    drop_data = std::move(paths);
    TimerDrop->set_enabled(true);
}

void TfMain::TimerDropTimer()
{
    TimerDrop->set_enabled(false);
    if (drop_data.empty())
        return;
    ListBox1->show();
    std::vector<TFileAdder::Source> sources;
    sources.reserve(drop_data.size());
    for (std::string& p : drop_data)
        sources.push_back({std::move(p), TFileAdder::Kind::dropped, false, {}});
    // Moving the strings out leaves the vector's size unchanged; without the clear, the empty test
    // above would let them through again.
    drop_data.clear();
    adding_started();
    adder->enqueue(std::move(sources));
}

void TfMain::TimerAddFileTimer()
{
    TimerAddFile->set_enabled(false);
    update_scrollbar();
}

// ---------------------------------------------------------------------------
// Layout

void TfMain::set_detail_mode(bool details)
{
    if (details == detail_mode)
        return;
    detail_mode = details;
    LayoutHeader->setVisible(details);
    ListBox1->set_mode(details, details ? TViewGeometry::detail_height_switched : TViewGeometry::thumb_size);
    place_list();
    update_listbox();
    update_files_actions();
}

void TfMain::place_list()
{
    // With an area of 800 by 400, a bar 14 wide and a header 24 high, the list gets 786 by 376 at
    // y 24. In thumbnail mode the header counts as 0.
    const QRect r = Layout4->rect();
    const int header = detail_mode ? Header1->height() : 0;
    const int bar = ScrollBar1->width();
    LayoutHeader->setGeometry(0, 0, r.width() - bar, header);
    Header1->setGeometry(LayoutHeader->rect());
    const QRect list(0, header, r.width() - bar, r.height() - header);
    ListBox1->setGeometry(list);
    ScrollBar1->setGeometry(r.width() - bar, header, bar, list.height());
    Label21->setGeometry(list);
    // Comes last, as it reads the heights just set.
    update_scrollbar();
}

void TfMain::update_listbox()
{
    ListBox1->doItemsLayout();
    ListBox1->viewport()->update();
}

// Derives the thumb from the view. With list and viewport 400 high, a track of 360 between the
// arrows and 1600 of content, k is 0.9 and listbox_k 0.25, so the thumb is 90 long; at view_y 800
// it stands at 180, halfway down the track.
void TfMain::update_scrollbar()
{
    if (!ListBox1)
        return;
    const double k = (ScrollBar1->height() - 2.0 * TListScrollBar::arrow) / std::max(1, ListBox1->height());
    const int n = files->count();
    if (n == 0) {
        ScrollBar1->set_opacity(0);
        return;
    }
    box_w = ListBox1->viewport()->width();
    box_h = ListBox1->viewport()->height();
    view_x = 0;
    view_y = ListBox1->view_y();
    file_w = ListBox1->cell().width();
    file_h = ListBox1->cell().height();
    // The view's own count of items per row, as the keys and the band use it.
    count_x = ListBox1->per_row();
    // Rounds a partly filled row up: 10 files at 4 per row make 3 rows. per_row() must not be 0.
    count_y = (n + count_x - 1) / count_x;
    if (box_h >= count_y * file_h) {
        ScrollBar1->set_opacity(0);
        return;
    }
    ScrollBar1->set_opacity(1);
    ScrollBar1->raise();
    full_h = count_y * file_h;
    listbox_k = box_h / full_h;
    // Keeps the thumb within its track if the view stands past the end of the content.
    view_y = std::min(view_y, full_h - box_h);
    sb_h = k * box_h * listbox_k;
    sb_p = k * view_y * listbox_k;
    ScrollBar1->sb_h = sb_h;
    ScrollBar1->sb_p = sb_p;
    ScrollBar1->update();
}

void TfMain::ScrollBar1MouseEnter() { scrollbar_hover(true); }

void TfMain::ScrollBar1MouseLeave() { scrollbar_hover(false); }

void TfMain::scrollbar_hover(bool on)
{
    // Under the mouse the arrows show and the thumb grows wider.
    ScrollBar1->arrows_visible = on;
    ScrollBar1->rect11_left = on ? 5 : 7;
    ScrollBar1->rect11_right = on ? 4.5 : 6.5;
    ScrollBar1->rect11_radius = on ? 2.5 : 1.25;
    ScrollBar1->update();
}

// A press on an arrow only marks it, and one on the free track does nothing yet; the scrolling
// follows on release. Only a press on the thumb starts a drag, for which the mouse and thumb
// positions are kept.
void TfMain::ScrollBar1MouseDown(QMouseEvent* e)
{
    const double y = e->position().y();
    const int track = ScrollBar1->height();
    if (y < 16) {
        ScrollBar1->top_pressed = true;
    } else if (y > track - 16) {
        ScrollBar1->bottom_pressed = true;
    } else {
        // sb_p counts from below the top arrow, so the mouse position is brought to the same
        // origin.
        const double yy = y - TListScrollBar::arrow;
        if (yy >= sb_p && yy <= sb_p + sb_h) {
            track_bar_down = true;
            track_bar_down_y = e->globalPosition().y();
            sb_down_y = sb_p;
        }
    }
    ScrollBar1->update();
}

void TfMain::ScrollBar1MouseMove(QMouseEvent* e)
{
    // Refreshed even without a drag, since ScrollBar1MouseUp pages by this value.
    box_h = ListBox1->viewport()->height();
    if (!track_bar_down || !(e->buttons() & Qt::LeftButton) || listbox_k <= 0)
        return;
    const double k = (ScrollBar1->height() - 2.0 * TListScrollBar::arrow) / std::max(1, ListBox1->height());
    // Reckoned from the start of the drag rather than from the last move, so the thumb meets the
    // mouse again after being held at either end.
    const double top = std::clamp(sb_down_y + e->globalPosition().y() - track_bar_down_y, 0.0,
                                  std::max(0.0, ScrollBar1->height() - 2.0 * TListScrollBar::arrow - sb_h));
    sb_p = top;
    ScrollBar1->sb_p = top;
    ScrollBar1->update();
    // Reverses the formula of update_scrollbar: a thumb at 180 with k 0.9 and listbox_k 0.25 gives
    // 180 / 0.225 = 800.
    ListBox1->set_view_y(top / (k * listbox_k));
}

void TfMain::ScrollBar1MouseUp(QMouseEvent* e)
{
    const bool on_thumb = track_bar_down;
    track_bar_down = false;
    const double y = e->position().y();
    const int track = ScrollBar1->height();
    const int step = ListBox1->cell().height();
    if (y < TListScrollBar::arrow) {
        ListBox1->set_view_y(ListBox1->view_y() - step);
    } else if (y > track - TListScrollBar::arrow) {
        ListBox1->set_view_y(ListBox1->view_y() + step);
    } else if (!on_thumb) {
        const double yy = y - TListScrollBar::arrow;
        // Beside the thumb the view moves by one full height towards the click: with the thumb
        // from 180 to 270, a click at 100 goes up a page and one at 300 goes down.
        if (yy < sb_p)
            ListBox1->set_view_y(ListBox1->view_y() - box_h);
        else if (yy > sb_p + sb_h)
            ListBox1->set_view_y(ListBox1->view_y() + box_h);
    }
    ScrollBar1->top_pressed = ScrollBar1->bottom_pressed = false;
    ScrollBar1->update();
    if (!on_thumb)
        update_scrollbar();
}

void TfMain::ListBox1MouseWheel(QWheelEvent* e)
{
    // A forward turn shows earlier rows.
    const QPoint pixels = e->pixelDelta();
    // Touchpads may report pixels, which are used as they are. Otherwise the angle serves as a
    // pixel count; a usual wheel notch is 120.
    const int delta = pixels.isNull() ? e->angleDelta().y() : pixels.y();
    ListBox1->set_view_y(ListBox1->view_y() - delta);
    update_scrollbar();
    e->accept();
}

// ---------------------------------------------------------------------------
// Shake

void TfMain::Button2Click(QWidget* sender)
{
    // A second click during a shake is ignored, as it would take the displaced x for the button's
    // home.
    if (!sender || shaking_)
        return;
    shaking_ = sender;
    // The window's layout would put the button back between two steps.
    if (QWidget* parent = sender->parentWidget(); parent && parent->layout())
        parent->layout()->setEnabled(false);
    shake_x_ = sender->x();
    shake_step_ = 0;
    if (!shake_timer_)
        shake_timer_ = new ui::Timer(this, QStringLiteral("TimerShake"), kShakeMs, [this] { shake_step(); });
    // The first move happens at once; the timer then brings the others, 20 ms apart.
    shake_step();
    shake_timer_->set_enabled(true);
}

void TfMain::shake_step()
{
    // Five calls move the button and the sixth ends the shake. shake_timer_ must exist by then,
    // which is why Button2Click creates it before the first step.
    if (!shaking_ || shake_step_ >= static_cast<int>(std::size(kShakeOffsets))) {
        shake_timer_->set_enabled(false);
        if (shaking_)
            if (QWidget* parent = shaking_->parentWidget(); parent && parent->layout()) {
                // The parent's layout was switched off for the shake; activating it makes it lay
                // out the button again.
                parent->layout()->setEnabled(true);
                parent->layout()->activate();
            }
        shaking_ = nullptr;
        update();
        return;
    }
    shaking_->move(shake_x_ + kShakeOffsets[shake_step_++], shaking_->y());
}

} // namespace frontend
