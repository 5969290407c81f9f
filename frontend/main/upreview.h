#pragma once
/// The View window (`TfPreview`, form "fPreview"): the pages of one listed
/// file at their real pixel size, or the full-size result of the action
/// chain, with paging, a slide-show, zoom, rotation, panning, copying and
/// saving a copy. Every wait is a timer, so the window closes at any moment.
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <string>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QSlider;
class QTimer;
class QToolButton;

namespace frontend {

class TFilePages;
class TWaitImage;

/// One press of "Zoom in" / "Zoom out" from zoom z (1 = 100 %).
float zoom_in_step(float z);
float zoom_out_step(float z);
/// One wheel notch from z; `fine` (Shift or Ctrl held) moves by 1 %.
float wheel_zoom_step(float z, int delta, bool fine);
/// The zoom at which the image fits the view (physical pixels), at most 8;
/// 0 for an empty image.
float fit_zoom(double view_width, double view_height, int image_width, int image_height);

/// The image area: draws the image at `zoom` physical pixels per image
/// pixel, scrolled to the view position, centred where it is smaller.
class TViewImage : public QWidget {
public:
    explicit TViewImage(QWidget* parent, double kkk);
    void set_bitmap(const QImage& img);
    const QImage& bitmap() const { return bmp_; }
    void clear();
    /// Shown in place of an image that could not be read; a bitmap replaces it.
    void set_message(const QString& text);
    const QString& message() const { return message_; }
    float zoom() const { return zoom_; }
    /// The view position in physical pixels of the zoomed image.
    QPointF view_pos() const { return pos_; }
    void set_zoom_and_pos(float zoom, QPointF pos);
    void set_view_pos(QPointF pos);
    /// Keeps the position inside the image after a change of size or zoom.
    void realign();
    double kkk() const { return kkk_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QString message_;
    QGraphicsOpacityEffect* fade_effect_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QImage bmp_;
    float zoom_ = 1;
    QPointF pos_;
    double kkk_ = 1;
};

class TfPreview : public QDialog {
public:
    explicit TfPreview(QWidget* owner = nullptr);
    ~TfPreview() override;

    /// Does nothing: the caller's fields are all the window needs.
    void init_view() {}

    std::string filename;
    int ind = 0, count = 0;
    bool editing = false;
    int n_pages = 0, cur_page = 1, restore_page = 1;
    QString caption1, file_info1;
    std::string temp_tif, filename_for_info;
    /// Why the page image could not be read, when a reader said.
    QString unreadable;
    bool playing = false, is_original = false, empty_bitmap = false;
    bool is_down = false;
    QPointF down_pos, start_view_pos;
    float new_scale = 1;
    bool show_zoom = false, first_show = false;
    double scale_kk = 1;
    QPoint mouse_p1;
    QColor c1 = Qt::white;

    /// The page extraction the window reads; the main window's by default.
    TFilePages* pages = nullptr;

    // Commands (the toolbar's and the keys').
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void rotate(int degrees);
    void Button14Click();
    void Button16Click();
    /// Saves the shown image, its format from the extension; false on failure.
    bool save_shown_image(const QString& file) const;
    void ImageViewer1MouseWheel(int delta, bool fine, QPointF at);
    void Edit2Change();
    void ComboBox1Change();
    void Timer1Timer();
    void Timer2Timer();
    void Timer4Timer();
    void Timer5Timer();
    void Timer7Timer();
    void set_file_info();
    void update_buttons();

    /// The dialog used by "Save as"; the desktop's by default.
    static QString (*save_dialog)(QWidget* parent);

    TViewImage* ImageViewer1 = nullptr;
    TWaitImage* WaitImage1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Layout5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* PanelZoom = nullptr;
    QLineEdit* Edit2 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QToolButton *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr,
                *Button10 = nullptr, *Button11 = nullptr, *Button12 = nullptr, *Button13 = nullptr,
                *Button14 = nullptr, *Button16 = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *Timer5 = nullptr,
           *Timer6 = nullptr, *Timer7 = nullptr, *TimerClose = nullptr, *TimerLoad = nullptr,
           *TimerBlink = nullptr, *TimerRelease = nullptr;
    /// The toolbar sits under the image with the status line below it;
    /// otherwise it floats over the image.
    bool docked() const { return docked_; }
    /// The maximised window shows its bars dimmed while the pointer is elsewhere.
    bool dimmed() const { return dimmed_; }
    /// The steps the pointer refresh has taken since the window showed.
    int pointer_steps() const { return pointer_step_; }
    /// Where the next zoom is centred: 1 about the pointer, 0 about the view's centre.
    int zoom_tag = 0;
    QPoint zoom_pointer; ///< the pointer in the viewer when zoom_tag is 1

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    enum class Wait { none, start, first_page, page_image, edited };
    void load_file();
    void load_edited();
    void poll_load();
    void first_page_step();
    void try_page_image();
    void finishing_step();
    void show_image(const QImage& img);
    void set_busy(bool on);
    void set_slider(int value);
    void TrackBar1Change();
    void show_bitmap_of(const QImage& img, const QString& suffix);
    bool stopped() const;
    void layout_bars();
    void set_bars_opacity(bool dim);

    Wait wait_ = Wait::none;
    int attempts_ = 0;
    qint64 start_at_ = 0;
    bool restart_pending_ = false;
    bool closed_ = true;
    bool slider_guard_ = false;
    bool edit_guard_ = false;
    bool docked_ = true;
    bool dimmed_ = false;
    int pointer_step_ = 0;
};

} // namespace frontend
