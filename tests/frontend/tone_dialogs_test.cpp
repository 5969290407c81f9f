// The colour and tone dialogs hosted in real action tabs: the line each
// writes from its controls, the lines each reads back, and the preview
// requests that user changes send.
#include "action_dialogs_env.h"

#include "frontend/actions/utone_dialogs.h"
#include "platform/text.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <functional>

namespace {

// Hosts the tone dialogs in the main window and checks them as translators between controls and
// command lines. A test adds a dialog by its id, sets controls or loads a line, and reads back
// GetCommand. Lines written from controls must also be accepted by the engine and survive a
// reload. Preview requests arrive as window messages, which the replaced handler counts; they stay
// silent while a form's loading flag is set, so the flag has to enclose LoadCommand exactly.
class ToneDialogs : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        // Registered before a test runs, because the tests ask AddAction for these dialogs by id.
        frontend::register_tone_dialogs();
        // Only the plain request of a user change counts here.
        small_posts = 0;
        // Messages with another id or with non-zero data are dropped, so they cannot disturb the
        // counts. The base's SetUp has to come first, since main is used here.
        main->gMessageHandler->fOnMessage = [this](int id, int d1, int d2) {
            if (id == frontend::msg_edit_small && d1 == 0 && d2 == 0)
                ++small_posts;
        };
    }

    // A fresh dialog of the same class loaded with the line, as a chain file does.
    std::string reload(const std::string& line)
    {
        // The line's own command name picks the dialog. For Change_to(8) that is not the
        // colordepth of the table, so AddAction has to know both names.
        EXPECT_TRUE(main->AddAction(plat::lower_ascii(frontend::command_name(line)))) << line;
        // A new dialog goes to the end of act_forms, so back() is right only until the next one is
        // added.
        frontend::TActForm& form = *frontend::act_forms.back();
        form.loading = true;
        form.LoadCommand(line);
        form.loading = false;
        return form.GetCommand();
    }
    // The small-preview requests that reached the window so far.
    int posted()
    {
        // Requests are queued and count only once the events are processed. The counter is not
        // cleared here: within one dialog the numbers add up, as in 1, 2, 3 for bw.
        QCoreApplication::processEvents();
        return small_posts;
    }
};

struct Row {
    const char* id;
    // Called for each row without a check, and an empty std::function would throw, so rows that
    // change nothing pass none.
    std::function<void(frontend::TActForm&)> set;
    const char* line;
};

TEST_F(ToneDialogs, ControlsWriteTheLineAndReloadUnchanged)
{
    using namespace frontend;
    const auto none = [](TActForm&) {};
    // Rows with none pin the line of an untouched dialog. Others go to the ends of a range:
    // gamma's slider at 0 writes 0.20 and at 182 writes 5.00, while 100 is 1.00. RadioButton5 is
    // the one black and white choice that adds a second number, as in 4;60.
    const Row rows[] = {
        {"bc", none, "BC(0;0)"},
        {"bc", on<TfBC>([](TfBC& d) { d.trbBrightness->setValue(20); d.trbContrast->setValue(-35); }), "BC(20;-35)"},
        {"rgb", none, "RGB(0;0;0)"},
        {"rgb", on<TfColorBalance>([](TfColorBalance& d) { d.trbRed->setValue(-100); d.trbBlue->setValue(100); }),
         "RGB(-100;0;100)"},
        {"hue_sat", none, "Hue_Sat(0;0)"},
        {"hue_sat", on<TfHueSaturation>([](TfHueSaturation& d) { d.trbHue->setValue(-180); d.trbSat->setValue(40); }),
         "Hue_Sat(-180;40)"},
        {"exposure", none, "Exposure(0)"},
        {"exposure", on<TfExposure>([](TfExposure& d) { d.trbExposure->setValue(-60); }), "Exposure(-60)"},
        {"auto_enhance", none, "Auto_enhance(50)"},
        {"auto_enhance", on<TfAutoEnhance>([](TfAutoEnhance& d) { d.trbIntensity->setValue(100); }), "Auto_enhance(100)"},
        {"gamma", none, "Gamma(1.00)"},
        {"gamma", on<TfGammaCorrection>([](TfGammaCorrection& d) { d.trbGamma->setValue(0); }), "Gamma(0.20)"},
        {"gamma", on<TfGammaCorrection>([](TfGammaCorrection& d) { d.trbGamma->setValue(182); }), "Gamma(5.00)"},
        {"invert", none, "Invert"},
        {"auto_contrast", none, "Auto_contrast"},
        {"convert_to_black_white", none, "Convert_to_black_white(5)"},
        {"convert_to_black_white", on<TfBlackWhite>([](TfBlackWhite& d) { d.RadioButton1->setChecked(true); }),
         "Convert_to_black_white(0)"},
        {"convert_to_black_white", on<TfBlackWhite>([](TfBlackWhite& d) { d.RadioButton4->setChecked(true); }),
         "Convert_to_black_white(3)"},
        {"convert_to_black_white",
         on<TfBlackWhite>([](TfBlackWhite& d) { d.RadioButton5->setChecked(true); d.Edit1->setValue(60); }),
         "Convert_to_black_white(4;60)"},
        {"colordepth", none, "Change_to(256)"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.cmbColor8->setCurrentIndex(2); }), "Change_to(8)"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.rbColorGray8->setChecked(true); }), "Change_to_Gray"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.rbColorGray24->setChecked(true); }),
         "Change_to_Gray24"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.rbColorHigh16->setChecked(true); }), "Change_to_High"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.rbColorTrue24->setChecked(true); }), "Change_to_True"},
        {"colordepth", on<TfColorDepth>([](TfColorDepth& d) { d.rbColorNegative->setChecked(true); }),
         "Change_to_Negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_TRUE(main->AddAction(row.id));
        TActForm& form = *act_forms.back();
        row.set(form);
        // Kept before reload adds a second dialog, so the comparison is between what the first one
        // wrote and what a fresh one writes after loading it.
        const std::string line = form.GetCommand();
        EXPECT_EQ(line, row.line);
        // The dialog and the engine each read the line by themselves, so a line that merely
        // reloads well is not enough.
        EXPECT_TRUE(engine_takes(line)) << line;
        EXPECT_EQ(reload(line), line);
    }
}

TEST_F(ToneDialogs, OlderAndLenientLinesLoad)
{
    // The dialog the identifier makes, the line loaded into it, what it writes then.
    const struct {
        const char* id;
        // Numbers out of range are pulled to the limit, so BC(500;-500) loads as 100 and -100. A
        // bad first number or a missing bracket leaves the defaults, but HUE_SAT(12;x) keeps its
        // 12. The old hls form needs three numbers, of which the first and third are used:
        // hls(30;0;-50) gives 30 and -50, and with two numbers nothing is taken.
        const char* load;
        // Often not the line that was loaded: a colour count becomes one the dialog offers, so 100
        // turns into 128, 1 into 2 and 1000 into 256.
        const char* then;
    } rows[] = {
        {"hue_sat", "hls(30;0;-50)", "Hue_Sat(30;-50)"},
        {"hue_sat", "hls(30;-50)", "Hue_Sat(0;0)"},
        {"hue_sat", "Other(30;40)", "Hue_Sat(0;0)"},
        {"hue_sat", "HUE_SAT(12;x)", "Hue_Sat(12;0)"},
        {"bc", "BC(20)", "BC(20;0)"},
        {"bc", "BC(x;20)", "BC(0;0)"},
        {"bc", "BC(500;-500)", "BC(100;-100)"},
        {"bc", "BC(1;2", "BC(0;0)"},
        {"rgb", "RGB(1;2;3;4)", "RGB(1;2;3)"},
        {"gamma", "Gamma(2.50)", "Gamma(2.49)"},
        {"gamma", "Gamma(2,50)", "Gamma(2.49)"},
        {"gamma", "Gamma(0,1)", "Gamma(0.20)"},
        {"gamma", "Gamma(9)", "Gamma(5.00)"},
        {"gamma", "Gamma(x)", "Gamma(0.20)"},
        {"invert", "anything at all (", "Invert"},
        {"auto_contrast", "Auto_contrast(", "Auto_contrast"},
        {"convert_to_black_white", "Convert_to_black_white(4)", "Convert_to_black_white(5)"},
        {"convert_to_black_white", "Convert_to_black_white(9;35)", "Convert_to_black_white(4;35)"},
        {"convert_to_black_white", "Convert_to_black_white(2)", "Convert_to_black_white(2)"},
        {"colordepth", "Change_to(100)", "Change_to(128)"},
        {"colordepth", "Change_to(1)", "Change_to(2)"},
        {"colordepth", "Change_to(1000)", "Change_to(256)"},
        {"colordepth", "CHANGE_TO_16", "Change_to(16)"},
        {"colordepth", "change_to_gray24", "Change_to_Gray24"},
        {"colordepth", "Change_to_Unknown", "Change_to(256)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.load);
        ASSERT_TRUE(main->AddAction(row.id));
        frontend::TActForm& form = *frontend::act_forms.back();
        form.loading = true;
        form.LoadCommand(row.load);
        form.loading = false;
        EXPECT_EQ(form.GetCommand(), row.then);
    }
    auto& gamma = add<frontend::TfGammaCorrection>("gamma");
    gamma.LoadCommand("Gamma(2.50)");
    // The slider has whole steps and 2.50 lands on 142, whose value reads 2.49. That is why the
    // rows above write 2.49 back.
    EXPECT_EQ(gamma.trbGamma->value(), 142);
    EXPECT_EQ(gamma.Label1->text(), QStringLiteral("2.49"));
}

TEST_F(ToneDialogs, GammaUnderACommaLocale)
{
    // The separator is the user's; this machine may have no "," locale.
    using frontend::TfGammaCorrection;
    // gamma_text takes the slider position and the separator, so the comma form can be checked
    // without switching the locale.
    EXPECT_EQ(TfGammaCorrection::gamma_text(100, ','), "1,00");
    EXPECT_EQ(TfGammaCorrection::gamma_text(142, ','), "2,49");
    auto& d = add<TfGammaCorrection>("gamma");
    // Loading accepts a comma whatever the current separator is; 1,00 below is then shown with a
    // dot.
    d.LoadCommand("Gamma(2,50)");
    EXPECT_EQ(d.trbGamma->value(), 142);
    d.LoadCommand("Gamma(1,00)");
    EXPECT_EQ(d.trbGamma->value(), 100);
    EXPECT_EQ(d.Label1->text(), QStringLiteral("1.00"));
    EXPECT_TRUE(engine_takes("Gamma(1,00)"));
}

TEST_F(ToneDialogs, EachUserChangeAsksForOnePreview)
{
    using namespace frontend;
    auto& bc = add<TfBC>("bc");
    bc.trbBrightness->setValue(10);
    EXPECT_EQ(posted(), 1);
    EXPECT_TRUE(bc.was_changed);
    EXPECT_EQ(main->TabControl1->currentWidget()->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("10"));

    auto& bw = add<TfBlackWhite>("convert_to_black_white");
    // The number field is open only while RadioButton5 is chosen, the one choice that writes it.
    EXPECT_FALSE(bw.Edit1->isEnabled());
    bw.RadioButton5->setChecked(true);
    EXPECT_EQ(posted(), 1);
    EXPECT_TRUE(bw.Edit1->isEnabled());
    bw.Edit1->setValue(30);
    EXPECT_EQ(posted(), 2);
    bw.RadioButton2->setChecked(true);
    EXPECT_FALSE(bw.Edit1->isEnabled());
    // One radio button goes off as another comes on, yet the count rises only from 2 to 3: the
    // pair must report once.
    EXPECT_EQ(posted(), 3);

    auto& cd = add<TfColorDepth>("colordepth");
    cd.rbColorNegative->setChecked(true);
    EXPECT_EQ(posted(), 1);
    // Typing a count chooses its button: still one change.
    QLineEdit* edit = cd.cmbColor8->lineEdit();
    // Selecting the old text first makes the typed digits replace it instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_EQ(posted(), 2);
    EXPECT_TRUE(cd.rbColor8->isChecked());
    // A count between two offered ones goes up: 5 becomes 8, not the nearer 4.
    EXPECT_EQ(cd.GetCommand(), "Change_to(8)");
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("300"));
    EXPECT_EQ(cd.cmbColor8->currentText(), QStringLiteral("256"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // An emptied field stays empty while the user is in it, so a new number can be typed; the
    // command meanwhile falls back to 256.
    EXPECT_EQ(cd.cmbColor8->currentText(), QString());
    EXPECT_EQ(cd.GetCommand(), "Change_to(256)");
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_EQ(cd.cmbColor8->currentText(), QStringLiteral("2"));

    // Loading under the loading state asks for nothing, however much it sets.
    posted();
    // Requests still queued from the typing are delivered just before this, or they would be
    // counted against the loading below.
    small_posts = 0;
    // Each form gets all three lines, its own and those of other dialogs, since a line it does not
    // know must not send a request either.
    for (TActForm* form : {static_cast<TActForm*>(&bc), static_cast<TActForm*>(&bw), static_cast<TActForm*>(&cd)}) {
        form->loading = true;
        form->LoadCommand("Change_to_Gray");
        form->LoadCommand("BC(-5;7)");
        form->LoadCommand("Convert_to_black_white(4;12)");
        form->loading = false;
    }
    auto& ac = add<TfAutoContrast>("auto_contrast");
    ac.loading = true;
    ac.LoadCommand("Auto_contrast");
    ac.loading = false;
    EXPECT_EQ(posted(), 0);
    // The same call outside the loading state does ask for a preview, though this line carries no
    // values.
    ac.LoadCommand("Auto_contrast");
    EXPECT_EQ(posted(), 1);

    // "Reset" moves each slider back, each reporting itself.
    auto& rgb = add<TfColorBalance>("rgb");
    // Blue is already 0, so resetting it changes nothing and sends nothing: two requests follow,
    // not three.
    rgb.LoadCommand("RGB(5;6;0)");
    posted();
    small_posts = 0;
    rgb.btnRGBReset->click();
    EXPECT_EQ(rgb.GetCommand(), "RGB(0;0;0)");
    EXPECT_EQ(posted(), 2);
}

TEST_F(ToneDialogs, LeavingAnEmptyCountFillsIt)
{
    auto& cd = add<frontend::TfColorDepth>("colordepth");
    main->show_step(2);
    QLineEdit* edit = cd.cmbColor8->lineEdit();
    edit->clear();
    // Sending the event directly runs the leave handling without depending on which window really
    // has the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    // The field now shows the same 256 that GetCommand gives for an empty one.
    EXPECT_EQ(cd.cmbColor8->currentText(), QStringLiteral("256"));
}

} // namespace
