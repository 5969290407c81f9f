/*
 * Collects a window's texts into key and value lines, writes them to an INI section, and puts
 * translated values back into the window at run time. The two directions share a format: a
 * component's object name, a dot and Text, Hint or Items, with Caption for the window title, so a
 * change on one side must be matched on the other. get_lines fills lines and write_to_file then
 * saves them; set_lang does not use lines and reads the language's file afresh on each call.
 */
#include "frontend/main/ulangs.h"

#include "frontend/main/declare_new.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <stdexcept>

#ifndef TERVALON_SUPPORT_EMAIL
// A build can define its own value. It must be a string literal, because it is joined to the
// neighbouring literal in engine_message_lines.
#define TERVALON_SUPPORT_EMAIL "support@tervalon.com"
#endif

namespace frontend {

std::unique_ptr<TLangs> global_langs;

namespace {

constexpr int kMaxItems = 500;

// Both ends are included and width pads with zeros: ("Label_", 1, 27, 3) runs from Label_001 to
// Label_027. A width of 0 leaves the number as it is.
QStringList numbered(const QString& stem, int first, int last, int width = 0)
{
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << stem + QString::number(n).rightJustified(width, QLatin1Char('0'));
    return out;
}

// Components whose texts are set at run time or are not words (numbers,
// sizes, names): never collected, per window.
const QStringList& excluded_components(const QString& form)
{
    // Built once, on the first call. Names are matched with their exact case, and the list affects
    // collecting alone: set_lang still applies a line for an excluded component if the file has
    // one.
    static const std::map<QString, QStringList> table = [] {
        const QStringList lens = {"Label1", "Label81", "Label82", "Label83"};
        std::map<QString, QStringList> t = {
            {"fMain", {"btnLangs", "ButtonApplyLang", "LabelTitle", "Label2", "Label5", "Label6"}},
            {"fAbout",
             {"Label2", "Label4", "Label7", "Label9", "Label11", "Label13", "Label16", "Label18", "Label19", "Label20"}},
            {"fAdditional",
             numbered("Button", 1, 9) + QStringList{"Label18", "btnThFolder", "Label191", "Label181", "Label7", "lbDpi1",
                                                    "Label9", "lbDpi", "cbThreeSamples", "cbOneSample"}},
            {"fFileSelect", {"Button1", "Edit3", "Edit4"}},
            {"fFormatSet", QStringList{"Edit3", "Label18", "Button2", "Label25", "Label28", "Label9", "Label3",
                                       "Label5", "Label7", "Label12", "Button1", "Label181", "Label14", "Label39",
                                       "Label46", "Label47"} +
                               numbered("Label_", 1, 27, 3) + QStringList{"ComboBox5"}},
            {"fColorDialog", {"Label1", "Label2", "Label3", "Edit1", "Edit2", "Edit3"}},
            {"fLoadingSettings", {"Label35", "Label73", "Label74", "Label20", "Label21", "Label1", "Button1", "Button3"}},
            {"fNewEditPLTColors", {"Edit2"}},
            {"fSaveToPanel", {"Edit3", "Button2"}},
            {"fNewFolder", {"Button4"}},
            {"fWarning", {"Label1"}},
            {"fPreview", {"Label1", "Label3", "Label4", "Label5", "Edit1", "Edit2", "ComboBox1"}},
            {"fAntiAliasing", {"Label2", "Label5", "Label6"}},
            {"fWhiteBalance", {"Edit1"}},
            {"fStylize", {"Label41"}},
            {"fTextWatermark", {"Label178", "Edit1", "lbTWatermarkX", "lbTWatermarkY"}},
            {"fStaticBackground", {"Label1", "Label41", "btnWatermarkBrowse", "Edit1", "lbWatermarkX", "lbWatermarkY"}},
            {"fImageWatermark",
             {"Label1", "Label2", "Label41", "btnWatermarkBrowse", "Edit1", "lbWatermarkX", "lbWatermarkY"}},
            {"fSquare", {"Edit1"}},
            {"fSharp", {"Label5", "Label6", "Label131"}},
            {"fShadow", {"Edit1", "Edit2"}},
            {"fRotate", {"Edit1"}},
            {"fSelectiveColorChange", {"Label3", "Label6", "Label7", "Edit1", "Edit2"}},
            {"fResize", {"edResizeWidth", "edResizeHeight", "edRes"}},
            {"fPrimitives", {"Edit1", "Edit2", "lbX", "lbY", "lbW", "lbH"}},
            {"fPhotoFilter", {"Label1", "Label6", "Label7", "Edit1"}},
            {"fNoise", {"Label5", "Label6", "Label131"}},
            {"fBlur", {"Label5", "Label6", "Label131"}},
            {"fLens", lens},
            {"fGammaCorrection", lens},
            {"fExposure", lens},
            {"fJpegResize", {"Label4"}},
            {"fJpeg", {"Label1", "Label2", "Label81", "Label83", "Label87", "Label89"}},
            {"fImageReplace", {"Button1", "Button27"}},
            {"fHueSaturation", {"Label1", "Label2", "Label52", "Label53", "Label54", "Label62", "Label63", "Label64"}},
            {"fColorBalance",
             {"Label1", "Label2", "Label3", "Label5", "Label6", "Label7", "Label11", "Label12", "Label13", "Label16",
              "Label17", "Label18"}},
            {"fClone", {"edCanvasWidth", "edCanvasHeight", "edRes", "EditColor"}},
            {"fCanvasSize", {"edCanvasWidth", "edCanvasHeight", "edRes", "Edit1"}},
            {"fBorder", {"Edit1"}},
            {"fAutoRotate", {"Edit1"}},
            {"fAutoCrop", {"Label185", "Edit1"}},
            {"fBC", {"Label1", "Label2", "Label81", "Label82", "Label83", "Label87", "Label88", "Label89"}},
            {"fBackgroundChange", {"Label3", "Label6", "Label7", "Button27", "Edit1"}},
            {"fAutoEnhance", {"Label1", "Label81", "Label83"}},
        };
        return t;
    }();
    // A reference is returned, so the empty answer for an unlisted window must outlive the call
    // too.
    static const QStringList none;
    auto it = table.find(form);
    return it == table.end() ? none : it->second;
}

// The windows' plain buttons; check boxes, radio buttons and the controls
// that draw themselves are other kinds.
bool is_button(const QObject* c) { return qobject_cast<const QPushButton*>(c) || qobject_cast<const QToolButton*>(c); }

// Applies the value to the first matching kind; a component of another kind, a combo box for one,
// is left alone.
void set_text(QObject* c, const QString& value)
{
    if (auto* e = qobject_cast<QLineEdit*>(c))
        e->setText(value);
    else if (auto* b = qobject_cast<QRadioButton*>(c))
        b->setText(value);
    else if (auto* b = qobject_cast<QCheckBox*>(c))
        b->setText(value);
    else if (auto* l = qobject_cast<QLabel*>(c))
        l->setText(value);
    else if (auto* h = qobject_cast<ui::HeaderItem*>(c))
        h->setText(value);
    else if (is_button(c))
        static_cast<QAbstractButton*>(c)->setText(value);
}

void set_hint(QObject* c, const QString& value)
{
    if (!is_button(c))
        return;
    // is_button has let only push and tool buttons through, and both derive from QAbstractButton,
    // so the cast holds.
    auto* b = static_cast<QAbstractButton*>(c);
    // A button that shows only an icon is named by its hint.
    if (b->text().isEmpty())
        b->setAccessibleName(value);
    b->setToolTip(value);
}

void set_items(QComboBox* box, const QString& value)
{
    const QStringList items = split_lang_items(value);
    // Translating must neither fire the box's change handler nor lose the choice.
    const QSignalBlocker quiet(box);
    // The choice is kept by position, read here because clear() resets it; translated items must
    // therefore stay in the original order.
    const int selected = box->currentIndex();
    if (items.isEmpty())
        return;
    // clear() also drops any data attached to the items; the texts alone are put back.
    box->clear();
    box->addItems(items);
    // Index 4 in a translation with three items gives -1, which is no selection.
    box->setCurrentIndex(selected < box->count() ? selected : -1);
}

} // namespace

std::string language_file(const std::string& language)
{
    // app_folder is joined as it is, so it has to end in a slash; the fallback gets one from
    // with_slash.
    const std::string folder = (app_folder.empty() ? plat::with_slash(plat::program_folder()) : app_folder) + "Languages/";
    const std::string wanted = language + ".lng";
    if (plat::file_exists(folder + wanted))
        return folder + wanted;
    // The exact name was not found, which on a case-sensitive file system may be down to case, so
    // the folder is searched. The first match in listing order wins.
    for (const std::string& name : plat::list_folder(folder))
        if (plat::iequals(name, wanted) && plat::file_exists(folder + name))
            return folder + name;
    // The path of a missing file is returned rather than an empty string; set_lang checks for the
    // file itself.
    return folder + wanted;
}

// Stands in for reading the controls when get_lines has no window. Language files are matched by
// these keys, so renaming one orphans its existing translations.
std::vector<TLangLine> log_window_lines()
{
    return {
        {"advViewLog.Text", "View log file..."},
        {"AdvShowFiles.Text", "Show converted files..."},
        {"AdvStop.Text", "Stop"},
        {"AdvClose.Text", "Close"},
        {"HeaderItem1.Text", "Name"},
        {"HeaderItem2.Text", "Status"},
        {"HeaderItem3.Text", "Progress"},
        {"HeaderItem4.Text", "Processing time"},
        {"Label3.Text", "Done"},
        {"Label4.Text", "sec."},
        {"Label5.Text", "Fail"},
        {"Label6.Text", "Converting..."},
        {"Label9.Text", "Stopped"},
        {"Label10.Text", "Waiting..."},
    };
}

// Label10 to Label13 and their "_new" namesakes are separate keys with unrelated texts, so neither
// set can replace the other.
std::vector<TLangLine> engine_message_lines()
{
    return {
        {"Label1.Text", "Starting..."},
        {"Label2.Text", "The conversion has been completed."},
        {"Label3.Text", "of"},
        {"Label4.Text", "files were successfully processed."},
        {"Label5.Text", "Thank you for using Tervalon!"},
        {"Label8.Text", "Reading file..."},
        {"Label10.Text", "Format is not supported by Tervalon, please contact " TERVALON_SUPPORT_EMAIL},
        {"Label11.Text", "Fail"},
        {"Label12.Text", "Error:"},
        {"Label13.Text", "Applying editing actions:"},
        {"Label14.Text", "Converting to"},
        {"Label15.Text", "Done"},
        {"Label16.Text", "Saving result to:"},
        {"Label17.Text", "was skipped"},
        {"Label18.Text", "Converting from"},
        {"Label19.Text", "to"},
        {"Label20.Text", "Moving original file to:"},
        {"Label21.Text", "Deleting file:"},
        {"Label22.Text", "File"},
        {"Label23.Text", "Skipped"},
        {"Label24.Text", "Page"},
        {"Label25.Text", "Could not read file"},
        {"Label26.Text", "Could not apply editing action(s)"},
        {"Label27.Text", "Could not convert file"},
        {"Label28.Text", "Saving thumbnail to:"},
        {"Label10_new.Text", "Warning: Access to Tervalon Temp folder"},
        {"Label11_new.Text", "is denied."},
        {"Label12_new.Text", "Some files would not be converted. To change the Temp folder"},
        {"Label13_new.Text", "select Menu->Saving Settings->Additional saving settings->Temp folder."},
        {"Label29.Text", "File info:"},
        {"Label30.Text", "Processing time:"},
        {"Label31.Text", "Total processing time:"},
        {"Label32.Text", "min."},
        {"Label33.Text", "sec."},
    };
}

// Cuts at semicolons: "Bytes;Kb;Mb;" gives three items, the closing semicolon adding none. Spaces
// are trimmed at the two ends of the whole value, not around each item, so "A; B" gives "A" and "
// B".
QStringList split_lang_items(const QString& value)
{
    QString rest = value.trimmed();
    QStringList items;
    while (items.size() < kMaxItems) {
        // -1 means no semicolon is left, 0 that an item is empty: "A;;B" gives "A" and ";B".
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        // An empty item would follow: the rest, semicolons included, is the last one.
        if (semi <= 0)
            break;
        items << rest.left(semi);
        rest.remove(0, semi + 1);
    }
    // After 500 items the remaining text is dropped, not joined to the last one.
    if (!rest.isEmpty() && items.size() < kMaxItems)
        items << rest;
    return items;
}

void TLangs::get_lines(const QWidget* form)
{
    // Old lines go first, so one object can collect window after window, as long as each result is
    // written before the next call.
    lines.clear();
    if (!form) {
        lines = log_window_lines();
        return;
    }
    const QString form_id = form->objectName();
    // Skips an empty text, and one equal to the component's own name, which is no wording to
    // translate.
    auto add = [this](const QString& name, const QString& key, const QString& value) {
        if (!value.isEmpty() && value != name)
            lines.push_back({key, value});
    };
    // The main window's title is not collected, though set_lang would apply a Caption line for it.
    if (form_id != QLatin1String("fMain"))
        add(form_id, QStringLiteral("Caption"), form->windowTitle());
    const QStringList& excluded = excluded_components(form_id);
    for (QObject* c : ui::components(form)) {
        const QString name = c->objectName();
        if (excluded.contains(name))
            continue;
        // Each kind is tested on its own: one component may give several lines.
        if (auto* h = qobject_cast<ui::HeaderItem*>(c))
            add(name, name + ".Text", h->text());
        if (auto* box = qobject_cast<QComboBox*>(c); box && box->count() > 0) {
            QString items;
            // Empty items are left out because split_lang_items stops cutting at one. An item such
            // as "A;B" would come back as two items.
            for (int i = 0; i < box->count(); ++i)
                if (!box->itemText(i).isEmpty())
                    items += box->itemText(i) + ';';
            add(name, name + ".Items", items);
        }
        if (auto* e = qobject_cast<QLineEdit*>(c))
            add(name, name + ".Text", e->text());
        if (auto* r = qobject_cast<QRadioButton*>(c))
            add(name, name + ".Text", r->text());
        if (auto* l = qobject_cast<QLabel*>(c))
            add(name, name + ".Text", l->text());
        // cbApply is skipped by name in whichever window it appears, unlike the names in the
        // per-window table.
        if (auto* k = qobject_cast<QCheckBox*>(c); k && name != QLatin1String("cbApply"))
            add(name, name + ".Text", k->text());
        // A button can give two lines; for one with just an icon the empty text is dropped and the
        // hint remains.
        if (is_button(c)) {
            const auto* b = static_cast<const QAbstractButton*>(c);
            add(name, name + ".Text", b->text());
            add(name, name + ".Hint", b->toolTip());
        }
    }
}

void TLangs::write_to_file(const std::string& file_name, const QString& section) const
{
    if (lines.empty())
        return;
    // The encoding has to match the one set_lang loads with.
    plat::IniFile ini(file_name, plat::TextEncoding::Utf16LE);
    const std::string sec = section.toStdString();
    for (const TLangLine& line : lines)
        ini.write_string(sec, line.key.toStdString(), line.value.toStdString());
    if (!ini.update_file())
        throw std::runtime_error("Could not write the language file " + file_name);
}

// Goes through the file's lines, not the window's components, so a text the file does not mention
// stays as it is at that moment. Any exception ends the work quietly, so a bad language file does
// not stop the caller.
void TLangs::set_lang(QWidget* form, const std::string& language) const
{
    if (!form)
        return;
    try {
        const std::string file = language_file(language);
        plat::IniFile ini;
        if (!plat::file_exists(file) || !ini.load(file, plat::TextEncoding::Utf16LE))
            return;
        // Names are lowered here and again at the lookup, so "button1.text" in a file finds
        // Button1.
        QHash<QString, QObject*> by_name;
        for (QObject* c : ui::components(form))
            if (const QString k = c->objectName().toLower(); !by_name.contains(k))
                by_name.insert(k, c); // the first of a repeated name wins
        for (const auto& [raw_key, raw_value] : ini.read_section_values(form->objectName().toStdString())) {
            const QString key = QString::fromStdString(raw_key);
            const QString value = QString::fromStdString(raw_value);
            const qsizetype dot = key.indexOf(QLatin1Char('.'));
            // Without a dot, Caption is the one key with a meaning; others of that sort are
            // skipped.
            if (dot < 0) {
                if (key.compare(QLatin1String("caption"), Qt::CaseInsensitive) == 0)
                    form->setWindowTitle(value);
                continue;
            }
            // The name ends at the first dot: "Button1.Hint" splits into button1 and hint. value()
            // gives null for an unknown name.
            QObject* c = by_name.value(key.left(dot).toLower());
            if (!c)
                continue;
            const QString property = key.mid(dot + 1).toLower();
            if (property == QLatin1String("text"))
                set_text(c, value);
            else if (property == QLatin1String("hint"))
                set_hint(c, value);
            else if (property == QLatin1String("items"))
                if (auto* box = qobject_cast<QComboBox*>(c))
                    set_items(box, value);
        }
    } catch (...) {
        // What was applied stays; everything else keeps its English text.
    }
}

} // namespace frontend
