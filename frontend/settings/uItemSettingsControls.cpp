/*
 * Runs the rows of controls an automation item editor uses to pick an output format and to load an
 * actions chain, a config file or the main window's current settings. An opening lasts from begin
 * to end, and between them the session pointer is set and an application-wide event filter hands
 * the main window's pop-ups to the editor. Each load goes through the session first or checks its
 * file, then the captions change, and follow_model brings the tile in line with the model's
 * format. Signals tell the editor what changed. Most steps return quietly when no session is open.
 */
#include "frontend/settings/uItemSettingsControls.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/automation_lists.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatPanel.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace frontend {

namespace {

const QString kLoadAct = QStringLiteral("Load actions file");
const QString kLoadConfig = QStringLiteral("Load config file");
constexpr quint32 kNoColour = 0xFFEFEFEFu;
constexpr int kTileW = 72, kTileH = 40;

// The row always carries a QHBoxLayout, and the code below counts on that: button() adds to
// parent->layout() without a null check, and the constructor casts the layout back to QHBoxLayout
// to add a stretch.
QWidget* row(QWidget* page, const QString& name)
{
    auto* w = new QWidget(page);
    w->setObjectName(name);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    return w;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    parent->layout()->addWidget(b);
    return b;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Only a fully transparent colour or opaque white is replaced, so 0 becomes 0xFFEFEFEF while
// 0xFF0000FF comes back unchanged. Callers can therefore pass 0 for "no colour".
quint32 tile_colour(quint32 colour)
{
    // The chooser's white tiles and formats the main window has no colour for.
    return colour == 0xFFFFFFFFu || qAlpha(colour) == 0 ? kNoColour : colour;
}

TItemSettingsControls::TItemSettingsControls(QWidget* page, QString warning_text)
    : QObject(page), page_(page), warning_text_(std::move(warning_text))
{
    FormatRow = row(page, QStringLiteral("FormatRow"));
    FormatTile = new TFormatTile(FormatRow, QStringLiteral("FormatTile"), QStringLiteral("JPG"), kNoColour);
    FormatTile->setFixedSize(kTileW, kTileH);
    FormatTile->setToolTip(QStringLiteral("Output format"));
    FormatRow->layout()->addWidget(FormatTile);
    btFormatSettings = button(FormatRow, QStringLiteral("btFormatSettings"), QStringLiteral("Format settings"));
    static_cast<QHBoxLayout*>(FormatRow->layout())->addStretch(1);

    ActionsRow = row(page, QStringLiteral("ActionsRow"));
    btLoadAct = button(ActionsRow, QStringLiteral("btLoadAct"), kLoadAct);
    ActCheck = new QLabel(ActionsRow);
    ActCheck->setObjectName(QStringLiteral("ActCheck"));
    ActCheck->setPixmap(page->style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    ActCheck->setAccessibleName(QStringLiteral("Actions loaded"));
    ActionsRow->layout()->addWidget(ActCheck);
    lbActCount = new QLabel(ActionsRow);
    lbActCount->setObjectName(QStringLiteral("lbActCount"));
    ActionsRow->layout()->addWidget(lbActCount);
    static_cast<QHBoxLayout*>(ActionsRow->layout())->addStretch(1);

    SettingsRow = row(page, QStringLiteral("SettingsRow"));
    btLoadCurrent = button(SettingsRow, QStringLiteral("btLoadCurrent"), QStringLiteral("Load current settings"));
    btLoadConfig = button(SettingsRow, QStringLiteral("btLoadConfig"), kLoadConfig);

    // Both file buttons start as wide as the wider caption needs.
    cfg_act_button_width = std::max(btLoadAct->sizeHint().width(), btLoadConfig->sizeHint().width());
    btLoadAct->setFixedWidth(cfg_act_button_width);
    btLoadConfig->setFixedWidth(cfg_act_button_width);

    // The pulse: a highlight that comes and goes three times and comes once more.
    Pulse = new QVariantAnimation(this);
    // Seven equal steps of 400 ms each: the odd keys are lit, the even ones dark, and the end
    // value at 7/7 is lit again.
    Pulse->setDuration(2800);
    Pulse->setStartValue(0.0);
    for (int i = 1; i < 7; ++i)
        Pulse->setKeyValueAt(i / 7.0, i % 2 ? 1.0 : 0.0);
    Pulse->setEndValue(1.0);
    // The strength k becomes the border's alpha, so 0.5 gives int(127.5) = 127. At 0 the style
    // sheet is empty and the button returns to its plain look.
    const auto pulse_style = [](double k) {
        return k <= 0 ? QString()
                      : QStringLiteral("QPushButton { border: 2px solid rgba(1, 124, 219, %1); border-radius: 4px; "
                                       "padding: 4px 10px; }")
                            .arg(int(k * 255));
    };
    // Wide enough for both looks, so the row does not move while it pulses
    // and the caption stays whole in the lit look the pulse ends on.
    btLoadCurrent->setStyleSheet(pulse_style(1.0));
    // The hint has to be read while the lit style is applied, because the border and padding in
    // that style change the size the button asks for.
    const int lit_width = btLoadCurrent->sizeHint().width();
    btLoadCurrent->setStyleSheet({});
    btLoadCurrent->setMinimumWidth(std::max(lit_width, btLoadCurrent->sizeHint().width()));
    connect(Pulse, &QVariantAnimation::valueChanged, this,
            [this, pulse_style](const QVariant& v) { btLoadCurrent->setStyleSheet(pulse_style(v.toDouble())); });

    connect(FormatTile, &TFormatTile::clicked, this, [this] { choose_format(); });
    connect(btFormatSettings, &QPushButton::clicked, this, [this] { open_format_settings(); });
    connect(btLoadAct, &QPushButton::clicked, this, [this] { load_actions_file(); });
    connect(btLoadConfig, &QPushButton::clicked, this, [this] { load_config_file(); });
    connect(btLoadCurrent, &QPushButton::clicked, this, [this] { load_current_settings(); });
}

void TItemSettingsControls::begin(TItemSettingsSession* session)
{
    // The tile starts at JPG without reading the model and without emitting format_changing.
    // follow_model is the step that shows the model's own dest_ext.
    session_ = session;
    show_tile(QStringLiteral("JPG"), fMain ? fMain->get_ext_color("jpg") : kNoColour);
    btFormatSettings->setEnabled(true);
    reset_file_button(btLoadAct, kLoadAct);
    reset_file_button(btLoadConfig, kLoadConfig);
    ActCheck->hide();
    lbActCount->hide();
    lbActCount->clear();
    lbActCount->setToolTip({});
    // Starting an animation that is already running does nothing in Qt, so it is stopped first to
    // make the pulse begin from its first step.
    Pulse->stop();
    Pulse->start();
    // The filter sits on the application because the windows to adopt belong to the main window,
    // not to the editor's page. It must come off again in end().
    qApp->installEventFilter(this);
}

void TItemSettingsControls::end()
{
    // The filter goes first, so no further window is adopted while the list is being handed back.
    qApp->removeEventFilter(this);
    // The windows go back to the main window for its own later use.
    for (const QPointer<QWidget>& w : adopted_)
        if (w && w->windowHandle() && fMain)
            w->windowHandle()->setTransientParent(fMain->windowHandle());
    // The entries are QPointers, so a window destroyed while the editor was open reads as null and
    // the loop above passes over it.
    adopted_.clear();
    Pulse->stop();
    // The pulse finishes lit and can also be stopped halfway, so the style it left on the button
    // is cleared by hand.
    btLoadCurrent->setStyleSheet({});
    session_ = nullptr;
}

bool TItemSettingsControls::save_session()
{
    // False covers two cases, no open session and a failed save. Only the failed save shows a
    // message.
    if (!session_)
        return false;
    try {
        session_->save();
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TItemSettingsControls::eventFilter(QObject* watched, QEvent* e)
{
    // Windows are caught as they are shown. Native handles are compared, so a window without one,
    // the editor itself and any window whose transient parent is not the main window are left
    // alone.
    if (e->type() == QEvent::Show && fMain && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* editor = page_->window();
        if (w->isWindow() && w != editor && w->windowHandle() && editor->windowHandle() &&
            w->windowHandle()->transientParent() == fMain->windowHandle()) {
            w->windowHandle()->setTransientParent(editor->windowHandle());
            // Remembered so that end() can give the window its old transient parent back.
            adopted_.emplace_back(w);
        }
    }
    return QObject::eventFilter(watched, e);
}

QString TItemSettingsControls::format() const { return FormatTile->text(); }

void TItemSettingsControls::show_tile(const QString& name, quint32 colour)
{
    // The fill is set before the brightness test below, which reads it back. The grey 0xFFEFEFEF
    // has a qGray of 239, above 200, so a format without a colour gets dark text.
    FormatTile->set_text(name);
    FormatTile->set_fill(tile_colour(colour));
    FormatTile->restyle();
    // Light fills keep dark text.
    if (qGray(FormatTile->fill()) > 200)
        FormatTile->set_text_colour(0xFF404040u);
    FormatTile->setAccessibleName(QStringLiteral("Output format ") + name);
}

void TItemSettingsControls::set_format(const QString& name, quint32 colour)
{
    // The tile shows the display form of the name, while the model stores the name as given, in
    // lower case. The signal goes out before show_tile, so format() still returns the old text as
    // its first argument.
    const QString shown = qs(format_display(name.toStdString()));
    emit format_changing(format(), shown);
    show_tile(shown, colour);
    if (session_)
        session_->model.dest_ext = plat::lower_ascii(name.toStdString());
    btFormatSettings->setEnabled(format_settings_enabled(name.toStdString()));
}

void TItemSettingsControls::follow_model()
{
    if (!session_)
        return;
    // An empty dest_ext is shown as jpg, but the model itself is left empty.
    const std::string ext = session_->model.dest_ext.empty() ? "jpg" : session_->model.dest_ext;
    const QString shown = qs(format_display(ext));
    emit format_changing(format(), shown);
    show_tile(shown, fMain ? fMain->get_ext_color(ext) : kNoColour);
    btFormatSettings->setEnabled(format_settings_enabled(ext));
}

void TItemSettingsControls::choose_format()
{
    if (!fMain || !session_)
        return;
    auto chooser = std::make_unique<TfFormatPanel>(fMain);
    chooser->main = false;
    chooser->ext = format();
    // To the right of the tile, centred on it.
    const QPoint at = FormatTile->mapToGlobal(QPoint(FormatTile->width() + 8, FormatTile->height() / 2));
    chooser->move(at.x(), at.y() - chooser->height() / 2);
    const QString before = chooser->ext;
    // Either a different name or a colour other than 0 counts as a choice. Picking the same format
    // again with a colour still runs set_format, and a new name with colour 0 gets the grey tile.
    chooser->exec();
    if (chooser->ext != before || chooser->color != 0)
        set_format(chooser->ext, chooser->color);
}

void TItemSettingsControls::open_format_settings()
{
    if (fMain && btFormatSettings->isEnabled())
        fMain->Rectangle68Click(btFormatSettings, format(), false);
}

void TItemSettingsControls::reset_file_button(QPushButton* b, const QString& caption) const
{
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setToolTip({});
    b->setFixedWidth(cfg_act_button_width);
}

void TItemSettingsControls::show_file_name(QPushButton* b, const QString& name) const
{
    b->setToolTip(name);
    b->setAccessibleName(name);
    // A name of exactly 15 characters still takes the wide form; 16 or more are shortened and go
    // back to the common width.
    if (name.size() > 15) {
        b->setText(qs(shorten_text(name.toStdString(), 16)));
        b->setFixedWidth(cfg_act_button_width);
    } else {
        b->setText(name);
        // The text is set before the width because minimumSizeHint depends on it. A name 60 pixels
        // wide asks for 90, unless the button's own minimum is larger.
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(name) + 30, b->minimumSizeHint().width()));
    }
}

void TItemSettingsControls::show_actions(int lines)
{
    ActCheck->show();
    lbActCount->setText(QString::number(lines) + QStringLiteral(" image editing actions loaded"));
    lbActCount->show();
    lbActCount->setToolTip({});
    // With no actions the hint stays empty and the file is not read. Past this point session_ is
    // used unchecked, so callers must have an open session.
    if (lines <= 0)
        return;
    QStringList captions;
    if (auto chain = plat::read_lines(session_->act_file, plat::TextEncoding::Utf16LE))
        for (const std::string& line : *chain)
            captions << qs(action_caption(command_name(line)));
    lbActCount->setToolTip(captions.join(QStringLiteral("\r\n")));
}

void TItemSettingsControls::load_act(const std::string& file)
{
    if (!session_)
        return;
    // A negative count means nothing was loaded, and the button and label then keep what they
    // showed before.
    int lines = -1;
    try {
        lines = session_->load_act(file);
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
        return;
    }
    if (lines < 0)
        return;
    show_file_name(btLoadAct, qs(plat::extract_file_name(file)));
    show_actions(lines);
}

void TItemSettingsControls::load_actions_file()
{
    const QString file = choose_file(page_->window(), kLoadAct, QStringLiteral("Actions files (*.act)"));
    if (!file.isEmpty())
        load_act(file.toStdString());
}

bool TItemSettingsControls::load_config(const std::string& file)
{
    if (!session_ || !plat::file_exists(file))
        return false;
    // The caption changes before the load, but follow_model has to come after it, since it reads
    // the dest_ext that the load may have replaced. Listeners to config_loaded find the tile
    // already up to date.
    show_file_name(btLoadConfig, qs(plat::extract_file_name(file)));
    session_->load_config(file);
    follow_model();
    emit config_loaded();
    return true;
}

void TItemSettingsControls::load_config_file()
{
    const QString file = choose_file(page_->window(), kLoadConfig, QStringLiteral("Config files (*.cfg)"));
    if (!file.isEmpty())
        load_config(file.toStdString());
}

bool TItemSettingsControls::load_current_settings()
{
    if (!session_ || !fMain || !fMain->warn(warning_text_, true))
        return false;
    // action_commands is a callback that may be unset, which counts as an empty chain. The list is
    // taken once, so the chain passed to the session and the count shown below agree.
    const std::vector<std::string> commands =
        fMain->action_commands ? fMain->action_commands() : std::vector<std::string>{};
    try {
        session_->load_current_settings(commands);
    } catch (const std::exception& e) {
        // The chain is written whole or not at all; nothing else changes.
        fMain->warn(QString::fromStdString(e.what()));
        return false;
    }
    // Reached only when the session took everything, so the captions never name settings that
    // failed to load. An empty chain puts the actions button back to its first caption instead of
    // showing a count of 0.
    show_file_name(btLoadConfig, QStringLiteral("Current.cfg"));
    if (commands.empty()) {
        reset_file_button(btLoadAct, kLoadAct);
        ActCheck->hide();
        lbActCount->hide();
    } else {
        show_file_name(btLoadAct, QStringLiteral("Current.act"));
        show_actions(int(commands.size()));
    }
    follow_model();
    emit current_settings_loaded();
    return true;
}

} // namespace frontend
