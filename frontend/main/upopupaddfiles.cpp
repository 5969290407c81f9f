/*
 * Builds the three small menus that act on the main window's file list and carries out their
 * choices. The constructors route the entries' clicks through run_entry, so a popup is already
 * hidden when its action opens a dialog or changes the list. The popups keep no copy of the state:
 * they read and change the list and settings held by fMain, and the actions that edit the list
 * directly refresh the main window themselves.
 */
#include "frontend/main/upopupaddfiles.h"

#include "frontend/main/file_list.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/ufileselect.h"
#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/text.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

namespace frontend {

namespace {

const QString kListFilter = QStringLiteral("Text files (.txt) (*.txt)");

} // namespace

// The emptiness test comes first and stops the write, so saving an empty list returns false and
// leaves an existing file of that name as it was.
bool write_list_file(const std::string& file, const std::vector<std::string>& paths)
{
    return !paths.empty() && plat::write_lines(file, paths, plat::TextEncoding::Utf16LEBom);
}

// A read failure comes back as an empty vector rather than an error, so LoadListClick treats it
// like a file without lines and adds nothing.
std::vector<std::string> read_list_file(const std::string& file)
{
    const std::optional<std::string> text = plat::read_text_file(file, plat::TextEncoding::Utf16LE);
    return text ? plat::split_lines(*text) : std::vector<std::string>{};
}

std::function<QString(QWidget*)> TfPopupAddFiles::open_list_dialog = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), kListFilter);
};

std::function<QString(QWidget*)> TfPopupAddFiles::save_list_dialog = [](QWidget* owner) {
    QString name = QFileDialog::getSaveFileName(owner, QString(), QString(), kListFilter);
    // A cancelled dialog's empty name must stay empty: with the suffix added, SaveListClick would
    // take it for a chosen file called ".txt".
    if (!name.isEmpty() && !name.contains(QLatin1Char('.')))
        name += QStringLiteral(".txt");
    return name;
};

TfPopupAddFiles::TfPopupAddFiles(QWidget* owner)
    : TPopupForm(owner, QStringLiteral("fPopupAddFiles"), kClosePopupAddFiles)
{
    TPopupPanel* panel = add_panel(QStringLiteral("AddFiles"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Add files..."));
    Label3 = panel->add_entry(QStringLiteral("Label3"), QStringLiteral("Add folder..."));
    Label4 = panel->add_entry(QStringLiteral("Label4"), QStringLiteral("Advanced file select..."));
    panel->add_separator();
    Label5 = panel->add_entry(QStringLiteral("Label5"), QStringLiteral("Load from text file..."));
    Label6 = panel->add_entry(QStringLiteral("Label6"), QStringLiteral("Save to text file as..."));
    // The member pointer is captured by value, because the click comes after the constructor's
    // locals are gone.
    auto on = [this](TPopupEntry* e, void (TfPopupAddFiles::*run)()) {
        connect(e, &TPopupEntry::clicked, this, [this, run] { run_entry([this, run] { (this->*run)(); }); });
    };
    connect(Label1, &TPopupEntry::clicked, this, [this] {
        run_entry([] {
            fMain->add_files();
            emit fMain->files_added();
        });
    });
    on(Label3, &TfPopupAddFiles::AddFolderClick);
    on(Label4, &TfPopupAddFiles::AdvancedClick);
    on(Label5, &TfPopupAddFiles::LoadListClick);
    on(Label6, &TfPopupAddFiles::SaveListClick);
}

void TfPopupAddFiles::AddFolderClick()
{
    const QString folder = choose_folder(fMain, QStringLiteral("Select folder"), QString());
    if (folder.isEmpty())
        return;
    fMain->add_folder(folder.toStdString(), false);
}

void TfPopupAddFiles::AdvancedClick()
{
    TfFileSelect* dialog = file_select_form();
    dialog->exec();
    if (!dialog->ok1)
        return;
    // add_folder is handed only the path and a flag, so the filter has to be in fMain before the
    // call.
    fMain->adv_filter = dialog->filter();
    fMain->add_folder(dialog->Edit1->text().toStdString(), true);
}

void TfPopupAddFiles::LoadListClick()
{
    const QString file = open_list_dialog(fMain);
    if (!file.isEmpty()) {
        const std::vector<std::string> lines = read_list_file(file.toStdString());
        if (!lines.empty()) {
            fMain->ListBox1->show();
            fMain->files->BeginUpdate();
            int n = 0;
            for (const std::string& line : lines) {
                fMain->add_file(line);
                // Every hundredth line refreshes the actions and lets waiting events run, so the
                // window can react during a long load. For 250 lines that is after 100 and 200;
                // the calls below the loop cover the last 50.
                if (++n % 100 == 0) {
                    fMain->update_files_actions();
                    QApplication::processEvents();
                }
            }
            fMain->files->EndUpdate();
            fMain->update_files_actions();
            fMain->update_listbox();
        }
    }
    // Reached after a cancelled dialog or an empty file too, so the signal does not prove that
    // something was added.
    emit fMain->files_added();
}

void TfPopupAddFiles::SaveListClick()
{
    const QString file = save_list_dialog(fMain);
    if (file.isEmpty())
        return;
    std::vector<std::string> paths;
    for (int i = 0; i < fMain->files->count(); ++i)
        paths.push_back(get_path_from_hint(fMain->files->item(i).hint));
    write_list_file(file.toStdString(), paths);
}

TfPopupDetails::TfPopupDetails(QWidget* owner) : TPopupForm(owner, QStringLiteral("fPopupDetails"), kClosePopupDetails)
{
    TPopupPanel* panel = add_panel(QStringLiteral("Details"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Details"));
    Label3 = panel->add_entry(QStringLiteral("Label3"), QStringLiteral("Thumbnails"));
    connect(Label1, &TPopupEntry::clicked, this, [this] { run_entry([] { fMain->set_detail_mode(true); }); });
    connect(Label3, &TPopupEntry::clicked, this, [this] { run_entry([] { fMain->set_detail_mode(false); }); });
}

void TfPopupDetails::FormShow()
{
    TPopupForm::FormShow();
    // The two marks are opposites of one flag, so exactly one choice is marked; without a main
    // window both stay plain.
    Label1->set_marked(fMain && fMain->detail_mode);
    Label3->set_marked(fMain && !fMain->detail_mode);
}

TfPopupListBox::TfPopupListBox(QWidget* owner) : TPopupForm(owner, QStringLiteral("fPopupListBox"), kClosePopupListBox)
{
    TPopupPanel* panel = add_panel(QStringLiteral("ListBox"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Remove selected "));
    Label2 = panel->add_entry(QStringLiteral("Label2"), QStringLiteral("Remove all"));
    panel->add_separator();
    Label3 = panel->add_entry(QStringLiteral("Label3"), QStringLiteral("Show preview"));
    connect(Label1, &TPopupEntry::clicked, this, [this] { run_entry([] { fMain->Del1Execute(); }); });
    connect(Label2, &TPopupEntry::clicked, this, [this] { run_entry([this] { RemoveAllClick(); }); });
    connect(Label3, &TPopupEntry::clicked, this, [this] { run_entry([this] { ShowPreviewClick(); }); });
}

void TfPopupListBox::FormShow()
{
    TPopupForm::FormShow();
    Label3->set_marked(fMain && fMain->MainSettings && fMain->MainSettings->preview_on_step1);
}

void TfPopupListBox::RemoveAllClick()
{
    {
        // The list and the selected index change under one lock, so no other holder of it meets an
        // index into a list already emptied. The inner braces release it before the two refreshes,
        // which run unlocked.
        plat::Lock lock(*fMain->CS_block_list);
        fMain->files->clear();
        selected_index = -1;
    }
    fMain->update_files_actions();
    fMain->update_listbox();
}

void TfPopupListBox::ShowPreviewClick()
{
    // A reference, so flipping it changes the setting itself. Only turning the preview on emits
    // files_added.
    bool& on = fMain->MainSettings->preview_on_step1;
    on = !on;
    Label3->set_marked(on);
    if (on)
        emit fMain->files_added();
}

} // namespace frontend
