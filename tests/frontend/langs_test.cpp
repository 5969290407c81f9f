// Interface languages: what a window gives to a language file, what a
// language file changes on a window, and the English file the main window
// writes of itself.
#include "frontend_env.h"

#include "frontend/main/ulangs.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uLoadingSettingsPanel.h"
#include "frontend/settings/uNewEditPLTColorsNew.h"
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace frontend;

namespace {

// A window with one component of every kind a language file reaches.
struct TestWindow {
    // The form is the parent of the controls below, directly or through the label, and deletes
    // them with itself. The raw pointers are therefore never deleted here and are valid only as
    // long as the struct lives.
    QWidget form;
    QLabel* label;
    QPushButton* button;
    QCheckBox* check;
    QRadioButton* radio;
    QLineEdit* edit;
    QComboBox* combo;
    ui::HeaderItem* header;
    QLabel* style_text;

    TestWindow()
    {
        // The object name is what picks the section of a language file: this window reads [fTest].
        // The names of the controls are the keys within it.
        form.setObjectName("fTest");
        form.setWindowTitle("Test window");
        label = make<QLabel>("Label1", "Hello");
        make<QLabel>("Label2", "Label2"); // still its own name: nothing to translate
        button = make<QPushButton>("Button1", "Go");
        button->setToolTip("Start it");
        check = make<QCheckBox>("CheckBox1", "Option");
        // The text differs from the name, yet CollectsEveryKindOnce expects no line for this box,
        // so get_lines has to leave it out.
        make<QCheckBox>("cbApply", "Apply");
        radio = make<QRadioButton>("RadioButton1", "Either");
        edit = make<QLineEdit>("Edit1", "typed");
        combo = new QComboBox(&form);
        combo->setObjectName("ComboBox1");
        // The empty item in the middle is dropped on collecting: the expected line is
        // "One;Three;".
        combo->addItems({"One", "", "Three"});
        // A combo box without items gives no line at all.
        auto* empty = new QComboBox(&form);
        empty->setObjectName("ComboBox2");
        header = new ui::HeaderItem(&form, "HeaderItem1", "Name");
        // A part of a control's look is no component.
        style_text = new QLabel("Styled", label);
        // The mark makes it a part of the label's look. It must neither be collected nor take the
        // Text1.Text line of a language file.
        ui::mark_style_element(style_text, "Text1");
    }

    // T needs a constructor from a text and a parent, which the label, button and edit classes
    // used here share. QComboBox has none, so the combo boxes are built by hand.
    template <class T>
    T* make(const char* name, const char* text)
    {
        auto* w = new T(QString::fromUtf8(text), &form);
        w->setObjectName(name);
        return w;
    }
};

using Langs = FrontEnv;

TEST_F(Langs, CollectsEveryKindOnce)
{
    TestWindow w;
    TLangs langs;
    langs.get_lines(&w.form);
    // The whole vector is compared, so the order counts as well: the caption first, then the
    // controls as they were created, a text before its hint. A surplus line fails too.
    const std::vector<TLangLine> want = {
        {"Caption", "Test window"},     {"Label1.Text", "Hello"},         {"Button1.Text", "Go"},
        {"Button1.Hint", "Start it"},   {"CheckBox1.Text", "Option"},     {"RadioButton1.Text", "Either"},
        {"Edit1.Text", "typed"},        {"ComboBox1.Items", "One;Three;"}, {"HeaderItem1.Text", "Name"},
    };
    EXPECT_EQ(langs.lines, want);

    // Without a window get_lines gives a fixed list of its own. It replaces the nine lines
    // collected before, as the new first line shows.
    langs.get_lines(nullptr);
    ASSERT_EQ(langs.lines.size(), 14u);
    EXPECT_EQ(langs.lines.front(), (TLangLine{"advViewLog.Text", "View log file..."}));
    EXPECT_EQ(langs.lines.back(), (TLangLine{"Label10.Text", "Waiting..."}));
}

TEST_F(Langs, AppliesAFileWithoutFiringHandlers)
{
    // The file mixes lines that must work, some with keys in another case, with lines that must do
    // nothing: another window's section, a hint for a label that has none, a control that does not
    // exist, items for an edit and a text for a style part.
    write_language("Deutsch.lng",
                   "[fOther]\nLabel1.Text=Wrong window\n"
                   "[fTest]\nCaption=Testfenster\nlabel1.text=Hallo\nButton1.Hint=Starte es\nLabel1.Hint=ignored\n"
                   "CheckBox1.TEXT=Wahl\nComboBox1.Items=Eins;Zwei;Drei;\nHeaderItem1.Text=Name2\n"
                   "Missing.Text=zz\nEdit1.Items=A;B;\nText1.Text=not a component\n");
    TestWindow w;
    // The choice is made before the spy is attached, so this change is not counted.
    w.combo->setCurrentIndex(2);
    QSignalSpy changed(w.combo, &QComboBox::currentIndexChanged);
    TLangs langs;
    langs.set_lang(&w.form, "deutsch"); // the file's name matches without regard to case
    EXPECT_EQ(w.form.windowTitle(), "Testfenster");
    EXPECT_EQ(w.label->text(), "Hallo");
    EXPECT_EQ(w.label->toolTip(), "");
    EXPECT_EQ(w.button->toolTip(), "Starte es");
    EXPECT_EQ(w.check->text(), "Wahl");
    EXPECT_EQ(w.header->text(), "Name2");
    EXPECT_EQ(w.edit->text(), "typed");
    EXPECT_EQ(w.style_text->text(), "Styled");
    ASSERT_EQ(w.combo->count(), 3);
    EXPECT_EQ(w.combo->itemText(0), "Eins");
    // Refilling a combo box normally loses its choice and emits signals on the way. The index must
    // be 2 again, now on "Drei", and no handler may have heard of it.
    EXPECT_EQ(w.combo->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 0);

    // No file of that language: everything stays as it is.
    TestWindow english;
    // The language is looked up by the name of its file, so "german" does not find Deutsch.lng.
    langs.set_lang(&english.form, "german");
    EXPECT_EQ(english.label->text(), "Hello");
    EXPECT_EQ(english.form.windowTitle(), "Test window");
}

TEST_F(Langs, TheOptionFormsExistFromTheStartAndTakeTheChosenLanguage)
{
    // The pen editor has a section of its own, although it is reached through the reading options
    // form.
    write_language("Deutsch.lng", "[fLoadingSettings]\ncbSkipBlank.Text=Leere Seiten auslassen\n"
                                  "[fNewEditPLTColors]\nLabel2.Text=Stiftbreite\n"
                                  "[fAdditional]\nrbSkip.Text=Auslassen\n");
    TfMain main;
    // Both forms are found by name right after the main window is constructed, before any of them
    // has been opened.
    ASSERT_NE(ui::find_form("fLoadingSettings"), nullptr);
    ASSERT_NE(ui::find_form("fAdditional"), nullptr);
    main.MainSettings->lang_file = "deutsch";
    // "other" is the group that reaches the option forms; the tests of the main window's own texts
    // pass "main".
    main.apply_lang("other");
    EXPECT_EQ(main.loading_settings_form()->cbSkipBlank->text(), "Leere Seiten auslassen");
    EXPECT_EQ(main.additional_form()->rbSkip->text(), "Auslassen");
    auto* pen_width = ui::find_component(main.loading_settings_form()->fNewEditPLTColors, "Label2");
    // The cast gives null for a missing component as well as for one of another class, so this one
    // check covers both before the text is read.
    ASSERT_TRUE(qobject_cast<QLabel*>(pen_width));
    EXPECT_EQ(qobject_cast<QLabel*>(pen_width)->text(), "Stiftbreite");
}

TEST(LangItems, Split)
{
    // Blanks at both ends are cut off and the last semicolon is optional. In "A;;B;" the split
    // takes A, meets an empty item and keeps the rest, ";B;", whole. In ";A;" the very first item
    // is empty, so nothing is split.
    const std::pair<const char*, QStringList> cases[] = {
        {"A;B;", {"A", "B"}},
        {"A;;B;", {"A", ";B;"}}, // an empty item ends the split: the rest is the last item
        {";A;", {";A;"}},
        {"  A;B  ", {"A", "B"}},
        {"A", {"A"}},
        {"A;B", {"A", "B"}},
        {"", {}},
    };
    for (const auto& [value, items] : cases)
        EXPECT_EQ(split_lang_items(value), items) << value;
    // The string runs from "0;" to "599;". The split stops after 500 items, so the last one kept
    // is 499 and the other hundred are dropped.
    QString many;
    for (int i = 0; i < 600; ++i)
        many += QString::number(i) + ';';
    const QStringList items = split_lang_items(many);
    EXPECT_EQ(items.size(), 500);
    EXPECT_EQ(items.back(), "499");
}

TEST_F(Langs, WritingKeepsOtherSections)
{
    // The section is there before the window is written to the same file, and must still be there
    // after both writes.
    write_language("Mine.lng", "[fKeep]\nLabel1.Text=kept\n");
    TestWindow w;
    TLangs langs;
    langs.get_lines(&w.form);
    langs.write_to_file(program("Languages/Mine.lng"), "fTest");
    langs.lines.clear();
    langs.write_to_file(program("Languages/Mine.lng"), "fEmpty"); // nothing to write: no section
    // The file is read back from disk, with an empty default for each value, so a lost key shows
    // up as an empty string.
    const plat::IniFile ini(program("Languages/Mine.lng"), plat::TextEncoding::Utf16LE);
    EXPECT_EQ(ini.read_string("fKeep", "Label1.Text", ""), "kept");
    EXPECT_EQ(ini.read_string("fTest", "Button1.Hint", ""), "Start it");
    EXPECT_FALSE(ini.section_exists("fEmpty"));
}

// Every text a language file can reach on a window, as the file can hold it:
// without blanks at either end.
std::map<QString, QString> texts_of(const QWidget* form)
{
    // The map is keyed by object name, with the window title under "Caption". Should two
    // components share a name, the later one replaces the earlier.
    std::map<QString, QString> out{{"Caption", form->windowTitle().trimmed()}};
    for (QObject* c : ui::components(form)) {
        if (auto* l = qobject_cast<QLabel*>(c))
            out[c->objectName()] = l->text().trimmed();
        // Text and hint are joined into one value, so a change in either makes the maps differ.
        // Edits and combo boxes get no entry.
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            out[c->objectName()] = b->text().trimmed() + '|' + b->toolTip().trimmed();
    }
    return out;
}

TEST_F(Langs, EnglishFileOfTheWindowsChangesNothing)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    // The click writes the English file from the windows as they are now; the rest of the test
    // reads that file back.
    main.btnLangsClick();
    const std::string file = program("Languages/English.lng");
    const plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    // The sections are compared as a list, so their order in the file is checked along with their
    // names.
    EXPECT_EQ(ini.read_sections(),
              (std::vector<std::string>{"fMain", "fAdditional", "fNewEditSVGFonts", "fAdditionalPanel",
                                        "fLoadingSettings", "fLoadingPanel", "fNewEditPLTColors", "fPopupActions",
                                        "fPopupDisableTips",
                                        "fSaveToPanel", "fWarning", "fLangStrings", "fLog", "fConvert"}));
    // The panels made for the purpose are gone again; their tabs are in.
    EXPECT_EQ(ui::find_form("fLoadingPanel"), nullptr);
    EXPECT_EQ(ui::find_form("fSaveToPanel"), nullptr);
    EXPECT_EQ(ini.read_string("fLoadingPanel", "Label_05.Text", ""), "PDF/EPS/PS/AI/XPS/WPG");
    EXPECT_FALSE(ini.value_exists("fLoadingPanel", "Rect1.Text"));
    EXPECT_EQ(ini.read_string("fAdditionalPanel", "Caption", ""), "Additional settings");

    // Turns a section into the same kind of lines the collecting functions return, in the order of
    // the file, so the two can be compared directly.
    auto section = [&](const char* name) {
        std::vector<TLangLine> lines;
        for (const auto& [k, v] : ini.read_section_values(name))
            lines.push_back({QString::fromStdString(k), QString::fromStdString(v)});
        return lines;
    };
    EXPECT_EQ(section("fLog"), log_window_lines());
    const std::vector<TLangLine> convert = section("fConvert");
    EXPECT_EQ(convert, engine_message_lines());
    // The count is asserted before the seventh line is taken by index.
    ASSERT_EQ(convert.size(), 34u);
    EXPECT_EQ(convert[6].key, "Label10.Text");
    EXPECT_TRUE(convert[6].value.startsWith("Format is not supported by Tervalon, please contact "));
    EXPECT_EQ(ini.read_string("fMain", "ButtonConvert.Text", ""), "Convert");
    // The title label and the language button must have no line in the file, so no translation can
    // be offered for them.
    EXPECT_FALSE(ini.value_exists("fMain", "LabelTitle.Text"));
    EXPECT_FALSE(ini.value_exists("fMain", "btnLangs.Text"));
    EXPECT_EQ(ini.read_string("fLangStrings", "Caption", ""), "S");
    EXPECT_EQ(ini.read_string("fLangStrings", "Label17.Text", ""), "Converted");

    // A round trip: the texts are noted, the file just written is applied to the same windows, and
    // nothing may have changed. A text that is altered by writing or reading it would differ here.
    const auto main_before = texts_of(&main), strings_before = texts_of(&strings);
    main.MainSettings->lang_file = "english"; // finds "English.lng"
    main.apply_lang("main");
    EXPECT_EQ(texts_of(&main), main_before);
    EXPECT_EQ(texts_of(&strings), strings_before);
    // The option forms and panels read their own sections back unchanged.
    TfLoadingPanel loading(&main, main.loading_settings_form());
    TfAdditionalPanel additional(&main, main.additional_form());
    const std::vector<QWidget*> forms{main.loading_settings_form(), main.additional_form(), &loading, &additional};
    for (QWidget* form : forms) {
        // Adds the form's name to the failures of this round, which would otherwise look alike for
        // the four forms.
        SCOPED_TRACE(form->objectName().toStdString());
        const auto before = texts_of(form);
        global_langs->set_lang(form, "english");
        // Each difference is noted as "name: old -> new". Comparing the list with an empty one
        // reports all changed texts of a form in one failure.
        std::vector<std::string> changed;
        for (const auto& [name, text] : texts_of(form))
            if (before.at(name) != text)
                changed.push_back((name + ": " + before.at(name) + " -> " + text).toStdString());
        EXPECT_EQ(changed, std::vector<std::string>{});
    }
}

} // namespace
