// The bottom row: the output format with its colour, the input extensions
// the option panels consult, the counters after a change of the list or the
// chain, and the start of a conversion (the job files and the log window).
#include "frontend/main/umain.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/ulangstrings.h"
#include "platform/cmdline.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QAction>

#include <exception>

namespace frontend {

namespace {

// The output formats and their colours, in the order the colours are looked
// up (the last match counts).
const TExtColor kExtColors[] = {
    {"apng", 0xFFF44D00u}, {"bmp", 0xFFFF0064u}, {"avif", 0xFF12B17Du}, {"dwg", 0xFFC01C1Eu},
    {"gbr", 0xFF313131u},  {"ico", 0xFFC6B3E1u}, {"png", 0xFFF44D00u},  {"gif", 0xFF80AB0Cu},
    {"jpg", 0xFFF6A511u},  {"pdf", 0xFFB60900u}, {"plt", 0xFF3E5C01u},  {"svg", 0xFF004880u},
    {"stl", 0xFF5252A1u},  {"webp", 0xFF017CDBu}, {"svgz", 0xFF004880u}, {"tif", 0xFF00A5C2u},
};

// Output formats that have a settings page.
const char* const kFormatsWithSettings =
    ";hpg;shp;avif;swf;gbr;eps;ps;plt;jpg;bmp;gif;jp2;pcx;png;tga;tif;jxr;webp;pdf;bpg;pcl;ai;dxf;dwg;svg;ico;svgz;"
    "apng;jxl;x3d;";

QString lang_text(const QString& label, const char* fallback)
{
    return fLangStrings ? fLangStrings->text(label) : QString::fromUtf8(fallback);
}

} // namespace

bool format_has_settings(const QString& ext)
{
    return QString::fromLatin1(kFormatsWithSettings).contains(ext.toLower());
}

void TfMain::fill_ext_colors() { ext_colors.assign(std::begin(kExtColors), std::end(kExtColors)); }

quint32 TfMain::get_ext_color(const std::string& ext) const
{
    quint32 colour = 0x00FFFFFFu;
    for (const TExtColor& row : ext_colors)
        if (plat::iequals(row.ext, ext))
            colour = row.color;
    return colour;
}

void TfMain::set_active_ext_settings()
{
    std::string ext = plat::lower_ascii(Panel1->text_element()->text().toStdString());
    if (ext.empty())
        ext = "jpg";
    MainSettings->dest_ext = ext;
    // The recent formats, as the format panel shows them.
    if (QWidget* panel = popup_form(kCloseFormatPanel)) {
        std::string recent;
        for (int i = 1; i <= 5; ++i)
            if (auto* tile = qobject_cast<QLabel*>(ui::find_component(panel, QStringLiteral("Text%1").arg(i))))
                recent += tile->text().toStdString() + ";";
        MainSettings->last_exts = recent;
    }
    Rectangle68->setEnabled(format_has_settings(QString::fromStdString(ext)));
}

void TfMain::add_to_ext_list(const std::string& ext)
{
    const std::string entry = ";" + ext + ";";
    if (ext_list.find(entry) == std::string::npos)
        ext_list += entry;
}

bool TfMain::in1(const std::string& ext) const { return ext_list.find(";" + ext + ";") != std::string::npos; }

bool TfMain::in2(const std::string& list) const
{
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view entry = rest.substr(0, semi);
        if (!entry.empty() && in1(std::string(entry)))
            return true;
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }
    return false;
}

void TfMain::update_files_actions()
{
    TimerResize->set_enabled(false);
    const int count = files->count();
    const int tabs = action_commands ? static_cast<int>(action_commands().size()) : 0;
    if (count == 0)
        ext_list.clear();
    Label21->setVisible(count == 0);
    if (count == 0)
        Label21->raise();
    StepPanel->tab(1)->set_badge(count);
    StepPanel->tab(2)->set_badge(tabs);
    StepPanel->fit_tabs();
    update_scrollbar();
    // Many changes in a row rebuild the tips once.
    if (TimerFilesActionsTips) {
        TimerFilesActionsTips->set_enabled(false);
        TimerFilesActionsTips->set_enabled(true);
    }
}

// ---------------------------------------------------------------------------
// Conversion start

void TfMain::Convert1Execute() { ButtonConvertClick(nullptr); }

void TfMain::ButtonConvertClick(QObject* /*sender*/)
{
    hide_tips();
    // A list still being filled is not handed over half done.
    if (adding_files)
        return;
    if (files->count() == 0) {
        if (current_step != 1)
            show_step(1);
        Button2Click(AddFiles1);
        return;
    }
    // A second press less than 3 whole seconds after the last accepted one
    // (or the start) would start the same job again.
    if (now_ms() - start_time < 3000)
        return;
    start_time = now_ms();
    write_to_settings();

    std::string txt, cfg, act;
    QString failure;
    auto drop_job = [&] {
        for (const std::string* f : {&txt, &cfg, &act})
            if (!f->empty())
                plat::delete_file(*f);
    };
    if (!write_job_files(txt, cfg, act, failure)) {
        drop_job();
        warn(lang_text(QStringLiteral("Label92"), "The conversion could not be prepared:") + QLatin1Char('\n') +
             failure);
        return;
    }
    const std::string log_window = app_folder + "Lunet8";
    std::string command = plat::quote_argument(log_window) + " 1 " + plat::quote_argument(cfg);
    if (!act.empty())
        command += " " + plat::quote_argument(act);
    command += " " + plat::quote_argument(txt);
    if (start_process(command, SW_SHOWNORMAL, 2) != 0) {
        // Nobody would ever read these files.
        drop_job();
        warn(lang_text(QStringLiteral("Label91"), "The conversion window could not be started:") + QLatin1Char('\n') +
             QString::fromStdString(log_window));
    }
}

bool TfMain::write_job_files(std::string& txt, std::string& cfg, std::string& act, QString& failure)
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files->count()));
    for (int i = 0; i < files->count(); ++i)
        paths.push_back(get_path_from_hint(files->item(i).hint));
    txt = temp_path() + ".txt";
    if (!plat::write_lines(txt, paths, plat::TextEncoding::Utf16LEBom)) {
        failure = QString::fromStdString(txt);
        return false;
    }
    cfg = temp_path() + ".cfg";
    try {
        MainSettings->write_ini_settings(cfg, 1);
        // The whole form, its transparent margin included.
        plat::IniFile ini(cfg, plat::TextEncoding::Utf16LE);
        ini.write_integer("Window", "Left", x());
        ini.write_integer("Window", "Top", y());
        ini.write_integer("Window", "Height", height());
        ini.write_integer("Window", "Width", width());
        if (!ini.update_file()) {
            failure = QString::fromStdString(cfg);
            return false;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
    const std::vector<std::string> chain = action_commands ? action_commands() : std::vector<std::string>{};
    if (!chain.empty()) {
        act = temp_path() + ".act";
        if (!plat::write_lines(act, chain, plat::TextEncoding::Utf16LEBom)) {
            failure = QString::fromStdString(act);
            return false;
        }
    }
    return true;
}

} // namespace frontend
