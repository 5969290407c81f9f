/*
 * Builds the four-page wizard that creates or edits one watch-folder entry, and the dashed drop
 * areas on its folder pages. The constructor lays out the widgets once; showEvent then calls
 * FormShow, which opens a settings session, resets the pages and, in edit mode, fills them from
 * edit_item. Folders chosen by button, double click or drop end in load_source_folder or
 * load_output_folder, which store the full path and make Next active. NextClick and BackClick move
 * through go_to. SaveClick fills results from the session and accepts; done then drops the
 * session, so it must be read before closing.
 */
#include "frontend/settings/uNewFolder.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uItemSettingsControls.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/accessible.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <iterator>

namespace frontend {

namespace {

// Pixel width a folder path may take on a folder button before show_folder shortens it.
constexpr int kFolderTextWidth = 325;
// Horizontal offsets from the button's resting place, one per timer tick. The last must stay 0, or
// the button would be left displaced when the shake ends.
const int kShake[] = {-10, 8, -5, 3, 0};

// Indexed by page number minus one in go_to, so the order must match the order in which the
// constructor adds the pages.
const char* const kPageTitles[] = {"Select folder to automate", "Source file settings",
                                   "Select output folder to save all processed files",
                                   "Select output file format and add editing"};

QLabel* label(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLabel* folder_icon(QWidget* parent, const QString& name)
{
    QLabel* l = label(parent, name, {});
    l->setPixmap(parent->style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    l->setAccessibleName(QStringLiteral("Folder"));
    return l;
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& text, bool on)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setAccessibleName(text);
    c->setChecked(on);
    return c;
}

QPushButton* push(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

// The caption goes to the accessible name and the example to the placeholder, so an untouched
// field still reads as empty text.
QLineEdit* field(QWidget* parent, const QString& name, const QString& caption, const QString& example)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(caption);
    e->setPlaceholderText(example);
    // The main window supplies the edit context; without one the field is still created and
    // usable.
    if (fMain)
        fMain->attach_edit_context(e);
    return e;
}

} // namespace

// --- Drop areas -------------------------------------------------------------

TFolderDropArea::TFolderDropArea(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setAcceptDrops(true);
    setMinimumHeight(150);
}

// Both the drag feedback and the drop itself ask this one function, so the cursor cannot promise
// something the drop refuses. Just the first URL counts: a folder followed by files is taken, a
// file followed by a folder is refused.
QString TFolderDropArea::dropped_folder(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    // Taking the front element relies on the emptiness test above.
    const QUrl first = data->urls().front();
    if (!first.isLocalFile())
        return {};
    const QString path = first.toLocalFile();
    // isDir is false for a missing path as well as for a plain file, so both give the empty string
    // that means refusal.
    return QFileInfo(path).isDir() ? QFileInfo(path).absoluteFilePath() : QString();
}

void TFolderDropArea::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xA0, 0xA8, 0xB0), 1.5, Qt::DashLine);
    p.setPen(pen);
    // The inset of 1 pixel leaves room for half of the 1.5 pixel pen (0.75), which would otherwise
    // be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

// Entering is judged exactly like moving; a QDragEnterEvent is itself a QDragMoveEvent, so it can
// be handed on.
void TFolderDropArea::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void TFolderDropArea::dragMoveEvent(QDragMoveEvent* e)
{
    // A folder shows the link cursor; anything else is refused.
    if (dropped_folder(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::LinkAction);
    e->accept();
}

// Checks the data again instead of relying on the earlier drag events, and emits the folder after
// the event is accepted.
void TFolderDropArea::dropEvent(QDropEvent* e)
{
    const QString folder = dropped_folder(e->mimeData());
    if (folder.isEmpty()) {
        e->ignore();
        return;
    }
    // Reporting a link tells the source of the drag that the folder was neither moved nor copied.
    e->setDropAction(Qt::LinkAction);
    e->accept();
    emit folder_dropped(folder);
}

void TFolderDropArea::mouseDoubleClickEvent(QMouseEvent*) { emit double_clicked(); }

// --- The wizard ---------------------------------------------------------------

namespace {

// Gives the page a QVBoxLayout at once. The constructor and folder_area cast page->layout()
// without a check, so the layout type here must not change alone.
QWidget* add_page(QStackedWidget* pages, const QString& name)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    (new QVBoxLayout(page))->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(page);
    return page;
}

// A page's drop area, added to the page's layout: the folder button with its
// icon and "Path" beside it, and the drop hint below.
TFolderDropArea* folder_area(QWidget* page, const QString& prefix, const QString& button_name, const QString& caption,
                             QPushButton*& button, QLabel*& drop, QLabel*& icon, QLabel*& path)
{
    // The prefix forms the object names: "Source" gives SourceArea, SourceIcon, lbSourcePath and
    // lbSourceDrop.
    auto* area = new TFolderDropArea(page, prefix + QStringLiteral("Area"));
    area->setAccessibleName(QStringLiteral("Drop folder here"));
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(16, 16, 16, 16);
    // This stretch and the equal one at the end keep the button row and the hint vertically
    // centred however tall the area grows.
    v->addStretch(1);
    auto* row = new QHBoxLayout;
    icon = folder_icon(area, prefix + QStringLiteral("Icon"));
    path = label(area, QStringLiteral("lb") + prefix + QStringLiteral("Path"), QStringLiteral("Path"));
    button = push(area, button_name, caption);
    row->addStretch(1);
    row->addWidget(icon);
    row->addWidget(path);
    row->addWidget(button);
    row->addStretch(1);
    v->addLayout(row);
    drop = label(area, QStringLiteral("lb") + prefix + QStringLiteral("Drop"), QStringLiteral("Drop folder here"));
    drop->setAlignment(Qt::AlignCenter);
    v->addWidget(drop);
    v->addStretch(1);
    // The area takes the page's spare height, so the widgets added after it stay at the bottom.
    static_cast<QBoxLayout*>(page->layout())->addWidget(area, 1);
    return area;
}

} // namespace

// Creates the widgets and connections once, with no session yet. The per-opening state is set by
// FormShow, so a value that must be fresh each time belongs there and not here.
TfNewFolder::TfNewFolder(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fNewFolder"));
    setWindowTitle(QStringLiteral("Create new Watch Folder"));
    // Window-modal, so that the drop-down panels of the main window it opens
    // still take the pointer.
    setWindowModality(Qt::WindowModal);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(20, 16, 20, 16);
    top->setSpacing(12);
    lbPageTitle = label(this, QStringLiteral("lbPageTitle"), QString::fromLatin1(kPageTitles[0]));
    QFont title = lbPageTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.35);
    title.setBold(true);
    lbPageTitle->setFont(title);
    top->addWidget(lbPageTitle);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages, 1);

    // Page 1: the watched folder.
    QWidget* p1 = add_page(Pages, QStringLiteral("Page1"));
    auto* l1 = static_cast<QVBoxLayout*>(p1->layout());
    SourceArea = folder_area(p1, QStringLiteral("Source"), QStringLiteral("Button1"), QStringLiteral("Select folder"),
                             Button1, lbSourceDrop, SourceIcon, lbSourcePath);
    cbReadSubfolders = check(p1, QStringLiteral("cbReadSubfolders"), QStringLiteral("Read subfolders"), true);
    cbAllFiles = check(p1, QStringLiteral("cbAllFiles"), QStringLiteral("Process all files in the folder"), true);
    l1->addWidget(cbReadSubfolders);
    l1->addWidget(cbAllFiles);

    // Page 2: the masks.
    QWidget* p2 = add_page(Pages, QStringLiteral("Page2"));
    auto* l2 = static_cast<QVBoxLayout*>(p2->layout());
    // Each row holds the address of the member to fill, so one loop can create the three labelled
    // fields and still set edMask, edExMask and edExSubfolders.
    const struct {
        QLineEdit** edit;
        const char *name, *caption, *example;
    } masks[] = {
        {&edMask, "edMask", "File masks (leave blank to select all files)", "Example: *.jpg, my*.tif"},
        {&edExMask, "edExMask", "Exclude file masks", "Example: *.pdf, my*.jpg"},
        {&edExSubfolders, "edExSubfolders", "Exclude subfolders", "Example: folder1, folder2"},
    };
    for (const auto& m : masks) {
        const QString caption = QString::fromLatin1(m.caption);
        QLabel* cap = label(p2, QString::fromLatin1(m.name) + QStringLiteral("Label"), caption);
        *m.edit = field(p2, QString::fromLatin1(m.name), caption, QString::fromLatin1(m.example));
        // The buddy link ties the caption to its field for keyboard and accessibility use.
        cap->setBuddy(*m.edit);
        l2->addWidget(cap);
        l2->addWidget(*m.edit);
        l2->addSpacing(8);
    }
    l2->addStretch(1);

    // Page 3: the output folder.
    QWidget* p3 = add_page(Pages, QStringLiteral("Page3"));
    auto* l3 = static_cast<QVBoxLayout*>(p3->layout());
    OutputArea = folder_area(p3, QStringLiteral("Output"), QStringLiteral("Button7"),
                             QStringLiteral("Select output folder"), Button7, lbOutputDrop, OutputIcon, lbOutputPath);
    btSavingSettings = push(p3, QStringLiteral("btSavingSettings"), QStringLiteral("Saving settings"));
    auto* r3b = new QHBoxLayout;
    r3b->addWidget(btSavingSettings);
    r3b->addStretch(1);
    l3->addLayout(r3b);

    // Page 4: format, chain and log.
    QWidget* p4 = add_page(Pages, QStringLiteral("Page4"));
    auto* l4 = static_cast<QVBoxLayout*>(p4->layout());
    // Supplies three separate rows: two go on this page, while SettingsRow is placed below the
    // stack, where switching pages does not switch it.
    Controls = new TItemSettingsControls(p4, QStringLiteral("Current config and editing settings will be loaded "
                                                            "for the folder."));
    l4->addWidget(label(p4, QStringLiteral("lbSaveAs"), QStringLiteral("Save files as")));
    l4->addWidget(Controls->FormatRow);
    l4->addSpacing(8);
    l4->addWidget(label(p4, QStringLiteral("lbEditing"), QStringLiteral("Add image editing")));
    l4->addWidget(Controls->ActionsRow);
    l4->addSpacing(8);
    cbWriteLog = check(p4, QStringLiteral("cbWriteLog"), QStringLiteral("Create log file (.txt)"), false);
    l4->addWidget(cbWriteLog);
    auto* r4 = new QHBoxLayout;
    edLog = field(p4, QStringLiteral("edLog"), QStringLiteral("Log file"), {});
    btLog = push(p4, QStringLiteral("btLog"), QStringLiteral("..."));
    // Replaces the accessible name that push took from the caption, since "..." says nothing when
    // read aloud.
    btLog->setAccessibleName(QStringLiteral("Choose log file"));
    btLog->setToolTip(QStringLiteral("Choose log file"));
    r4->addWidget(edLog, 1);
    r4->addWidget(btLog);
    l4->addLayout(r4);
    l4->addStretch(1);

    // Below the pages: the settings buttons, then the navigation.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Controls->SettingsRow);
    bottom->addStretch(1);
    btBack = push(this, QStringLiteral("btBack"), QStringLiteral("Back"));
    btNext = push(this, QStringLiteral("btNext"), QStringLiteral("Next"));
    btSave = push(this, QStringLiteral("btSave"), QStringLiteral("Create Watch folder"));
    btCancel = push(this, QStringLiteral("btCancel"), QStringLiteral("Cancel"));
    for (QPushButton* b : {btBack, btNext, btSave, btCancel})
        bottom->addWidget(b);
    top->addLayout(bottom);
    // set_next_active casts this effect without checking it, so it has to be installed before the
    // first call of that method.
    btNext->setGraphicsEffect(new QGraphicsOpacityEffect(btNext));
    ui::set_accessible_dimmed(btNext, false);

    // The original captions are kept because show_folder overwrites the button text with a path;
    // FormShow puts them back on the next opening.
    Button1Text = Button1->text();
    Button7Text = Button7->text();
    shake_timer_ = new QTimer(this);
    // Five offsets at 25 ms make a shake of about an eighth of a second; the sixth tick stops the
    // timer.
    shake_timer_->setInterval(25);

    connect(Button1, &QPushButton::clicked, this, &TfNewFolder::choose_source);
    connect(SourceArea, &TFolderDropArea::double_clicked, this, &TfNewFolder::choose_source);
    connect(SourceArea, &TFolderDropArea::folder_dropped, this, &TfNewFolder::load_source_folder);
    connect(Button7, &QPushButton::clicked, this, &TfNewFolder::choose_output);
    connect(OutputArea, &TFolderDropArea::double_clicked, this, &TfNewFolder::choose_output);
    connect(OutputArea, &TFolderDropArea::folder_dropped, this, &TfNewFolder::load_output_folder);
    connect(btSavingSettings, &QPushButton::clicked, this, [this] {
        if (!fMain)
            return;
        TfAdditional* form = fMain->additional_form();
        form->init_view();
        form->ind = 0;
        form->exec();
    });
    connect(btLog, &QPushButton::clicked, this, [this] {
        const QString file = choose_file(this, QStringLiteral("Log file"), QStringLiteral("Text files (*.txt)"));
        if (!file.isEmpty())
            edLog->setText(file);
    });
    // A loaded configuration that names source extensions clears "all files", so that Next leads
    // to the mask page. The extensions appear there as a placeholder, not as entered text.
    connect(Controls, &TItemSettingsControls::config_loaded, this, [this] {
        const std::string& ext = session->model.source_ext;
        if (plat::trim(ext).empty())
            return;
        cbAllFiles->setChecked(false);
        edMask->setPlaceholderText(QString::fromStdString(ext));
    });
    connect(btNext, &QPushButton::clicked, this, &TfNewFolder::NextClick);
    connect(btBack, &QPushButton::clicked, this, &TfNewFolder::BackClick);
    connect(btSave, &QPushButton::clicked, this, &TfNewFolder::SaveClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(shake_timer_, &QTimer::timeout, this, [this] {
        if (!shaking_ || shake_step_ >= int(std::size(kShake))) {
            shake_timer_->stop();
            return;
        }
        // Each position is computed from the stored start, not from the current one, so offsets do
        // not add up: from x = 100 the button goes to 90, 108, 95, 103 and back to 100.
        shaking_->move(shake_x_ + kShake[shake_step_++], shaking_->y());
    });

    resize(640, 460);
    if (fMain)
        fMain->add_screenshot_key(this);
}

TfNewFolder::~TfNewFolder() = default;

void TfNewFolder::init_view()
{
    if (fMain)
        fMain->centre_over_panel(this);
    go_to(1);
}

void TfNewFolder::showEvent(QShowEvent* e)
{
    // The session marks an opening in progress. Showing the dialog again while one exists must not
    // reset what the user entered; done clears it, so the next opening starts afresh.
    QDialog::showEvent(e);
    if (!session)
        FormShow();
}

// Returns a folder button to its state before any choice: original caption, drop hint visible,
// icon and "Path" hidden. It undoes show_folder except for the area's tooltip, which FormShow
// clears.
void TfNewFolder::reset_folder_display(QPushButton* b, const QString& caption, QLabel* drop, QLabel* icon,
                                       QLabel* path)
{
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setToolTip({});
    drop->show();
    icon->hide();
    path->hide();
}

// Prepares one opening. The session must exist before Controls->begin and load_settings, which
// both use it. Without a main window nothing is prepared, the session stays null and SaveClick
// does nothing.
void TfNewFolder::FormShow()
{
    if (!fMain)
        return;
    session = std::make_unique<TItemSettingsSession>(*fMain->MainSettings, user_wfolders_folder);
    ok1 = false;
    results = {};
    // Cleared before go_to, which looks at the stored folders to decide whether Next is active.
    source_folder_.clear();
    output_folder_.clear();

    reset_folder_display(Button1, Button1Text, lbSourceDrop, SourceIcon, lbSourcePath);
    reset_folder_display(Button7, Button7Text, lbOutputDrop, OutputIcon, lbOutputPath);
    SourceArea->setToolTip({});
    OutputArea->setToolTip({});
    // These options make sense once a folder is known, so they stay hidden until
    // load_source_folder or load_output_folder shows them.
    cbReadSubfolders->hide();
    cbAllFiles->hide();
    btSavingSettings->hide();
    for (QLineEdit* e : {edMask, edExMask, edExSubfolders, edLog})
        e->clear();
    // Restores the example text, which a configuration loaded in an earlier opening may have
    // replaced.
    edMask->setPlaceholderText(QStringLiteral("Example: *.jpg, my*.tif"));
    cbWriteLog->setChecked(false);
    Controls->begin(session.get());
    set_next_active(false);
    go_to(1);

    // new_ and edit_item are read here, so the caller must set them before the dialog is shown.
    if (new_) {
        setWindowTitle(QStringLiteral("Create new Watch Folder"));
        btSave->setText(QStringLiteral("Create Watch folder"));
    } else {
        setWindowTitle(QStringLiteral("Edit Watch Folder"));
        btSave->setText(QStringLiteral("Save Watch folder"));
        load_settings();
    }
    // push set the accessible name from the first caption; it has to follow the caption just
    // chosen.
    btSave->setAccessibleName(btSave->text());
}

// Single exit for accept, reject and the window's close button. The snapshot is deleted while the
// session still knows its file and folder, and Controls, which was given a raw pointer to the
// session, is released before the session is destroyed.
void TfNewFolder::done(int r)
{
    if (r != QDialog::Accepted) {
        ok1 = false;
        // A chain copied during this opening belongs to nothing once it is
        // cancelled.
        if (session && !session->act_file.empty())
            delete_snapshot(session->act_file, session->folder);
    }
    // Every way out gives the main window its settings back.
    Controls->end();
    session.reset();
    QDialog::done(r);
}

int TfNewFolder::get_length_to_fit(const QString& text, int max_width) const
{
    const QFontMetrics fm(Button1->font());
    int n = int(text.size());
    // Drops one character at a time from the end until the rest fits, but stops at 9 even if that
    // is still too wide. A text of 9 characters or fewer is returned at its full length without
    // measuring.
    while (n > 9 && fm.horizontalAdvance(text.left(n)) > max_width)
        --n;
    return n;
}

// Puts a chosen folder on its button. The visible text may be shortened, so the tooltips and the
// accessible name carry the whole path.
void TfNewFolder::show_folder(QPushButton* b, TFolderDropArea* area, const QString& folder, QLabel* drop,
                              QLabel* icon, QLabel* path)
{
    drop->hide();
    icon->show();
    path->show();
    const std::string shown = shorten_text(folder.toStdString(), get_length_to_fit(folder, kFolderTextWidth));
    b->setText(QString::fromStdString(shown));
    b->setAccessibleName(folder);
    b->setToolTip(folder);
    area->setToolTip(folder);
    set_next_active(true);
}

void TfNewFolder::load_source_folder(const QString& folder)
{
    source_folder_ = folder;
    show_folder(Button1, SourceArea, folder, lbSourceDrop, SourceIcon, lbSourcePath);
    cbReadSubfolders->show();
    cbAllFiles->show();
    // Proposes a log file inside the watched folder and replaces whatever the field held, so a
    // stored log path must be set after this call.
    edLog->setText(QString::fromStdString(plat::with_slash(folder.toStdString()) + "WatchFolderLog.txt"));
}

void TfNewFolder::load_output_folder(const QString& folder)
{
    // Stored even without a session, because go_to decides from this member whether page 3 may be
    // left.
    output_folder_ = folder;
    show_folder(Button7, OutputArea, folder, lbOutputDrop, OutputIcon, lbOutputPath);
    btSavingSettings->show();
    if (session)
        session->load_output_folder(folder.toStdString());
}

void TfNewFolder::load_act(const std::string& file) { Controls->load_act(file); }

// Fills the wizard from edit_item. The order matters: load_source_folder writes a default log path
// that e.log replaces further down, and the configuration must be loaded before the model's save
// places are read.
void TfNewFolder::load_settings()
{
    const TWatchEntry& e = edit_item;
    load_source_folder(QString::fromStdString(e.path));
    load_act(e.act);
    session->cfg_file = e.cfg;
    session->load_config(e.cfg);
    // The configuration went straight into the session, so the controls are brought into line with
    // the model here.
    Controls->follow_model();
    // The list keeps the output folder shortened for display; the snapshot's
    // place holds it whole.
    std::string out = e.output;
    // Falls back to the entry's own output text when the first save place has another option or an
    // empty folder.
    if (!session->model.save_places.empty() && session->model.save_places.front().option == 2 &&
        !session->model.save_places.front().folder.empty())
        out = session->model.save_places.front().folder;
    load_output_folder(QString::fromStdString(out));
    cbReadSubfolders->setChecked(e.read_subfolders == "1");
    edMask->setText(QString::fromStdString(e.mask));
    edExMask->setText(QString::fromStdString(e.ex_mask));
    edExSubfolders->setText(QString::fromStdString(e.ex_subfolders));
    edLog->setText(QString::fromStdString(e.log));
    cbWriteLog->setChecked(e.write_log == "1");
    // Checked just when all three fields are blank. With a mask such as "*.jpg" it is cleared, so
    // Next goes through page 2 and the user sees the mask.
    cbAllFiles->setChecked(plat::trim(e.mask).empty() && plat::trim(e.ex_mask).empty() &&
                           plat::trim(e.ex_subfolders).empty());
}

// The stack counts from 0 and the wizard from 1; go_to makes the opposite conversion.
int TfNewFolder::page() const { return Pages->currentIndex() + 1; }

// Changes the look and the focus of Next but leaves it enabled, because a disabled button would
// not send the click that NextClick answers with a shake. NoFocus keeps the keyboard from stopping
// on it.
void TfNewFolder::set_next_active(bool active)
{
    next_inactive_ = !active;
    static_cast<QGraphicsOpacityEffect*>(btNext->graphicsEffect())->setOpacity(active ? 1.0 : 0.5);
    btNext->setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    // Still clickable (a click shows what is missing), but drawn unavailable.
    ui::set_accessible_dimmed(btNext, !active);
}

// Expects p from 1 to 4, as it indexes the titles without a check. Next gives way to the save
// button on page 4.
void TfNewFolder::go_to(int p)
{
    Pages->setCurrentIndex(p - 1);
    lbPageTitle->setText(QString::fromLatin1(kPageTitles[p - 1]));
    btBack->setVisible(p > 1);
    btNext->setVisible(p < 4);
    btSave->setVisible(p == 4);
    // Page 2 has no case here, so Cancel stays as the previous page left it: visible when coming
    // from page 1, hidden when coming back from page 3.
    if (p == 1)
        btCancel->show();
    else if (p >= 3)
        btCancel->hide();
    // Pages 1 and 3 need a folder before they can be left; the others have no required input.
    if (p == 1)
        set_next_active(!source_folder_.isEmpty());
    else if (p == 3)
        set_next_active(!output_folder_.isEmpty());
    else
        set_next_active(true);
    if (p == 2)
        edMask->setFocus();
}

void TfNewFolder::shake(QWidget* w)
{
    // A second click during a shake is ignored. Otherwise shake_x_ would be taken from a shifted
    // position and the button would come to rest in the wrong place.
    if (shake_timer_->isActive())
        return;
    shaking_ = w;
    shake_x_ = w->x();
    shake_step_ = 0;
    shake_timer_->start();
}

void TfNewFolder::NextClick()
{
    const int p = page();
    if (next_inactive_) {
        // go_to makes Next inactive on pages 1 and 3 alone, so the button to shake is the folder
        // button of one of these two.
        shake(p == 3 ? Button7 : Button1);
        return;
    }
    // With "all files" checked the mask page is skipped: 1 goes to 3. Otherwise the pages run 1,
    // 2, 3, 4.
    if (p == 1)
        go_to(cbAllFiles->isChecked() ? 3 : 2);
    else if (p < 4)
        go_to(p + 1);
}

void TfNewFolder::BackClick()
{
    const int p = page();
    // Mirrors the skip in NextClick, so going back from page 3 does not land on a mask page that
    // was passed over.
    if (p == 3)
        go_to(cbAllFiles->isChecked() ? 1 : 2);
    else if (p > 1)
        go_to(p - 1);
}

void TfNewFolder::choose_source()
{
    const QString folder = choose_folder(this, QStringLiteral("Select folder"), source_folder_);
    // An empty answer keeps the folder chosen before, along with its display.
    if (!folder.isEmpty())
        load_source_folder(folder);
}

void TfNewFolder::choose_output()
{
    const QString folder = choose_folder(this, QStringLiteral("Select output folder"), output_folder_);
    if (!folder.isEmpty())
        load_output_folder(folder);
}

void TfNewFolder::SaveClick()
{
    if (!session)
        return;
    // If the session cannot be saved the wizard stays open with its entries intact.
    if (!Controls->save_session())
        return;
    // Must run before accept, because done destroys the session. The output argument is the
    // button's text, the shortened form that the list shows; load_settings recovers the full
    // folder from the snapshot.
    results = session->watch_results(source_folder_.toStdString(), cbReadSubfolders->isChecked(),
                                     edMask->text().toStdString(), edExMask->text().toStdString(),
                                     edExSubfolders->text().toStdString(), edLog->text().toStdString(),
                                     cbWriteLog->isChecked(), Button7->text().toStdString());
    // Set before accept so that the caller finds it true as soon as the dialog ends; done clears
    // it for any other result.
    ok1 = true;
    accept();
}

} // namespace frontend
