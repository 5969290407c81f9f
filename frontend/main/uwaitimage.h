#pragma once
/// The wait spinner: a ring of spokes whose bright head walks one spoke per
/// frame, 13 frames in half a second, drawn rather than loaded. It runs only
/// while it is visible.
#include <QTimer>
#include <QWidget>

namespace frontend {

class TWaitImage : public QWidget {
public:
    static constexpr int kFrames = 13;
    static constexpr int kLoopMs = 500;

    explicit TWaitImage(QWidget* parent);
    /// The frame shown, 0 to kFrames - 1.
    int frame() const { return frame_; }
    bool running() const { return ticker_.isActive(); }
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer ticker_;
    int frame_ = 0;
};

} // namespace frontend
