/*
 * Lets the user pick an output format from a grid of tiles or a row of five recent ones. The
 * constructor lays out the grid from the tables below; each showing refills the recent slots from
 * the settings and puts the keyboard on the current format. Tiles report clicks and hovering, and
 * the panel acts on them: a pick marks a slot, goes through deliver() and closes the panel. `main`
 * decides whether it changes the main window's settings or just the panel's own `ext` and `color`.
 */
#include "frontend/settings/uFormatPanel.h"

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "frontend/settings/main_settings.h"
#include "platform/ui/accessible.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace frontend {

namespace {

constexpr quint32 kWhite = 0xFFFFFFFFu;
constexpr quint32 kInnerGrey = 0xFFC8C8C8u;
// The pitch is a 28 high tile plus a gap of 4. A group is 26 + 2 * 55 + 4 = 140 wide: the letter
// and two tiles with a gap of 4, so a row has room for two names at most.
constexpr int kTileW = 55, kTileH = 28, kPitch = 32, kLetterW = 26, kGroupW = kLetterW + 2 * kTileW + 4;
constexpr int kPad = 12, kArrow = 8, kMargin = 6;

struct Colour {
    const char* name;
    quint32 argb;
};
const Colour kColours[] = {
    {"APNG", 0xFFF44D00}, {"AVIF", 0xFF12B17D}, {"BMP", 0xFFFF0064}, {"DWG", 0xFFC01C1E}, {"GBR", 0xFF313131},
    {"ICO", 0xFFC6B3E1},  {"JPG", 0xFFF6A511},  {"WebP", 0xFF017CDB}, {"JXL", 0xFF6FB5B4}, {"PDF", 0xFFB60900},
    {"PLT", 0xFF3E5C01},  {"PNG", 0xFFF44D00},  {"STL", 0xFF5252A1}, {"SVG", 0xFF004880}, {"SVGZ", 0xFF004880},
    {"TIF", 0xFF00A5C2},  {"GIF", 0xFF80AB0C},
};

// The match is exact, so the table and the tile grid must spell a name alike ("WebP"). A name
// outside the table, such as "PSD", gets white, which the panel treats as having no colour.
quint32 colour_of(const QString& name)
{
    for (const Colour& c : kColours)
        if (name == QLatin1String(c.name))
            return c.argb;
    return kWhite;
}

// Three column groups; per initial its rows of one or two tiles.
struct Initial {
    char letter;
    std::vector<std::vector<const char*>> rows;
};
const std::vector<Initial> kGroups[3] = {
    {{'A', {{"AI", "AVIF"}, {"APNG"}}},
     {'B', {{"BMP", "BPG"}}},
     {'C', {{"CGM", "CIN"}, {"CAL", "CG4"}}},
     {'D', {{"DIS", "DCX"}, {"DGN", "DRW"}, {"DXF", "DWG"}, {"DDS", "DWF"}}},
     {'E', {{"EMF", "EPI"}, {"EPS"}}},
     {'F', {{"FAX", "FITS"}, {"FLIF"}}}},
    {{'G', {{"GBR", "GIF"}, {"GLB", "glTF"}}},
     {'H', {{"HRU", "HPG"}}},
     {'I', {{"ICO", "IFF"}}},
     {'J', {{"JP2", "JPG"}, {"JXR", "JXL"}}},
     {'M', {{"MIF", "MTV"}}},
     {'P', {{"PCL", "PCT"}, {"PCX", "PDF"}, {"PIC", "PLT"}, {"PNG", "PRC"}, {"PGM", "PPM"}, {"PS", "PSD"}}}},
    {{'Q', {{"QRT", "QOI"}}},
     {'R', {{"RAD", "RLA"}}},
     {'S', {{"SGI", "SHP"}, {"SVG", "SVGZ"}, {"STL", "STP"}}},
     {'T', {{"TGA", "TIF"}}},
     {'W', {{"WMF", "WMZ"}, {"WPG", "WRL"}, {"WebP"}}},
     {'X', {{"XBM", "XPM"}, {"X3D"}}}},
};

const char* const kDefaultRecent[5] = {"JPG", "PNG", "TIF", "GIF", "BMP"};

} // namespace

// --- Tiles ---------------------------------------------------------------------

TFormatTile::TFormatTile(QWidget* parent, const QString& name, const QString& text, quint32 fill)
    : QWidget(parent), fill_(fill)
{
    setObjectName(name);
    ui::set_accessible_role(this, QAccessible::Button);
    setFixedSize(kTileW, kTileH);
    setCursor(Qt::PointingHandCursor);
    caption = new QLabel(text, this);
    caption->setAlignment(Qt::AlignCenter);
    // Without this the label, which covers the whole tile, would take the mouse release that makes
    // a click.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    restyle();
}

QString TFormatTile::text() const
{
    return caption->text();
}

void TFormatTile::set_text(const QString& t)
{
    caption->setText(t);
    setAccessibleName(t);
}

// Only the fill changes. Text colour and inner ring still fit the old fill until restyle() or the
// caller sets them.
void TFormatTile::set_fill(quint32 argb)
{
    fill_ = argb;
    update();
}

void TFormatTile::set_outer(quint32 argb)
{
    outer_ = argb;
    update();
}

void TFormatTile::set_inner_width(double w)
{
    inner_ = w;
    update();
}

void TFormatTile::set_text_colour(quint32 argb)
{
    text_colour_ = argb;
    caption->setStyleSheet(QStringLiteral("color: %1").arg(ui::argb(argb).name()));
}

bool TFormatTile::marked() const
{
    return ui::tag(this) == 1;
}

void TFormatTile::set_marked(bool on)
{
    ui::set_tag(this, on ? 1 : 0);
}

void TFormatTile::restyle()
{
    // White tiles need a thin grey ring and grey text to be seen; coloured ones take white text
    // and no ring. The outer border is left to hover() and the marking code.
    set_inner_width(white() ? 0.75 : 0);
    set_text_colour(white() ? kTileGreyText : kWhite);
}

void TFormatTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double outer = 1.75;
    // A pen draws half its width on each side of the path, so the rectangle shrinks by 0.875 to
    // keep the 1.75 wide border inside the widget.
    const QRectF r = QRectF(rect()).adjusted(outer / 2, outer / 2, -outer / 2, -outer / 2);
    p.setPen(QPen(ui::argb(outer_), outer));
    p.setBrush(ui::argb(fill_));
    p.drawRoundedRect(r, 3, 3);
    if (hasFocus()) {
        // The keyboard's place: a dotted ring inside the border.
        p.setPen(QPen(ui::argb(text_colour_), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    }
    if (inner_ > 0) {
        p.setPen(QPen(QColor(kInnerGrey), inner_));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(outer + inner_ / 2, outer + inner_ / 2, -outer - inner_ / 2,
                                                  -outer - inner_ / 2),
                          2, 2);
    }
}

void TFormatTile::mouseReleaseEvent(QMouseEvent* e)
{
    // The pick counts on release and only inside the tile, so a press can still be called off by
    // moving away first.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked(this);
}

void TFormatTile::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        press();
        return;
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow || !parentWidget()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The nearest visible tile that way, level ones first.
    const QPoint from = geometry().center();
    TFormatTile* best = nullptr;
    long best_cost = 0;
    for (auto* t : parentWidget()->findChildren<TFormatTile*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t == this || !t->isVisible())
            continue;
        const QPoint d = t->geometry().center() - from;
        const int along = key == Qt::Key_Left ? -d.x() : key == Qt::Key_Right ? d.x() : key == Qt::Key_Up ? -d.y() : d.y();
        const int across = key == Qt::Key_Left || key == Qt::Key_Right ? std::abs(d.y()) : std::abs(d.x());
        // Tiles level with or behind this one don't count; at the edge nothing is found and the
        // focus stays.
        if (along <= 0)
            continue;
        // Distance sideways weighs four times. Down from "AVIF" compares "APNG", 32 below and 59
        // aside, cost 32 + 4 * 59 = 268, with "BPG", straight below at cost 64, and goes to "BPG".
        const long cost = static_cast<long>(along) + 4L * across;
        if (!best || cost < best_cost) {
            best = t;
            best_cost = cost;
        }
    }
    if (best)
        best->setFocus(Qt::TabFocusReason);
}

bool TFormatTile::event(QEvent* e)
{
    // Accepting the override makes Qt deliver the key to keyPressEvent() instead of running a
    // shortcut bound to it. Keys held with Ctrl, Shift or Alt aren't claimed; the keypad flag is
    // allowed because the keypad's Enter carries it.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
                e->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(e);
}

void TFormatTile::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Focus is reported as hovering, so keyboard users see the same highlight as with the mouse.
    emit hovered(this, true);
}

void TFormatTile::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    emit hovered(this, false);
}

void TFormatTile::enterEvent(QEnterEvent*)
{
    emit hovered(this, true);
}

void TFormatTile::leaveEvent(QEvent*)
{
    emit hovered(this, false);
}

void TFormatTile::resizeEvent(QResizeEvent*)
{
    caption->setGeometry(rect());
}

// --- The panel -------------------------------------------------------------------

TfFormatPanel::TfFormatPanel(QWidget* owner) : TDropDownPanel(owner)
{
    setObjectName(QStringLiteral("fFormatPanel"));
    setWindowTitle(QStringLiteral("Output format"));
    Panel1 = make_body(6);

    int rows_max = 0;
    for (int g = 0; g < 3; ++g) {
        // The groups start at 12, 164 and 316. "GIF", second tile in the first row of the middle
        // group, lands at 164 + 26 + 59 = 249, 12 from the top.
        const int x0 = kPad + g * (kGroupW + kPad);
        int row = 0;
        for (const Initial& initial : kGroups[g]) {
            auto* letter = new QLabel(QString(QLatin1Char(initial.letter)), Panel1);
            QFont f = letter->font();
            f.setPixelSize(22);
            f.setBold(true);
            letter->setFont(f);
            letter->setStyleSheet(QStringLiteral("color: #D7D7D7"));
            letter->setGeometry(x0, kPad + row * kPitch, kLetterW, kTileH);
            for (const auto& pair : initial.rows) {
                int col = 0;
                for (const char* name : pair) {
                    const QString n = QString::fromLatin1(name);
                    auto* t = new TFormatTile(Panel1, QStringLiteral("Tile_") + n, n, colour_of(n));
                    t->move(x0 + kLetterW + col * (kTileW + 4), kPad + row * kPitch);
                    connect(t, &TFormatTile::clicked, this, &TfFormatPanel::tile_click);
                    connect(t, &TFormatTile::hovered, this, &TfFormatPanel::hover);
                    // Only grid tiles are listed here; the recent slots stay out, so tile() and
                    // the lookups in fill_slots() and showEvent() don't hit a slot.
                    tiles_.push_back(t);
                    ++col;
                }
                ++row;
            }
        }
        rows_max = std::max(rows_max, row);
    }
    // With 13 rows in the tallest group the body is 468 wide and, further down, 482 high; margins
    // and arrow make the window 480 x 502.
    const int body_w = 2 * kPad + 3 * kGroupW + 2 * kPad;
    const int line_y = kPad + rows_max * kPitch + 4;
    auto* line = new QWidget(Panel1);
    line->setObjectName(QStringLiteral("Line1"));
    line->setStyleSheet(QStringLiteral("background: #DADDE0"));
    line->setGeometry(kPad, line_y, body_w - 2 * kPad, 1);
    auto* caption = new QLabel(QStringLiteral("Recent"), Panel1);
    caption->setStyleSheet(QStringLiteral("color: #808080"));
    caption->setGeometry(kPad, line_y + 10, 60, kTileH);
    for (int i = 0; i < 5; ++i) {
        auto* s = new TFormatTile(Panel1, QStringLiteral("Slot%1").arg(i + 1), QString(), kWhite);
        s->caption->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        s->move(kPad + 70 + i * (kTileW + 8), line_y + 10);
        connect(s, &TFormatTile::clicked, this, &TfFormatPanel::slot_click);
        connect(s, &TFormatTile::hovered, this, &TfFormatPanel::hover);
        recent[i] = s;
    }
    const int body_h = line_y + 10 + kTileH + kPad;
    Panel1->setGeometry(kMargin, kMargin, body_w, body_h);
    Layout2 = new TPanelArrow(this, QStringLiteral("Layout2"), false);
    Layout2->setGeometry(kMargin + body_w / 2 - 8, kMargin + body_h, 16, kArrow);
    resize(body_w + 2 * kMargin, body_h + 2 * kMargin + kArrow);
    if (fMain)
        fMain->fFormatPanelt1 = fMain->now_ms();
}

TFormatTile* TfFormatPanel::tile(const QString& name) const
{
    for (TFormatTile* t : tiles_)
        if (t->text() == name)
            return t;
    return nullptr;
}

void TfFormatPanel::fill_slots()
{
    QStringList names;
    const QString stored = fMain && fMain->MainSettings ? QString::fromStdString(fMain->MainSettings->last_exts) : QString();
    // Empty pieces are dropped, so a closing semicolon does no harm. Any count other than five
    // discards the stored names altogether: four good ones still give the five defaults.
    for (const QString& piece : stored.split(QLatin1Char(';')))
        if (!piece.isEmpty())
            names << piece;
    if (names.size() != 5) {
        names.clear();
        for (const char* n : kDefaultRecent)
            names << QString::fromLatin1(n);
    }
    // Every slot goes back to plain white first, since an earlier showing may have left its marks,
    // fills and ring widths.
    for (int i = 0; i < 5; ++i) {
        TFormatTile* s = recent[i];
        s->set_text(names[i]);
        s->set_fill(kWhite);
        s->set_outer(kWhite);
        s->set_marked(false);
        s->set_inner_width(0);
        s->set_text_colour(kWhite);
    }
    // Coloured tiles lend their spelling and colour; white ones are not matched.
    for (TFormatTile* t : tiles_) {
        if (t->white())
            continue;
        for (TFormatTile* s : recent)
            if (s->text().compare(t->text(), Qt::CaseInsensitive) == 0) {
                // Stored "webp" turns into "WebP" and takes that tile's fill; a name without a
                // coloured tile keeps the stored spelling.
                s->set_text(t->text());
                s->set_fill(t->fill());
            }
    }
    const QString current = fMain && fMain->MainSettings ? QString::fromStdString(fMain->MainSettings->dest_ext) : QString();
    for (TFormatTile* s : recent) {
        // Has to follow the colouring above, as only then is it known which slots stay white.
        if (s->white()) {
            s->set_text_colour(kTileGreyText);
            s->set_inner_width(0.75);
        }
        if (!current.isEmpty() && s->text().compare(current, Qt::CaseInsensitive) == 0) {
            s->set_marked(true);
            s->set_outer(kTileMark);
            s->set_inner_width(0);
        }
    }
    Layout2->setVisible(main);
}

void TfFormatPanel::deliver(const QString& name, quint32 colour)
{
    color = colour;
    // Outside the main window's use nothing but the panel's own fields changes. In it, "WebP" is
    // stored as "webp" while the main window's tile keeps the spelling shown.
    if (!main) {
        ext = name;
        return;
    }
    if (!fMain)
        return;
    fMain->MainSettings->dest_ext = name.toLower().toStdString();
    fMain->Panel1->text_element()->setText(name);
    fMain->Panel1->setAccessibleName(QStringLiteral("Output format ") + name);
    fMain->SetPanel1Color(colour);
}

void TfFormatPanel::tile_click(TFormatTile* tile)
{
    const QString name = tile->text().isEmpty() ? QStringLiteral("JPG") : tile->text();
    const quint32 colour = tile->fill();
    for (TFormatTile* s : recent) {
        s->set_marked(false);
        s->set_outer(kWhite);
    }
    bool matched = false;
    for (TFormatTile* s : recent)
        if (s->text() == name) {
            // A format already among the recent ones is marked where it stands; the order doesn't
            // change.
            s->set_marked(true);
            s->set_outer(kTileMark);
            s->set_fill(colour);
            deliver(name, colour);
            matched = true;
        }
    if (!matched) {
        // Runs from the right so each slot is read before it is overwritten. With JPG, PNG, TIF,
        // GIF, BMP a click on PSD gives PSD, JPG, PNG, TIF, GIF, and BMP drops out.
        for (int i = 4; i > 0; --i) {
            recent[i]->set_text(recent[i - 1]->text());
            recent[i]->set_fill(recent[i - 1]->fill());
        }
        recent[0]->set_text(name);
        recent[0]->set_fill(colour);
        recent[0]->set_marked(true);
        recent[0]->set_outer(kTileMark);
        deliver(name, colour);
    }
    for (TFormatTile* s : recent) {
        // Names and fills may have moved between slots, so text colour and ring are worked out
        // again; the marked slot then loses its ring, as its border already stands out.
        s->restyle();
        if (s->marked())
            s->set_inner_width(0);
    }
    if (main && fMain)
        fMain->set_active_ext_settings();
    FormDeactivate();
}

void TfFormatPanel::slot_click(TFormatTile* slot)
{
    for (TFormatTile* s : recent) {
        s->set_marked(false);
        s->set_outer(kWhite);
    }
    slot->set_marked(true);
    slot->set_outer(kTileMark);
    for (TFormatTile* s : recent)
        if (!s->marked() && s->white())
            s->set_inner_width(0.75);
    const QString name = slot->text().isEmpty() ? QStringLiteral("JPG") : slot->text();
    deliver(name, slot->fill());
    if (main && fMain)
        fMain->set_active_ext_settings();
    FormDeactivate();
}

void TfFormatPanel::hover(TFormatTile* t, bool entered)
{
    if (entered) {
        // A hovered tile borrows the mark's border; on leaving, a marked slot keeps it, so
        // hovering can't wipe out the choice.
        t->set_outer(kTileMark);
        t->set_inner_width(0);
    } else if (!t->marked()) {
        t->set_outer(kWhite);
        if (t->white())
            t->set_inner_width(1);
    }
}

void TfFormatPanel::showEvent(QShowEvent* e)
{
    TDropDownPanel::showEvent(e);
    fill_slots();
    // The keyboard starts on the current format's tile.
    const QString current = main ? (fMain && fMain->MainSettings ? QString::fromStdString(fMain->MainSettings->dest_ext)
                                                                 : QString())
                                 : ext;
    // With no match the first grid tile takes the keyboard, so the arrow keys have a place to
    // start from.
    TFormatTile* start = tiles_.empty() ? nullptr : tiles_.front();
    for (TFormatTile* t : tiles_)
        if (!current.isEmpty() && t->text().compare(current, Qt::CaseInsensitive) == 0) {
            start = t;
            break;
        }
    if (start)
        start->setFocus(Qt::OtherFocusReason);
}

void TfFormatPanel::exec()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // The panel may be deleted by an event handled in the loop; the guarded pointer then turns
    // null and is tested before isVisible(). Waiting for events keeps the loop from spinning. When
    // `main` is off, the pick is left in `ext` and `color`.
    const QPointer<TfFormatPanel> self(this);
    while (self && self->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TfFormatPanel::FormDeactivate()
{
    if (fMain)
        fMain->fFormatPanelt1 = fMain->now_ms();
    close();
}

void TfFormatPanel::closeEvent(QCloseEvent* e)
{
    e->accept();
    // Hiding is what ends the loop in exec().
    hide();
    // This can run inside a tile's own clicked signal, through tile_click() and FormDeactivate(),
    // so the panel and its tiles must outlive the call.
    if (fMain && main)
        fMain->close_panel_later(kCloseFormatPanel);
    // The tips depend on the output format.
    if (fMain)
        fMain->update_tips();
}

void TfFormatPanel::keyPressEvent(QKeyEvent* e)
{
    // Esc closes only an editor's panel.
    if (panel_key(e, !main))
        return;
    TDropDownPanel::keyPressEvent(e);
}

} // namespace frontend
