/*
 * Draws the file list, its column header and its scroll bar. set_mode makes the view lay the
 * model's rows out either as wrapped square tiles or as full-width detail rows, and the delegate
 * paints both forms straight from the TFileList items. The delegate and the header share
 * detail_columns, which keeps captions above their columns when both have the same width. The
 * built-in scroll bars are hidden, yet the vertical one still holds the scroll position that
 * view_y, set_view_y and geometry_now use.
 */
#include "frontend/main/file_list_view.h"

#include "platform/paths.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

const QColor kAccent(0x2F, 0x6F, 0xDB);
const QColor kInk(0x20, 0x22, 0x25);
const QColor kGreyInk(0x6B, 0x72, 0x7B);
constexpr int kDateWidth = 140, kSizeWidth = 90, kResolutionWidth = 110, kNameMin = 80;

// The sign of a file whose picture is not known: a page with a folded
// corner and its extension.
void draw_file_sign(QPainter& p, const QRectF& box, const QString& ext)
{
    // In a box 80 x 50 the page is 46 high and 35.88 wide; lower boxes shrink it in proportion.
    const qreal h = std::min(box.height(), 46.0), w = h * 0.78;
    const QRectF page(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
    const qreal fold = w * 0.3;
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(0xB4, 0xBA, 0xC2), 1));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    // The two inner edges of the fold, drawn over the outline.
    p.drawPolyline(QPolygonF({QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold),
                              QPointF(page.right(), page.top() + fold)}));
    if (ext.isEmpty())
        return;
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(9);
    p.setFont(f);
    const QString label = ext.left(4).toUpper();
    // The band is as wide as its label needs, so a wide label may reach beyond the page. The
    // extension is cut to four letters before it is measured.
    const qreal band_w = std::max(w * 0.9, QFontMetricsF(f).horizontalAdvance(label) + 6);
    const QRectF band(page.center().x() - band_w / 2, page.bottom() - h * 0.42, band_w, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x82, 0x8C));
    p.drawRoundedRect(band, 2, 2);
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, label);
}

} // namespace

std::array<QRect, 4> detail_columns(int width, int height)
{
    // At width 600 the name gets 260 and the columns start at 0, 260, 400 and 490. At width 400
    // the name keeps its least width of 80, so the columns take 420 and run past the edge.
    const int name = std::max(kNameMin, width - kDateWidth - kSizeWidth - kResolutionWidth);
    std::array<QRect, 4> out;
    int x = 0;
    const int widths[4] = {name, kDateWidth, kSizeWidth, kResolutionWidth};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = QRect(x, 0, widths[i], height);
        x += widths[i];
    }
    return out;
}

// ---------------------------------------------------------------------------

TFileListView::TFileListView(QWidget* parent, TFileList* list) : QListView(parent), list_(list)
{
    setObjectName(QStringLiteral("ListBox1"));
    setAccessibleName(QStringLiteral("File list"));
    setModel(list);
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // Selection lives in TFileItem::selected, not in Qt's selection model, so the view must not
    // keep a second one.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per pixel, the scroll bar's value is a distance in content coordinates, as view_y and
    // visible_items need; per item it would count rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    setDragEnabled(false); // item drags are started by the window itself
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setFocusPolicy(Qt::StrongFocus);
    // The list paints its own focus: the current item's outline.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    // Comes last to give the view a grid from the start; per_row and geometry_now read their cell
    // size from it.
    set_mode(false, TViewGeometry::thumb_size);
}

void TFileListView::set_mode(bool details, int item_height)
{
    detail_ = details;
    item_h_ = item_height;
    if (details) {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        // The row pitch is the item height plus a margin above and below. The width follows the
        // viewport, and resizeEvent keeps it so.
        setGridSize(QSize(std::max(1, viewport()->width()), item_height + 2 * TViewGeometry::detail_margin));
    } else {
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        // Tiles are square and take their size from the constants; item_height has no part in this
        // grid.
        const int cell = TViewGeometry::thumb_size + 2 * TViewGeometry::thumb_margin;
        setGridSize(QSize(cell, cell));
    }
}

int TFileListView::item_width() const
{
    return detail_ ? viewport()->width() : TViewGeometry::thumb_size;
}

int TFileListView::per_row() const
{
    if (detail_)
        return 1;
    // Whole cells only: a viewport 500 wide with cells of 120 holds 4. The inner bound prevents a
    // division by zero, the outer one keeps a narrow viewport at one item per row.
    return std::max(1, viewport()->width() / std::max(1, gridSize().width()));
}

int TFileListView::view_y() const { return verticalScrollBar()->value(); }

void TFileListView::set_view_y(double y) { verticalScrollBar()->setValue(static_cast<int>(std::lround(y))); }

TListGeometry TFileListView::geometry_now() const
{
    TListGeometry g;
    g.per_row = per_row();
    g.cell_w = gridSize().width();
    g.cell_h = gridSize().height();
    g.view_y = view_y();
    g.view_h = viewport()->height();
    // Counts the rows the view has been told of, so items appended in an open update stay out of
    // the geometry until it ends.
    g.count = list_->rowCount();
    return g;
}

int TFileListView::item_at(QPoint viewport_pos) const
{
    const QModelIndex i = indexAt(viewport_pos);
    // A point that hits no item gives -1, an index that TFileList::valid rejects.
    return i.isValid() ? i.row() : -1;
}

QRect TFileListView::item_rect(int i) const { return visualRect(list_->index(i)); }

QPixmap TFileListView::snapshot(int i) const
{
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in cell units: at ratio 2, a cell of 100 x
    // 90 gets 200 x 180 pixels and stays sharp.
    QPixmap pm(cell() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = QRect(QPoint(0, 0), cell());
    // Uses the view's own delegate, so the picture looks like the item in the list, including its
    // selection colour and marker.
    itemDelegate()->paint(&p, option, list_->index(i));
    return pm;
}

void TFileListView::resizeEvent(QResizeEvent* e)
{
    QListView::resizeEvent(e);
    // Detail rows are as wide as the list.
    if (detail_ && gridSize().width() != viewport()->width())
        setGridSize(QSize(std::max(1, viewport()->width()), gridSize().height()));
}

// ---------------------------------------------------------------------------

TFileItemDelegate::TFileItemDelegate(TFileListView* view) : QStyledItemDelegate(view), view_(view) {}

QSize TFileItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return view_->cell(); }

void TFileItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TFileList* list = view_->list();
    // A row outside the list paints nothing; the check is needed because item() does not test its
    // index.
    if (!list->valid(index.row()))
        return;
    const TFileItem& it = list->item(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor back = ui::argb(it.selected ? kItemSelectedColour : kItemClearColour);
    const bool outline = index.row() == current && view_->hasFocus();
    // mid(1) drops the dot. A name without an extension gives an empty text, and draw_file_sign
    // then leaves out the band.
    const QString ext = QString::fromStdString(plat::extract_file_ext(it.text.toStdString())).mid(1);
    if (!view_->detail_mode()) {
        const int m = TViewGeometry::thumb_margin;
        const QRectF tile = QRectF(option.rect).adjusted(m, m, -m, -m);
        p->setPen(Qt::NoPen);
        p->setBrush(back);
        p->drawRoundedRect(tile, 6, 6);
        // The same 80 x 50 box that auto_load_x multiplies by the screen scale when it asks for a
        // thumbnail.
        const QRectF picture(tile.center().x() - 40, tile.top() + 8, 80, 50);
        if (!it.image.isNull()) {
            // Fits the image in both directions, so small ones grow too: an icon of 48 x 48 is
            // drawn 50 x 50, and a thumbnail of 160 x 50 is drawn 80 x 25.
            const QSizeF size = QSizeF(it.image.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            const QRectF at(picture.center().x() - size.width() / 2, picture.center().y() - size.height() / 2,
                            size.width(), size.height());
            p->drawImage(at, it.image);
        } else {
            draw_file_sign(*p, picture, ext);
        }
        p->setFont(option.font);
        p->setPen(kInk);
        // The name starts 6 units below the picture, which ends at 8 + 50 = 58, and stops 4 units
        // above the tile's lower edge.
        const QRectF name(tile.left() + 4, tile.top() + 64, tile.width() - 8, tile.height() - 68);
        p->drawText(name, Qt::AlignHCenter | Qt::AlignTop,
                    option.fontMetrics.elidedText(it.text, Qt::ElideMiddle, static_cast<int>(name.width())));
        if (outline) {
            p->setPen(QPen(kAccent, 1.5));
            p->setBrush(Qt::NoBrush);
            // The inset is half the pen's width, which keeps the whole stroke inside the tile.
            p->drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
        // The marker is an upright bar in the left margin, beside the tile, since tiles follow one
        // another from left to right.
        if (it.line1_visible)
            p->fillRect(QRectF(tile.left() - m + 0.5, tile.top(), 2, tile.height()), kAccent);
    } else {
        const int m = TViewGeometry::detail_margin;
        const QRect row = option.rect.adjusted(0, m, 0, -m);
        p->fillRect(row, back);
        const std::array<QRect, 4> cols = detail_columns(row.width(), row.height());
        const QString texts[4] = {it.text, it.text1, it.text2, it.text3};
        p->setFont(option.font);
        for (std::size_t c = 0; c < 4; ++c) {
            // The paddings of 8 and 6 are repeated in TListHeader::paintEvent; change both
            // together or the captions no longer line up with the texts.
            const QRect cell = cols[c].translated(row.topLeft()).adjusted(8, 0, -6, 0);
            p->setPen(c == 0 ? kInk : kGreyInk);
            // A long name is shortened in the middle, which keeps its start and its extension
            // readable; the other columns lose their end.
            p->drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                        option.fontMetrics.elidedText(texts[c], c == 0 ? Qt::ElideMiddle : Qt::ElideRight,
                                                      cell.width()));
        }
        if (outline) {
            p->setPen(QPen(kAccent, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // Rows follow one another downwards, so here the marker lies flat along the top edge of
        // the cell, margin included.
        if (it.line1_visible)
            p->fillRect(QRect(row.left(), option.rect.top(), row.width(), 2), kAccent);
    }
    p->restore();
}

// ---------------------------------------------------------------------------

TListScrollBar::TListScrollBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScrollBar1"));
    setAccessibleName(QStringLiteral("Scroll the file list"));
    setMouseTracking(true);
    setFixedWidth(16);
    hide();
}

void TListScrollBar::set_opacity(double o)
{
    opacity_ = o;
    // An opacity of 0 or less hides the widget altogether, so it also stops taking mouse events.
    setVisible(o > 0);
}

void TListScrollBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    if (arrows_visible) {
        p.fillRect(rect(), QColor(0xF3, 0xF4, 0xF6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8A, 0x90, 0x99));
        const double cx = w / 2;
        // A pressed arrow moves by half a unit, as its glyph margins say.
        const double dt = top_pressed ? 0.5 : 0, db = bottom_pressed ? 0.5 : 0;
        p.drawPolygon(QPolygonF({QPointF(cx, 5 + dt), QPointF(cx + 4, 10 + dt), QPointF(cx - 4, 10 + dt)}));
        const double b = height();
        // The press offset is subtracted here and added for the top arrow, so both glyphs move
        // towards the middle of the bar.
        p.drawPolygon(QPolygonF({QPointF(cx, b - 5 - db), QPointF(cx + 4, b - 10 - db), QPointF(cx - 4, b - 10 - db)}));
    }
    // The thumb begins sb_p below the top arrow's space and is sb_h high. Its width stays at 1 or
    // more: side margins of 10 each in a bar 16 wide would otherwise give -4.
    const QRectF body(rect11_left, arrow + sb_p, std::max(1.0, w - rect11_left - rect11_right), sb_h);
    p.setPen(Qt::NoPen);
    p.setBrush(arrows_visible ? QColor(0x9A, 0xA0, 0xA8) : QColor(0xB8, 0xBD, 0xC4));
    p.drawRoundedRect(body, rect11_radius, rect11_radius);
}

// ---------------------------------------------------------------------------

TListHeader::TListHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Header1"));
    setFixedHeight(24);
    const char* const captions[4] = {"Name", "Date", "Size", "Resolution"};
    for (std::size_t i = 0; i < 4; ++i) {
        items[i] = new ui::HeaderItem(this, QStringLiteral("HeaderItem%1").arg(i + 1), QString::fromLatin1(captions[i]));
        // The header paints the captions itself, so a changed text shows only after this repaint.
        connect(items[i], &ui::HeaderItem::textChanged, this, [this] { update(); });
    }
}

void TListHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF7, 0xF8, 0xF9));
    p.setPen(QColor(0xD9, 0xDC, 0xE0));
    p.drawLine(0, height() - 1, width(), height() - 1);
    const std::array<QRect, 4> cols = detail_columns(width(), height());
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    for (std::size_t i = 0; i < 4; ++i) {
        // A dividing line stands at the left edge of each column but the first.
        if (i > 0) {
            p.setPen(QColor(0xE3, 0xE5, 0xE8));
            p.drawLine(cols[i].left(), 5, cols[i].left(), height() - 6);
        }
        p.setPen(kGreyInk);
        // The 14 taken off the text width is the sum of the paddings 8 and 6, so the shortened
        // caption fits its padded cell.
        p.drawText(cols[i].adjusted(8, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(items[i]->text(), Qt::ElideRight, cols[i].width() - 14));
    }
}

} // namespace frontend
