#pragma once
/// The preview's image viewer: a scroll area showing one bitmap at a
/// magnification (`bitmap_scale`), centred while it is smaller than the view.
/// Its mouse events go to handlers the owner sets.
#include <QImage>
#include <QPointF>
#include <QScrollArea>

#include <functional>

class QLabel;
class QMouseEvent;
class QWheelEvent;

namespace frontend {

class TImageViewer : public QScrollArea {
    Q_OBJECT
public:
    explicit TImageViewer(QWidget* parent);

    /// The picture inside the viewer.
    QLabel* label() const { return label_; }
    const QImage& bitmap() const { return bitmap_; }
    double bitmap_scale() const { return scale_; }
    /// Both take effect at the next realign.
    void set_bitmap(const QImage& image) { bitmap_ = image; }
    void set_bitmap_scale(double scale) { scale_ = scale > 0 ? scale : 1; }
    /// Shows the bitmap at its scale.
    void realign();

    QPointF scroll_pos() const;
    void set_scroll_pos(QPointF pos);
    /// The visible part's size.
    QSize extent() const;

    std::function<void(QWheelEvent*)> on_wheel;
    std::function<void(QMouseEvent*)> on_press, on_move, on_release, on_double_click;
    std::function<void()> on_enter;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* label_;
    QImage bitmap_;
    double scale_ = 1;
};

} // namespace frontend
