/*
 * Builds a popup menu of file name tags from static tables and puts the tag of a clicked entry
 * into one of four mask boxes of the settings window. show_name_tags creates the form on first
 * use, keeps it in a slot of fMain, and notes in target which box the next click writes to. A
 * click runs InsertIntoERenameMask, which picks the box by target, gets the new text and caret
 * from insert_tag, and closes the popup. So target has to be set before the popup is shown.
 */
#include "frontend/main/upopupfilename.h"

#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uAdditionalSet.h"

#include <QLineEdit>

namespace frontend {

namespace {

// In a separator row all three pointers are null, and the constructor recognises it by name, not
// by tag. The name also becomes the object name that entry() searches for, so it should differ
// from row to row.
struct Tag {
    const char* name;
    const char* text;
    const char* tag; ///< nullptr: a separator
};

const Tag kTopTags[] = {
    {"Label1", "Original filename", "<filename>"},
    {"Label2", "Original extension", "<EXT>"},
    {"Label3", "Counter", "#"},
    {"Label4", "Multipage counter", "<PAGE:page_##>"},
};
const Tag kLowerTags[] = {
    {"Label8", "Image orientation", "<ORIENTATION>"},
    {"Label9", "TIF tag", "<TIF_TAG:#>"},
    {"Label10", "EXIF date time", "<EXIF_DATE_TIME>"},
    {"Label11", "Substring of filename", "<SUBNAME:position;length>"},
    {"Label12", "First characters", "<FIRST:length>"},
    {"Label13", "Last characters", "<LAST:length>"},
    {"Label14", "Subfolder", "<SUBFOLDER:level>"},
    {"Label15", "Skip first characters", "<SKIPFIRST:length>"},
    {"Label16", "Skip last characters", "<SKIPLAST:length>"},
};
// The date and time entries insert their pattern, fixed here so that a
// translated caption never becomes a pattern the engine does not know.
const Tag kDateTags[] = {
    {"Date1", "DD-MM-YY", "<DATE:DD-MM-YY>"},
    {"Date2", "DD-MM-YYYY", "<DATE:DD-MM-YYYY>"},
    {"Date3", "DD-MMM-YYYY", "<DATE:DD-MMM-YYYY>"},
    {"Date4", "DD-MMM-YY", "<DATE:DD-MMM-YY>"},
    {"Date5", "MM-DD-YY", "<DATE:MM-DD-YY>"},
    {"Date6", "MM-DD-YYYY", "<DATE:MM-DD-YYYY>"},
    {"Date7", "MMM-DD-YY", "<DATE:MMM-DD-YY>"},
    {"Date8", "MM-DD-YYYY", "<DATE:MM-DD-YYYY>"},
    {"Date9", "YYYYMMDD", "<DATE:YYYYMMDD>"},
    {nullptr, nullptr, nullptr},
    {"ODate1", "DD-MM-YY (original file)", "<O_DATE:DD-MM-YY>"},
    {"ODate2", "DD-MM-YYYY (original file)", "<O_DATE:DD-MM-YYYY>"},
    {"ODate3", "DD-MMM-YYYY (original file)", "<O_DATE:DD-MMM-YYYY>"},
    {"ODate4", "DD-MMM-YY (original file)", "<O_DATE:DD-MMM-YY>"},
    {"ODate5", "MM-DD-YYYY (original file)", "<O_DATE:MM-DD-YYYY>"},
    {"ODate6", "MMM-DD-YY (original file)", "<O_DATE:MMM-DD-YY>"},
    {"ODate7", "MM-DD-YYYY (original file)", "<O_DATE:MM-DD-YYYY>"},
    {"ODate8", "YYYYMMDD (original file)", "<O_DATE:YYYYMMDD>"},
    {"ODate9", "MM-DD-YY (original file)", "<O_DATE:MM-DD-YY>"},
};
const Tag kTimeTags[] = {
    {"Time1", "hh-mm", "<TIME:hh-mm>"},
    {"Time2", "hh-mm-ss", "<TIME:hh-mm-ss>"},
    {"Time3", "hh-mm-ss-zzz", "<TIME:hh-mm-ss-zzz>"},
    {"Time4", "hhmmsszzz", "<TIME:hhmmsszzz>"},
    {nullptr, nullptr, nullptr},
    {"OTime1", "hh-mm (original file)", "<O_TIME:hh-mm>"},
    {"OTime2", "hh-mm-ss (original file)", "<O_TIME:hh-mm-ss>"},
    {"OTime3", "hh-mm-ss-zzz (original file)", "<O_TIME:hh-mm-ss-zzz>"},
    {"OTime4", "hhmmsszzz (original file)", "<O_TIME:hhmmsszzz>"},
};
const Tag kExifTags[] = {
    {"Exif1", "Copyright", "<EXIF_COPYRIGHT>"},
    {"Exif2", "Camera Make", "<EXIF_MAKE>"},
    {"Exif3", "Camera Model", "<EXIF_MODEL>"},
    {"Exif4", "Date Time Picture Taken", "<EXIF_DATE_TIME>"},
};

} // namespace

// A caret outside the text is pulled to the nearest end, so a negative one prepends and one that
// is too large appends. Text "ab#" with caret 2 and tag "<EXT>" gives "ab<EXT>#" and caret 7.
QString insert_tag(const QString& text, int& caret, const QString& tag)
{
    const int p = std::clamp(caret, 0, static_cast<int>(text.size()));
    caret = p + static_cast<int>(tag.size());
    return text.left(p) + tag + text.mid(p);
}

TfPopupFileName::TfPopupFileName(QWidget* owner)
    : TPopupForm(owner, QStringLiteral("fPopupFileName"), kClosePopupFileName)
{
    set_flips_at_right_edge(true);
    auto add = [this](TPopupPanel* panel, const auto& tags) {
        for (const Tag& t : tags) {
            if (!t.name) {
                panel->add_separator();
                continue;
            }
            // The click handler captures its own copy of this string, because the local is gone by
            // the time the entry is clicked.
            const QString tag = QString::fromLatin1(t.tag);
            TPopupEntry* e = panel->add_entry(QString::fromLatin1(t.name), QString::fromLatin1(t.text));
            connect(e, &TPopupEntry::clicked, this, [this, tag] { InsertIntoERenameMask(tag); });
        }
    };
    TPopupPanel* top = add_panel(QStringLiteral("FileName"));
    add(top, kTopTags);
    // The numbers 1, 2 and 3 follow the order of this list and must match the add_submenu calls
    // below: Date, Time, EXIF.
    int number = 1;
    for (auto [name, text] : {std::pair{"Label5", "Date"}, {"Label6", "Time"}, {"Label7", "EXIF"}})
        top->add_entry(QString::fromLatin1(name), QString::fromLatin1(text), TPopupEntry::Kind::submenu)
            ->set_submenu(number++);
    add(top, kLowerTags);
    add(add_submenu(1, QStringLiteral("MenuDate")), kDateTags);
    add(add_submenu(2, QStringLiteral("MenuTime")), kTimeTags);
    add(add_submenu(3, QStringLiteral("MenuExif")), kExifTags);
}

TPopupEntry* TfPopupFileName::entry(const QString& name) const { return findChild<TPopupEntry*>(name); }

void TfPopupFileName::InsertIntoERenameMask(const QString& tag)
{
    // The box stays null without a settings window or with a target outside 1 to 4. Nothing is
    // inserted then, but the popup still closes.
    QLineEdit* box = nullptr;
    if (fAdditional)
        switch (target) {
        case 1: box = fAdditional->edPrefix; break;
        case 2: box = fAdditional->edMask; break;
        case 3: box = fAdditional->edSuffix; break;
        case 4: box = fAdditional->edThumbMask; break;
        default: break;
        }
    if (box) {
        // With a selection the tag goes in front of the selected text. setText moves the cursor to
        // the end, so the caret that insert_tag hands back is set again afterwards.
        int caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
        box->setFocus();
        box->setText(insert_tag(box->text(), caret, tag));
        box->setCursorPosition(caret);
    }
    close1 = false;
    MyClose();
}

void show_name_tags(QWidget* button, int target)
{
    if (!fMain || !button)
        return;
    // A reference, so the new form is stored in fMain's own slot. The QPointer turns null when the
    // form is destroyed, and the next call then builds another.
    QPointer<QWidget>& slot = fMain->popup_form(kClosePopupFileName);
    if (!slot)
        slot = new TfPopupFileName(fMain);
    auto* popup = static_cast<TfPopupFileName*>(slot.data());
    popup->close_menus();
    // One popup serves the buttons of all boxes, so the target is renewed at each opening.
    popup->target = target;
    popup->show_at(button->mapToGlobal(QPoint(button->width() + 2, 0)));
}

std::function<void(QWidget*, int)> open_name_tags = show_name_tags;

} // namespace frontend
