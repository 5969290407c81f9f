/*
 * Holds the list of open action dialogs, moves their controls between dialog and tab, and finds
 * the right dialog for an action identifier. An identifier is lowered, looked up in a fixed table
 * for its class name, and the maker registered under that name builds the form. The caller puts
 * the form into act_forms, and its index there is what embed_action_form and move_controls_to_host
 * work with. Makers must be registered before a dialog is asked for, otherwise the result is null.
 * A number parser that takes either decimal separator stands beside this.
 */
#include "frontend/actions/uactions.h"

#include "frontend/main/mymessagehandler.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QSlider>

#include <charconv>
#include <map>

namespace frontend {

// Tabs refer to dialogs by index, so a single entry must not be erased: all later ones would shift
// and their tabs would lead to the wrong dialog.
std::vector<std::unique_ptr<TActForm>> act_forms;

TActForm::TActForm(std::string _name, QWidget* owner) : QWidget(owner, Qt::Window), name(std::move(_name))
{
    // Created hidden: only its controls are ever shown, inside a tab.
    setAttribute(Qt::WA_DontShowOnScreen);
}

TActForm::~TActForm() = default;

void TActForm::params_changed()
{
    // loading starts as true, so nothing is posted while a dialog is built. The handler is reached
    // through a pointer to its owner, so both the pointer and what it holds may be null.
    if (loading || !pMessageHandler || !*pMessageHandler)
        return;
    (*pMessageHandler)->PostMessage(msg_edit_small, 0, 0);
}

namespace {

// A control stays where it is when it sits in a flow of label pairs, is a
// gallery tile, or is the gallery's own flow.
bool stays_on_form(const QWidget* w)
{
    // A parent without a layout needs no check of its own, as dynamic_cast of a null pointer gives
    // null.
    const QWidget* parent = w->parentWidget();
    if (parent && dynamic_cast<ui::FlowLayout*>(parent->layout()))
        return true;
    return dynamic_cast<const TPanel*>(w) || w->objectName() == QLatin1String("FlowLayoutStylize");
}

// The thumb of a styled track bar lights up under the pointer.
void style_thumb(QSlider* slider)
{
    // The negative margin lets the thumb stand out 6 pixels above and below the 4-pixel groove, 16
    // pixels in all.
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #C8C8C8; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #04689C; width: 14px; margin: -6px 0; border-radius: 7px; }"
        "QSlider::handle:horizontal:hover { background: #09A3F6; }"));
}

// The result is a list of its own, so callers can give the controls new parents while walking
// through it.
QList<QWidget*> form_controls(const TActForm& form)
{
    QList<QWidget*> out;
    for (QObject* c : ui::components(&form))
        if (auto* w = qobject_cast<QWidget*>(c))
            out.append(w);
    return out;
}

} // namespace

void embed_action_form(int index, QWidget* tab)
{
    if (index < 0 || index >= static_cast<int>(act_forms.size()) || !act_forms[index] || !tab)
        return;
    TActForm& form = *act_forms[index];
    for (QWidget* w : form_controls(form)) {
        form.form_parent = nullptr;
        if (!stays_on_form(w)) {
            // State and position are read first because setParent hides a widget and moves it to
            // (0, 0). isHidden is the right question: isVisible would be false for every control
            // here, since the form itself is not shown.
            const bool hidden = w->isHidden();
            const QPoint at = w->pos();
            w->setParent(tab);
            w->move(at);
            if (!hidden)
                w->show();
            form.form_parent = tab;
        }
        if (auto* slider = qobject_cast<QSlider*>(w); slider && slider->property("StyleLookup").toString() == QLatin1String("TrackBar1Style1"))
            style_thumb(slider);
        // This comes after the show() above, which would otherwise bring the box back.
        if (auto* box = qobject_cast<QCheckBox*>(w); box && box->objectName() == QLatin1String("cbApply"))
            box->hide();
    }
    // Init runs last, so it finds the controls already in the tab and styled.
    form.Init();
}

void move_controls_to_host(int index)
{
    if (act_forms.empty() || index < 0 || index >= static_cast<int>(act_forms.size()) || !act_forms[index])
        return;
    TActForm& form = *act_forms[index];
    QWidget* host = form.form_parent;
    // form_parent is a QPointer and turns null by itself when the tab is deleted; there is then
    // nowhere to move the controls.
    if (!host)
        return;
    for (QWidget* w : form_controls(form))
        if (w->parentWidget() == &form)
            w->setParent(host);
}

// Dialogs marked deleted are skipped, as closing their tab already handed over their controls.
// After the clear, no tag leads to a dialog any more, so the tabs should be gone or on their way
// out.
void free_act_forms()
{
    for (int i = 0; i < static_cast<int>(act_forms.size()); ++i)
        if (act_forms[i] && !act_forms[i]->deleted)
            move_controls_to_host(i);
    act_forms.clear();
}

namespace {

// The whole text must be one number: "1.5" and "1e3" pass, "1.5x" and an empty text do not. Even
// on false, out may have been written, as "1.5x" leaves 1.5 in it.
bool parse_float(const std::string& text, float& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && first != last;
}

// The text as the user's number format reads it.
bool locale_float(std::string text, float& out)
{
    const char sep = plat::decimal_separator();
    if (sep != '.') {
        // With a comma as separator, "1.5" is refused here, which sends text_to_float on to its
        // second attempt.
        if (text.find('.') != std::string::npos)
            return false;
        for (char& ch : text)
            if (ch == sep)
                ch = '.';
    }
    return parse_float(text, out);
}

} // namespace

// The user's own format is tried first, then the other separator. With a point as separator, "1,5"
// fails at first, becomes "1.5" and gives 1.5; with a comma as separator, "1.5" becomes "1,5" and
// gives 1.5 too. Text with both signs, such as "1.234,5", ends as 0, so grouped thousands are not
// understood.
float text_to_float(std::string_view raw)
{
    const std::string text = plat::trim(raw);
    float v = 0;
    if (locale_float(text, v))
        return v;
    std::string alt = text;
    if (text.find(',') != std::string::npos) {
        for (char& ch : alt)
            if (ch == ',')
                ch = '.';
        // v cannot be returned on failure: the first attempt may have left the leading part of the
        // text in it.
        return parse_float(alt, v) ? v : 0.f;
    }
    if (text.find('.') != std::string::npos) {
        for (char& ch : alt)
            if (ch == '.')
                ch = ',';
        return locale_float(alt, v) ? v : 0.f;
    }
    return 0.f;
}

namespace {

struct ActionClass {
    // Written in lower case, as the lookup lowers only the text it is given. The first identifier
    // also stands for the class in create_dialog_of_class and action_dialog_ids, so the order
    // within a row matters.
    const char* ids; ///< identifiers separated by blanks
    const char* class_name;
};

// Every identifier a dialog writes or the add-action menu names, and the
// dialog class that edits it.
constexpr ActionClass kActionClasses[] = {
    {"crop", "TfCrop"},
    {"image_replace", "TfImageReplace"},
    {"separate_channels separate_rgb separate_cmyk", "TfSeparate"},
    {"exposure", "TfExposure"},
    {"upscale", "TfUpscale"},
    {"split", "TfSplit"},
    {"jpeg_resize", "TfJpegResize"},
    {"clone", "TfClone"},
    {"square", "TfSquare"},
    {"canvas_size canvas_size2", "TfCanvasSize"},
    {"remove_noise", "TfBlackWhiteNoiseRemove"},
    {"resize resize2", "TfResize"},
    {"antialias", "TfAntiAliasing"},
    {"jpeg_repair", "TfJpeg"},
    {"remove_distortion", "TfLens"},
    {"auto_crop", "TfAutoCrop"},
    {"auto_rotate", "TfAutoRotate"},
    {"replace_background", "TfBackgroundChange"},
    {"static_background", "TfStaticBackground"},
    {"bc", "TfBC"},
    {"convert_to_black_white", "TfBlackWhite"},
    {"blur split_blur gaussian_blur", "TfBlur"},
    {"add_border", "TfBorder"},
    {"rgb", "TfColorBalance"},
    {"auto_contrast", "TfAutoContrast"},
    {"auto_enhance", "TfAutoEnhance"},
    {"colordepth", "TfColorDepth"},
    {"gamma", "TfGammaCorrection"},
    {"huesaturation hls hue_sat", "TfHueSaturation"},
    {"watermark watermark3", "TfImageWatermark"},
    {"invert", "TfInvert"},
    {"mirror", "TfMirror"},
    {"noise color_noise mono_noise", "TfNoise"},
    {"photo_filter", "TfPhotoFilter"},
    {"rotate", "TfRotate"},
    {"color_replace", "TfSelectiveColorChange"},
    {"add_shadow", "TfShadow"},
    {"sharpen auto_sharp unsharp_mask", "TfSharp"},
    {"stylize stylize2 spray fisheye mosaic twist tile trace solorize posterize ripple_random ripple_tooth "
     "ripple_triangle",
     "TfStylize"},
    {"text_watermark text_watermark2", "TfTextWatermark"},
    {"primitives point line rectangle ellipse", "TfPrimitives"},
    {"whitebalance white_balance auto_white", "TfWhiteBalance"},
};

std::map<std::string, ActionDialogFactory>& factories()
{
    // Created on first use, so registering works even from another file's static initialiser.
    static std::map<std::string, ActionDialogFactory> f;
    return f;
}

} // namespace

// Identifiers are compared as whole words: "Resize2" is lowered, differs from "resize", then
// matches "resize2" and gives "TfResize". The search for "change_to" anywhere in the text comes
// after the table, so a table entry wins.
std::string action_dialog_class(std::string_view raw)
{
    const std::string id = plat::lower_ascii(raw);
    if (id.empty())
        return {};
    for (const ActionClass& row : kActionClasses) {
        std::string_view ids = row.ids;
        while (!ids.empty()) {
            const size_t blank = ids.find(' ');
            if (ids.substr(0, blank) == id)
                return row.class_name;
            ids = blank == std::string_view::npos ? std::string_view() : ids.substr(blank + 1);
        }
    }
    if (id.find("change_to") != std::string::npos)
        return "TfColorDepth";
    return {};
}

void register_action_dialog(const std::string& class_name, ActionDialogFactory make)
{
    // A second maker under the same name replaces the first.
    factories()[class_name] = std::move(make);
}

namespace {

// The dialog, its form named after its class ("TfCrop" makes "fCrop"), the
// name its language section goes by.
std::unique_ptr<TActForm> make_dialog(const std::string& cls, const std::string& id)
{
    // An empty std::function would throw when called, so it counts as no maker. The check for an
    // empty class name also keeps substr(1) below within range.
    const auto it = factories().find(cls);
    if (cls.empty() || it == factories().end() || !it->second)
        return nullptr;
    std::unique_ptr<TActForm> form = it->second(id);
    if (form)
        form->setObjectName(QString::fromStdString(cls.substr(1)));
    return form;
}

} // namespace

std::unique_ptr<TActForm> create_action_dialog(std::string_view raw)
{
    // The maker gets the identifier too, since one class can serve several: "Split_Blur" makes a
    // "TfBlur" dialog with "split_blur".
    return make_dialog(action_dialog_class(raw), plat::lower_ascii(raw));
}

std::unique_ptr<TActForm> create_dialog_of_class(const std::string& class_name)
{
    // The class must stand in the table as well as have a maker; a registered class without a row
    // gives null.
    for (const ActionClass& row : kActionClasses)
        if (class_name == row.class_name) {
            const std::string_view ids = row.ids;
            return make_dialog(class_name, std::string(ids.substr(0, ids.find(' '))));
        }
    return nullptr;
}

std::vector<std::string> action_dialog_ids()
{
    std::vector<std::string> ids;
    for (const ActionClass& row : kActionClasses) {
        const std::string_view all = row.ids;
        ids.emplace_back(all.substr(0, all.find(' ')));
    }
    return ids;
}

} // namespace frontend
