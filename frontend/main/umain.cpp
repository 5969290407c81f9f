// The main window's start-up, its settings in and out, its languages and its
// shutdown.
#include "frontend/main/umain.h"

#include "frontend/actions/uactions.h"
#include "frontend/actions/ucolordialog.h"
#include "frontend/actions/ulive_preview.h"
#include "frontend/actions/upopupactions.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/ulangs.h"
#include "frontend/main/upopupdisabletips.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uLoadingSettingsPanel.h"
#include "frontend/settings/uSaveToPanel.h"
#include "frontend/main/ulangstrings.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QScreen>
#include <QSysInfo>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

namespace frontend {

QPointer<TfMain> fMain;
std::function<QWidget*(TfMain&)> TfMain::popup_main_factory;

namespace {

// Gives an empty string while there is no strings window, unlike text(), which gives the name back
// for an unknown label.
QString lang_text(const QString& label)
{
    return fLangStrings ? fLangStrings->text(label) : QString();
}

} // namespace

// The clock is set in the initialiser list because FormCreate reads now_ms at once. build_form
// comes first, since the connections below need its controls, and FormCreate last, since it
// switches on a timer made here.
TfMain::TfMain() : now_ms([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    build_form();
    // TimerInitView and TimerLangClean act as one-shot timers: each handler switches its own timer
    // off before it does its work.
    TimerInitView = new ui::Timer(this, QStringLiteral("TimerInitView"), 1000, [this] { TimerInitViewTimer(); });
    TimerLangClean = new ui::Timer(this, QStringLiteral("TimerLangClean"), 1, [this] { TimerLangCleanTimer(); });
    TimerResize = new ui::Timer(this, QStringLiteral("TimerResize"), 150, [this] { TimerResizeTimer(); });
    TimerClosePanel = new ui::Timer(this, QStringLiteral("TimerClosePanel"), 100, [this] { TimerClosePanelTimer(); });
    TimerDrop = new ui::Timer(this, QStringLiteral("TimerDrop"), 250, [this] { TimerDropTimer(); });
    TimerAddFile = new ui::Timer(this, QStringLiteral("TimerAddFile"), 250, [this] { TimerAddFileTimer(); });
    adder = new TFileAdder([this](const std::string& path) { return add_file(path); }, this);
    // Every slice of added files is bracketed by BeginUpdate and EndUpdate; the two signals must
    // stay paired, or the list would be left in its update state.
    connect(adder, &TFileAdder::slice_started, this, [this] { files->BeginUpdate(); });
    connect(adder, &TFileAdder::slice_done, this, [this] {
        files->EndUpdate();
        update_files_actions();
    });
    connect(adder, &TFileAdder::finished, this, &TfMain::adding_finished);
    connect(ButtonConvert, &QPushButton::clicked, this, [this] { ButtonConvertClick(ButtonConvert); });
    connect(CheckBox1, &QCheckBox::toggled, this, &TfMain::update_prev_next);
    btnShowTips->installEventFilter(this);
    build_tips_panel();
    // Set before FormCreate, so that code running from there can already reach the window through
    // fMain.
    fMain = this;
    FormCreate();
}

namespace {

// The words of the items' information lines in the interface language.
TInfoTexts info_texts()
{
    // Without the strings window the defaults of TInfoTexts are returned. The auto loader gets
    // this function as a callback, so each call reads the labels afresh and picks up a changed
    // language.
    TInfoTexts t;
    if (!fLangStrings)
        return t;
    t.dimensions = fLangStrings->text(QStringLiteral("Label21"));
    t.bytes = fLangStrings->text(QStringLiteral("Label22"));
    t.kb = fLangStrings->text(QStringLiteral("Label23"));
    t.mb = fLangStrings->text(QStringLiteral("Label24"));
    t.gb = fLangStrings->text(QStringLiteral("Label25"));
    t.size = fLangStrings->text(QStringLiteral("Label26"));
    t.date = fLangStrings->text(QStringLiteral("Label27"));
    return t;
}

} // namespace

void TfMain::start_auto_load()
{
    // The loader is made in FormCreate; a call before that is ignored.
    if (auto_loader)
        auto_loader->start_auto_load();
}

// FormClose has to run in this body, while the members and the child controls still exist. After a
// normal close the closed_ flag makes the second call return at once.
TfMain::~TfMain()
{
    // A window that goes away without being closed still saves and tidies up.
    FormClose();
}

QRect TfMain::work_area() const
{
    // Without any screen a rectangle of 1024 by 768 at the origin stands in, so callers can
    // calculate without a null test.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Sets up the state and the objects the window owns, in order of dependence: the locks and the
// library before the loader that holds pointers to them, the settings before the windows that use
// them. The saved geometry is applied later, in FormShow.
void TfMain::FormCreate()
{
    loading_app = true;
    prev_apply_time = now_ms();
    for (QWidget* w : std::initializer_list<QWidget*>{btnShowTips, btnLangs, ButtonApplyLang, Label3, Label5, Label6})
        w->hide();

    global_langs = std::make_unique<TLangs>();
    init_paths();

    form_margin = 12;
    form_margins = 24;
    r_form_l = 250;
    r_form_t = 250;
    r_form_w = 750;
    r_form_h = 550;
    BackgroundPanel->setGeometry(250, 250, 750, 550);

    // At most 8 cores are used: 16 processors give 8, 4 give 4.
    cores_for_auto_load = std::min(cpu_count(), 8);
    maximized = false;
    vimbra = std::make_unique<VimbraLibrary>();
    vimbra->create_bmp();
    // The callback captures this window, so FormClose clears fOnMessage before it lets the handler
    // go.
    gMessageHandler = std::make_unique<tAllOSMessageHandler>(
        [this](int id, int d1, int d2) { MessageCallBack(id, d1, d2); });
    // The panel times start at the present moment, and the 200 ms guards of the panel buttons
    // measure from them.
    start_time = fFormatPanelt1 = fSaveToPanelt1 = fFormatSettingsPanelt1 = fLoadingPanelt1 = fAdditionalPanelt1 =
        double_click = LastWriteTime1 = now_ms();

    // This path is used as a folder and holds the original's bitmap; FormClose removes the whole
    // tree.
    full_edit_temp = temp_path();
    plat::force_directories(full_edit_temp);
    full_edit_original_bmp = full_edit_temp + "/tvporiginal.bmp";
    large_filename = temp_path() + ".tif";
    small_editing_tmp = temp_path();
    actions_string.clear();
    ed_filename.clear();
    bmp_original = bmp_edited = bmp_edited_small = bmp_original_small = QImage();

    current_step = 1;
    LayoutHeader->hide();
    ListBox1->hide();
    files->clear();
    ScrollBar1->set_opacity(0);
    Rectangle1->hide();
    Rectangle2->hide();
    selected_index = -1;
    shift_anchor = 0;
    shift_anchor_set = false;
    CS_block_list = std::make_unique<plat::CriticalSection>();
    CS_block_full = std::make_unique<plat::CriticalSection>();
    CS_edit_counter = std::make_unique<plat::CriticalSection>();
    scale_k = 1;
    // The device pixel ratio of the current screen, for instance 1.5 at 150 % scaling; 1 when
    // there is no screen.
    kkk = screen() ? screen()->devicePixelRatio() : 1;

    pos_x = pos_y = pos_x1 = pos_y1 = -1;
    detail_mode = auto_show = adding_files = drag_started = form_move = form_resize = files_select = false;
    mouse_move_after_down = shift_down = ctrl_down = mouse_down = small_editing = large_editing = false;
    show_zoom = edit_is_original = edit_is_large = need_to_large = false;
    _min_width_ = 750;
    _min_height_ = 550;

    MainSettings = std::make_unique<TMainSettings>();
    try {
        // The defaults go in before the settings file is read, so a failure while reading still
        // leaves a filled model.
        MainSettings->SetDefault();
        MainSettings->default_script = default_act_file;
        if (plat::file_exists(settings_file)) {
            MainSettings->read_ini_settings(settings_file, 1);
        } else {
            // First start: the window is centred in the work area at its design size.
            const QRect work = work_area();
            // Half the free space goes to each side: in a work area 1920 wide a window 774 wide
            // lands (1920 - 774) / 2 = 573 pixels from its left edge.
            move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
            MainSettings->window_left = x();
            MainSettings->window_top = y();
            MainSettings->window_width = width();
            MainSettings->window_height = height();
            MainSettings->write_default_log(settings_file);
        }
        // Tested after both branches, so a settings file with an empty temporary folder is covered
        // as well as a first start.
        if (MainSettings->temp_folder.empty())
            MainSettings->temp_folder = temp_dir;
    } catch (...) {
        // The defaults stay; the window still opens.
    }

    TAutoLoad::Host load_host;
    // The host carries plain pointers to the list, the lock and the library. They must outlive the
    // loader's passes, which is why FormClose shuts the loader down before it resets the lock.
    load_host.files = files.get();
    load_host.guard = CS_block_list.get();
    load_host.cores = cores_for_auto_load;
    load_host.kkk = kkk;
    // MainSettings is tested because FormClose resets it; the preview then counts as off.
    load_host.preview_on = [this] { return MainSettings && MainSettings->preview_on_step1; };
    load_host.image_info = [lib = vimbra.get()](const std::string& file, int& w, int& h) { image_info(*lib, file, w, h); };
    load_host.texts = [] { return info_texts(); };
    auto_loader = std::make_unique<TAutoLoad>(std::move(load_host));
    connect(this, &TfMain::files_added, this, &TfMain::start_auto_load);

    for (int step : {1, 2}) {
        TStepTab* tab = StepPanel->tab(step);
        connect(tab, &QAbstractButton::clicked, this, [this, tab] { StepPanelClick(tab); });
        connect(tab, &TStepTab::entered, this, [this, tab] { StepPanelMouseEnter(tab); });
        connect(tab, &TStepTab::left, this, [this, tab] { StepPanelMouseLeave(tab); });
        tab->badge()->hide();
    }

    // The windows the program keeps at hand from the start; the option forms
    // among them, so that a chosen language reaches them with the others.
    Warning = new TfWarning(this);
    popup_form(kClosePopupDisableTips) = new TfPopupDisableTips(this);
    loading_settings_form();
    additional_form();

    live_preview = std::make_unique<TLivePreview>(*this);

    show_step(1);
    TimerInitView->set_enabled(true);
    // Pending events are handled while the constructor is still running, so whatever their
    // handlers touch has to be set up above this call.
    QCoreApplication::processEvents();
}

void TfMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Qt sends a show event each time the window is shown; the flag limits FormShow to the first.
    if (!shown_once_) {
        shown_once_ = true;
        FormShow();
    }
}

void TfMain::FormShow()
{
    // The system's display name decides: one such as "Windows 11" gives a corner radius of 8, one
    // without "11" gives square corners.
    windows11 = QSysInfo::prettyProductName().contains(QLatin1String("11"));
    // Square corners, and the close button's corner with them, unless the
    // system draws rounded windows.
    const qreal radius = windows11 ? 8 : 0;
    PanelShape->set_radius(radius, radius);
    PanelClose->set_corner_radius(radius);
    win7_scale = 1;
    fill_ext_colors();
    loading_app = false;
    // The language comes before the settings, because read_from_settings builds the output-folder
    // text from translated labels. The other windows get theirs from TimerLangClean.
    apply_lang(QStringLiteral("main"));
    read_from_settings(true);
    TimerLangClean->set_enabled(true);
    // Set after the geometry is in place: from here on the panel follows the form's size.
    frame_ready_ = true;
    // The counterpart of FormClose, which saves the chain to this file when keep_actions is on and
    // deletes the file otherwise.
    if (MainSettings->keep_actions && plat::file_exists(default_act_file))
        load_actions(default_act_file);
}

void TfMain::TimerInitViewTimer()
{
    TimerInitView->set_enabled(false);
    // The option windows centre themselves over this one.
    for (const char* name : {"fLoadingSettings", "fAdditional", "fFormatSet"})
        ui::invoke_if_present(ui::find_form(QString::fromLatin1(name)), "init_view");
}

void TfMain::TimerLangCleanTimer()
{
    TimerLangClean->set_enabled(false);
    apply_lang(QStringLiteral("other"));
    // The clean-up of the temporary folder runs beside the interface. It receives a stop token,
    // through which FormClose asks it to end before joining the thread.
    clean_task_ = std::jthread([](std::stop_token stop) { clean_temp_folder(stop); });
    QStringList families;
    list_fonts(families);
    families.sort(Qt::CaseInsensitive);
    font_names.clear();
    // On Windows a family name beginning with "@" is the vertical-writing variant of a font; those
    // are left out of the list.
    for (const QString& name : families)
        if (!name.startsWith(QLatin1Char('@')))
            font_names.append(name);
    context_menu_step();
}

void TfMain::context_menu_step()
{
    const bool on = MainSettings->context_on;
    try {
        // The default menu file is copied only when there is none yet, so an existing one keeps
        // its contents apart from the "on" value written below.
        if (!plat::file_exists(context_ini))
            copy_menu_ini(default_context_ini, context_ini, on, std::string());
        write_context_list(context_txt, context_ini, on);
        plat::IniFile ini(context_ini, plat::TextEncoding::Utf16LE);
        ini.write_bool("main", "on", on);
        ini.update_file();
    } catch (...) {
        // The file manager's menu keeps its last list; the program goes on.
    }
}

void TfMain::MessageCallBack(int aMessageID, int aData1, int aData2)
{
    // The message handler exists before the live preview does, so a message may arrive with nobody
    // to take it; it is then dropped.
    if (live_preview)
        live_preview->MessageCallBack(aMessageID, aData1, aData2);
}

// Brings the settings to the screen. With `window` the position and size are applied too; without
// it just the list mode, the output format and the output folder.
void TfMain::read_from_settings(bool window)
{
    TMainSettings& s = *MainSettings;
    if (window) {
        const QRect work = work_area();
        // Moved out by the margin, so that the visible panel, not the transparent border, sits in
        // the corner of the work area: a work area starting at 0 gives -12.
        move(work.x() - form_margin, work.y() - form_margin);
        // Out-of-range geometry (a removed monitor, a damaged file) comes back on screen.
        if (s.window_left < 0 || s.window_left > work.width())
            s.window_left = 250;
        if (s.window_top < 0 || s.window_top > work.height())
            s.window_top = 250;
        // A width out of range falls back to 750 instead of being cut to the nearer limit: 749 and
        // 4001 both become 750, while 4000 stays.
        if (s.window_width < 750 || s.window_width > 4000)
            s.window_width = 750;
        if (s.window_height < 550 || s.window_height > 3000)
            s.window_height = 550;
        if (s.window_max) {
            PanelMaxClick();
        } else {
            r_form_l = s.window_left;
            r_form_t = s.window_top;
            r_form_w = s.window_width;
            r_form_h = s.window_height;
            setMinimumSize(_min_width_ + form_margins, _min_height_ + form_margins);
            // The saved values describe the visible panel, the form is larger by the margins: left
            // 300 and width 800 give a form at 288 that is 824 wide.
            setGeometry(r_form_l - form_margin, r_form_t - form_margin, r_form_w + form_margins,
                        r_form_h + form_margins);
            // The height comes before the width in this call.
            to_new_animate_pos(form_margin, form_margin, r_form_h, r_form_w);
            place_frame_parts();
            set_frame_parts_visible(true);
            maximized = false;
            set_max_look(false);
        }
    }
    // The list shows what the settings ask for.
    if (s.detail_mode) {
        // Cleared first, so that set_detail_mode sees a change from thumbnails to details.
        detail_mode = false;
        set_detail_mode(true);
    }

    // The settings hold the format in lower case and the button shows it in capitals, except for
    // two names of mixed case: "webp" becomes "WebP". write_to_settings turns it back to lower
    // case.
    QString ext = QString::fromStdString(s.dest_ext).toUpper();
    if (ext == QLatin1String("WEBP"))
        ext = QStringLiteral("WebP");
    else if (ext == QLatin1String("GLTF"))
        ext = QStringLiteral("glTF");
    Panel1->text_element()->setText(ext);
    Panel1->setAccessibleName(QStringLiteral("Output format ") + ext);
    Rectangle68->setEnabled(format_has_settings(ext));
    SetPanel1Color(s.dest_color);

    // These defaults hold when no output place is saved; otherwise the first saved place replaces
    // them, with an empty subfolder or folder still falling back to its default.
    save_option1 = 1;
    save_folder1 = pictures_folder;
    save_subfolder1 = lang_text(QStringLiteral("Label17")).toStdString();
    if (!s.save_places.empty()) {
        const TSavePlace& place = s.save_places.front();
        save_subfolder1 = place.subfolder.empty() ? lang_text(QStringLiteral("Label17")).toStdString() : place.subfolder;
        save_folder1 = place.folder.empty() ? pictures_folder : place.folder;
        save_option1 = place.option;
    }
    // Option 0 is the source folder, 1 a subfolder and 2 a fixed folder. With the English texts
    // and the default subfolder, option 1 reads "Subfolder: Converted". Any other option leaves
    // the text empty.
    QString folder_text;
    if (save_option1 == 0)
        folder_text = lang_text(QStringLiteral("Label19"));
    else if (save_option1 == 1)
        folder_text = lang_text(QStringLiteral("Label20")) + ' ' + QString::fromStdString(save_subfolder1);
    else if (save_option1 == 2)
        folder_text = QString::fromStdString(save_folder1);
    Panel4->setText(folder_text);
    Panel4->setAccessibleName(QStringLiteral("Output folder: ") + folder_text);
}

// Takes the window's present state into the settings model without writing a file; FormClose does
// that afterwards. It reads the controls, so they must still exist.
void TfMain::write_to_settings()
{
    TMainSettings& s = *MainSettings;
    s.window_max = maximized;
    // While maximised, the remembered normal rectangle is stored, so the screen-filling size does
    // not replace it.
    if (maximized) {
        s.window_left = r_form_l;
        s.window_top = r_form_t;
        s.window_width = r_form_w;
        s.window_height = r_form_h;
    } else {
        const QRect panel = BackgroundPanel->geometry();
        // The reverse of read_from_settings: a form at 288 with the panel 12 inside it is stored
        // as 300.
        s.window_left = x() + panel.x();
        s.window_top = y() + panel.y();
        s.window_width = panel.width();
        s.window_height = panel.height();
    }
    s.detail_mode = detail_mode;
    s.dest_ext = Panel1->text_element()->text().toLower().toStdString();
    s.dest_color = ui::to_argb(Panel1->colour_element()->fill());
    update_tips();
}

void TfMain::SetPanel1Color(quint32 colour)
{
    // White with full opacity marks a format without a colour of its own: the button turns light
    // grey and the colour in the settings stays as it was.
    if (colour == 0xFFFFFFFFu) {
        Panel1->set_colour(ui::argb(0xFFEFEFEFu));
    } else {
        Panel1->set_colour(ui::argb(colour));
        MainSettings->dest_color = colour;
    }
    update();
}

void TfMain::closeEvent(QCloseEvent* e)
{
    FormClose();
    e->accept();
}

// Shuts down in order of dependence: whatever still writes to the list or sends messages is
// stopped first, then the settings are written, and the shared objects are freed last. Moving a
// reset up can leave a running task with a dangling pointer.
void TfMain::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    // Every outside program the front end started for itself ends its tree at
    // its runner's next poll.
    stop_page_read = true;
    stop_view_read = true;
    stop_full_edit = true;
    Action1Execute(nullptr);
    hide();
    // No further files may be added while the list is being wound up.
    adder->cancel();
    // The passes write into the list's items: they end before the list does.
    if (auto_loader)
        auto_loader->shutdown();

    // The chain has to be saved before free_act_forms frees the dialogs it is read from. Deleting
    // the file otherwise keeps an old chain from coming back at a later start.
    if (MainSettings && MainSettings->keep_actions)
        save_actions(default_act_file);
    else
        plat::delete_file(default_act_file);
    // The preview threads and the dialogs point at this window's message
    // handler: they go first.
    if (live_preview)
        live_preview->shutdown();
    free_act_forms();
    plat::delete_file(large_filename);
    delete_tree(full_edit_temp);

    font_names.clear();
    global_langs.reset();
    // The join waits until the clean-up has returned; the stop request before it keeps that wait
    // from lasting for the whole folder.
    if (clean_task_.joinable()) {
        clean_task_.request_stop();
        clean_task_.join();
    }

    // This also runs from the destructor, where an escaping exception would end the program, so a
    // failed write is swallowed here.
    try {
        if (MainSettings) {
            write_to_settings();
            plat::force_directories(plat::extract_file_dir(settings_file));
            MainSettings->write_ini_settings(settings_file, 1);
        }
    } catch (...) {
        // The settings of this session are lost; the shutdown goes on.
    }

    // Code that may still be called, such as apply_lang and the loader's preview_on, tests this
    // pointer for null.
    MainSettings.reset();
    CS_block_list.reset();
    CS_block_full.reset();
    CS_edit_counter.reset();
    delete_tree(small_editing_tmp);
    bmp_original = bmp_edited = bmp_edited_small = bmp_original_small = QImage();
    // The callback points at this window; it is cut before the handler is released, so nothing can
    // call back in between.
    if (gMessageHandler)
        gMessageHandler->fOnMessage = nullptr;
    gMessageHandler.reset();
    if (vimbra)
        vimbra->free_bmp();
    // The program's own tool runs end through the stop flags: wait until
    // every task that waits for one has returned. Conversions started for the
    // user (their progress windows) run on, in process groups of their own.
    QThreadPool::globalInstance()->waitForDone();
}

// ---------------------------------------------------------------------------
// Languages

void TfMain::apply_lang(const QString& option)
{
    // Outside the span between FormCreate and FormClose one of these is null, and there is nothing
    // to translate with.
    if (!global_langs || !MainSettings)
        return;
    const std::string lang = MainSettings->lang_file;
    if (option == QLatin1String("main")) {
        global_langs->set_lang(this, lang);
        if (fLangStrings)
            global_langs->set_lang(fLangStrings, lang);
        // The step captions are copies of the strings window's labels, so they are read after that
        // window has been translated. The tabs are fitted last, to the new text widths.
        StepPanel->tab(1)->text_element()->setText(lang_text(QStringLiteral("Label1")));
        StepPanel->tab(2)->text_element()->setText(lang_text(QStringLiteral("Label2")));
        fit_preview_switch();
        StepPanel->fit_tabs();
        set_save_to_size();
    } else if (option == QLatin1String("other")) {
        // Only windows that exist at this moment are reached; names without a window are passed
        // over.
        for (const char* name : {"fAbout", "fAdditional", "fFileSelect", "fFormatSet", "fNewEditSVGFonts",
                                 "fContextEdit", "fContextMenu", "fLoadingSettings", "fNewEditPLTColors", "fPreview",
                                 "fNewFolder", "fWatchFolders", "fWarning"})
            if (QWidget* form = ui::find_form(QString::fromLatin1(name)))
                global_langs->set_lang(form, lang);
    }
}

// Writes the texts of the program's windows into English.lng, one section per window. The old file
// is deleted first, so that nothing from an earlier run remains in it.
void TfMain::btnLangsClick()
{
    const std::string folder = app_folder + "Languages";
    const std::string file = folder + "/English.lng";
    plat::force_directories(folder);
    plat::delete_file(file);
    TLangs langs;
    // The drop-down panels are made for the purpose and freed afterwards.
    const qint64 save_to_closed = fSaveToPanelt1;
    // The panels are kept in local pointers because the loop below finds them by form name; they
    // must live until it has passed and are freed on return.
    const auto loading_panel = std::make_unique<TfLoadingPanel>(this, loading_settings_form());
    const auto additional_panel = std::make_unique<TfAdditionalPanel>(this, additional_form());
    const auto save_to_panel = std::make_unique<TfSaveToPanel>(this);
    const auto actions_menu = std::make_unique<TfPopupActions>(this);
    // Puts back the close time saved above, so that making the output-folder panel here does not
    // disturb the guard in Panel4Click.
    fSaveToPanelt1 = save_to_closed;
    // The windows in the order their sections go into the file; a window the
    // program does not have gives no section.
    for (const char* name :
         {"fMain", "fAbout", "fAdditional", "fFileSelect", "fFormatSet", "fNewEditSVGFonts", "fAdditionalPanel",
          "fColorDialog", "fContextEdit", "fContextMenu", "fFormatSettingsPanel", "fLoadingSettings", "fLoadingPanel",
          "fNewEditPLTColors", "fPopupActions", "fPopupAddFiles", "fPopupMain", "fPopupDetails", "fPopupListBox",
          "fPopupFileName", "fPopupEditContext", "fPopupDisableTips", "fSaveToPanel", "fPreview", "fNewFolder",
          "fWatchFolders", "fWarning", "fLangStrings"}) {
        const QString section = QString::fromLatin1(name);
        if (const QWidget* form = ui::find_form(section)) {
            // One TLangs object serves window after window: get_lines collects the lines and
            // write_to_file stores them under the section name, so each pair has to stay together.
            langs.get_lines(form);
            langs.write_to_file(file, section);
        }
    }
    // Each action dialog made under its form name, collected and freed.
    for (const char* name :
         {"fWhiteBalance", "fAntiAliasing", "fAutoContrast", "fUpscale", "fTextWatermark", "fStylize",
          "fStaticBackground", "fSquare", "fSplit", "fSharp", "fShadow", "fSeparate", "fSelectiveColorChange",
          "fRotate", "fResize", "fPrimitives", "fPhotoFilter", "fNoise", "fMirror", "fLens", "fJpegResize", "fJpeg",
          "fInvert", "fImageWatermark", "fImageReplace", "fHueSaturation", "fGammaCorrection", "fExposure", "fCrop",
          "fColorDepth", "fColorBalance", "fClone", "fCanvasSize", "fBorder", "fBlur", "fBlackWhiteNoiseRemove",
          "fBlackWhite", "fBC", "fBackgroundChange", "fAutoRotate", "fAutoEnhance", "fAutoCrop"}) {
        // The class name is the form name with a "T" in front: "fBlur" asks for "TfBlur". A name
        // without a dialog gives null and no section. Each dialog is freed before the next one is
        // made, so they are not all alive at once.
        if (const std::unique_ptr<TActForm> dialog = create_dialog_of_class(std::string("T") + name)) {
            langs.get_lines(dialog.get());
            langs.write_to_file(file, QString::fromLatin1(name));
        }
    }
    // The last two sections have no window behind them: fLog is collected without a form, and
    // fConvert takes the engine's message lines directly.
    langs.get_lines(nullptr);
    langs.write_to_file(file, QStringLiteral("fLog"));
    langs.lines = engine_message_lines();
    langs.write_to_file(file, QStringLiteral("fConvert"));
}

} // namespace frontend
