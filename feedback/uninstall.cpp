/*
 * Shows the uninstall form, collects the answers and posts them. The reason box's events pass
 * through eventFilter, which drives the hint and opens the list; a chosen reason comes back by
 * signal. Pressing the button hides the form and posts on a worker thread, and post_done then runs
 * on the user-interface thread. Each way out ends in closeEvent, which reports res: 1 until the
 * button has led to a result, 0 after. The worker writes post_result_, which is read only once the
 * thread has finished.
 */
#include "feedback/uninstall.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

namespace tv {

namespace {

/// The client area and its parts, in device-independent units.
constexpr int kWidth = 650, kHeight = 402;
// The picture and the white panel share the top 352 units; the remaining 402 - 352 = 50 form the
// strip with the button.
constexpr int kPictureWidth = 160, kPictureHeight = 352;

/// Blanks and control characters around the text removed.
std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

} // namespace

// The text areas follow the widget's width, but their heights and the font sizes are fixed, so a
// new kPictureHeight moves only the gradient.
void TBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x2B, 0x57, 0x97));
    g.setColorAt(1, QColor(0x12, 0x2A, 0x4F));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 40, width(), 40), Qt::AlignCenter, "Tervalon");
    f.setPointSize(44);
    p.setFont(f);
    // An alpha of 90 out of 255 lets about two thirds of the gradient show through the digit.
    p.setPen(QColor(255, 255, 255, 90));
    p.drawText(QRect(0, 90, width(), 90), Qt::AlignCenter, "8");
}

// The current style draws the arrow, in a square of 10 units centred in the widget. At a width of
// 28 it starts at (28 - 10) / 2 = 9.
void TDropArrow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    const int side = 10;
    opt.rect = QRect((width() - side) / 2, (height() - side) / 2, side, side);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
}

// The constructor reads this array and labels with the same index, so both must keep the same
// length. The text of a row is also what gets posted as the reason.
const std::array<const char*, 9> TfPopupIssue::kReasons = {
    "Not satisfied with conversion quality",
    "Could not convert files properly",
    "Input file not supported",
    "Failed on a large batch of files",
    "Conversion was too slow",
    "Does not work properly with my OS",
    "Blocked by antivirus",
    "Not very stable, crashed computer",
    "Too expensive to purchase",
};

TfPopupIssue::TfPopupIssue(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName("fPopupIssue");
    // FormCreate: only the panel is drawn.
    setAttribute(Qt::WA_TranslucentBackground);
    outer_.setContentsMargins(0, 0, 0, 0);
    outer_.addWidget(&AddFiles);
    AddFiles.setObjectName("AddFiles");
    AddFiles.setStyleSheet("#AddFiles { background: white; border: 1px solid #B8BEC6; }"
                           "QPushButton { text-align: left; border: none; padding-left: 8px; background: transparent; }"
                           "QPushButton:hover, QPushButton:focus { background: #EDEFF1; }");
    // The margin of 1 keeps the rows off the panel's border, which is 1 pixel wide.
    rows_.setContentsMargins(1, 1, 1, 1);
    rows_.setSpacing(0);
    for (size_t i = 0; i < labels.size(); ++i) {
        QPushButton& l = labels[i];
        // The array creates its buttons without a parent, so they get one here. They are members,
        // not heap objects: labels is declared after AddFiles and so destroyed first, which takes
        // the rows off the panel before it would delete its children.
        l.setParent(&AddFiles);
        l.setObjectName(QString("Label%1").arg(i + 1));
        l.setText(kReasons[i]);
        l.setAccessibleName(kReasons[i]);
        l.setFlat(true);
        l.setFixedHeight(kRowHeight);
        l.setCursor(Qt::PointingHandCursor);
        rows_.addWidget(&l);
        connect(&l, &QPushButton::clicked, this, &TfPopupIssue::Label1Click);
    }
}

void TfPopupIssue::Label1Click()
{
    // sender() tells which row was clicked, so one slot serves them all. The text is handed over
    // before the list closes.
    if (auto* l = qobject_cast<QPushButton*>(sender()))
        emit chosen(l->text());
    close();
}

void TfPopupIssue::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        // Closes without emitting chosen, so the reason box keeps its text.
        close();
        return;
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

TfUninstall::TfUninstall()
{
    setObjectName("fUninstall");
    setWindowTitle("Uninstall Tervalon");
    // A fixed border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);

    Image1.setObjectName("Image1");
    Image1.setGeometry(0, 0, kPictureWidth, kPictureHeight);
    Rectangle1.setObjectName("Rectangle1");
    Rectangle1.setGeometry(kPictureWidth, 0, kWidth - kPictureWidth, kPictureHeight);
    Rectangle1.setAutoFillBackground(true);
    QPalette white = Rectangle1.palette();
    white.setColor(QPalette::Window, Qt::white);
    Rectangle1.setPalette(white);

    for (auto [label, name] : {std::pair{&Label16, "Label16"}, {&Label10, "Label10"}, {&Label1, "Label1"},
                               {&Label2, "Label2"}, {&Label7, "Label7"}, {&Label3, "Label3"}, {&Label4, "Label4"},
                               {&Label5, "Label5"}, {&Label6, "Label6"}})
        label->setObjectName(name);
    QFont big = Label16.font();
    big.setPointSize(18);
    Label16.setFont(big);
    QFont small = Label4.font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    QPalette grey = Label4.palette();
    grey.setColor(QPalette::WindowText, QColor(0x60, 0x66, 0x6E));
    for (QLabel* l : {&Label4, &Label5}) {
        l->setFont(small);
        l->setPalette(grey);
    }

    Edit2.setObjectName("Edit2");
    Edit2.setAccessibleName("The main issue:");
    Edit2.setAccessibleDescription("Type in a reason, or open the list of reasons with Alt+Down");
    // Keeps typed text from running under the arrow at the right end.
    Edit2.setTextMargins(0, 0, kDropWidth, 0);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the arrow.
    Edit2.setMouseTracking(true);
    // Installed before the box gets its size from the layout, since the filter's Resize case is
    // what places the hint and the arrow.
    Edit2.installEventFilter(this);
    Label7.setAlignment(Qt::AlignCenter);
    Label7.setPalette(grey);
    // The hint lies on top of the box; clicks must pass through it to reach the box and its
    // filter. The same holds for the arrow.
    Label7.setAttribute(Qt::WA_TransparentForMouseEvents);
    Edit2Arrow.setObjectName("Edit2Arrow");
    Edit2Arrow.setAttribute(Qt::WA_TransparentForMouseEvents);
    Label2.setBuddy(&Edit2);
    Edit1.setObjectName("Edit1");
    Edit1.setAccessibleName("Your email:");
    Label3.setBuddy(&Edit1);
    Memo1.setObjectName("Memo1");
    Memo1.setAccessibleName("Comments:");
    Memo1.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab would otherwise be typed into the comments and never reach the button.
    Memo1.setTabChangesFocus(true);
    Label6.setBuddy(&Memo1);

    // One grid: the captions beside their boxes, the rest across; empty rows
    // give the gaps.
    content_.setContentsMargins(24, 18, 24, 16);
    content_.setHorizontalSpacing(10);
    content_.setVerticalSpacing(0);
    // Next free grid row. gap, across and pair each use one row and advance the counter, so the
    // order of the calls below is the order on screen.
    int row = 0;
    const auto gap = [&](int h) { content_.setRowMinimumHeight(row++, h); };
    const auto across = [&](QWidget* w) { content_.addWidget(w, row++, 0, 1, 2); };
    const auto pair = [&](QWidget* caption, QWidget* box) {
        content_.addWidget(caption, row, 0);
        content_.addWidget(box, row++, 1);
    };
    across(&Label16);
    gap(8);
    across(&Label10);
    gap(2);
    across(&Label1);
    gap(12);
    pair(&Label2, &Edit2);
    gap(6);
    pair(&Label3, &Edit1);
    gap(3);
    across(&Label4);
    across(&Label5);
    gap(8);
    across(&Label6);
    gap(3);
    // row is not advanced here, so the stretch falls on the row that Memo1 takes next, and the
    // comments box gets the spare height.
    content_.setRowStretch(row, 1);
    across(&Memo1);

    AdvUninstall.setObjectName("AdvUninstall");
    AdvUninstall.setAccessibleName("Uninstall");
    AdvUninstall.setDefault(true);
    constexpr int button_w = 110, button_h = 30;
    // Places the button 16 units from the right edge and centred in the bottom strip: x = 650 - 16
    // - 110 = 524, y = 352 + (50 - 30) / 2 = 362.
    AdvUninstall.setGeometry(kWidth - 16 - button_w, kPictureHeight + (kHeight - kPictureHeight - button_h) / 2,
                             button_w, button_h);
    connect(&AdvUninstall, &QPushButton::clicked, this, &TfUninstall::AdvUninstallClick);

    setTabOrder(&Edit2, &Edit1);
    setTabOrder(&Edit1, &Memo1);
    setTabOrder(&Memo1, &AdvUninstall);
    // The hint of the empty reason box shows at start.
    AdvUninstall.setFocus();

    fPopupIssue.hide();
    connect(&fPopupIssue, &TfPopupIssue::chosen, this, [this](const QString& reason) {
        Edit2.setText(reason);
        // Shows a long reason from its beginning rather than its end.
        Edit2.setCursorPosition(0);
    });
    // Text that arrives while the box has no focus (a chosen reason) hides
    // the hint as leaving the box would.
    connect(&Edit2, &QLineEdit::textChanged, this, [this] {
        if (!Edit2.hasFocus())
            Edit2Exit();
    });

    // Centres the form in the area that taskbars leave free. Without a screen the position is left
    // to the system.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

// The wait comes first because the worker writes into post_result_, and a QThread must not be
// destroyed while it runs. Label7 is declared after Edit2 and so destroyed before it; a late focus
// event must not reach it through the filter.
TfUninstall::~TfUninstall()
{
    // The post is bounded by its time limit.
    if (post_thread_)
        post_thread_->wait();
    // The reason box loses its focus while the members go, after its hint.
    Edit2.removeEventFilter(this);
    disconnect(&Edit2, nullptr, this, nullptr);
}

void TfUninstall::Edit2Enter() { Label7.hide(); }

// Blanks alone count as empty, just as they do when the answer is posted.
void TfUninstall::Edit2Exit() { Label7.setVisible(Edit2.text().trimmed().isEmpty()); }

void TfUninstall::show_issue_list()
{
    // The width has to be set before adjustSize(), which computes the window's size from the
    // panel.
    fPopupIssue.AddFiles.setFixedWidth(Edit2.width());
    fPopupIssue.adjustSize();
    // The panel's top-left corner 4 units under the box's bottom-left corner.
    const QPoint under = Edit2.mapToGlobal(QPoint(0, Edit2.height() + 4));
    // Subtracting the panel's position inside its window puts the panel itself, not the window's
    // corner, at the wanted point.
    fPopupIssue.move(under - fPopupIssue.AddFiles.pos());
    fPopupIssue.show();
    // Gives the arrow keys a row to start from.
    fPopupIssue.labels[0].setFocus();
}

// Returning false lets the box handle the event as well, so typing and focus work as usual. Only
// the keys that open the list are swallowed.
bool TfUninstall::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &Edit2)
        return QWidget::eventFilter(watched, e);
    // Positions are in the box's own coordinates: in a box 300 wide the drop-down part starts at
    // 300 - 28 = 272.
    const auto in_drop = [this](const QPointF& p) { return p.x() >= Edit2.width() - kDropWidth; };
    switch (e->type()) {
    case QEvent::FocusIn:
        Edit2Enter();
        break;
    case QEvent::FocusOut:
        Edit2Exit();
        break;
    case QEvent::MouseMove:  // Edit2MouseMove
        Edit2.setCursor(in_drop(static_cast<QMouseEvent*>(e)->position()) ? Qt::ArrowCursor : Qt::IBeamCursor);
        break;
    case QEvent::MouseButtonRelease:  // Edit2MouseUp
        if (in_drop(static_cast<QMouseEvent*>(e)->position()))
            show_issue_list();
        break;
    case QEvent::KeyPress: {
        // The keyboard's way to the list, as a combo box opens.
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier))) {
            show_issue_list();
            return true;
        }
        break;
    }
    case QEvent::Resize:
        // The hint and the arrow are in no layout, so they are placed again at each resize: the
        // hint over the text part, the arrow over the last 28 units.
        Label7.setGeometry(0, 0, Edit2.width() - kDropWidth, Edit2.height());
        Edit2Arrow.setGeometry(Edit2.width() - kDropWidth, 0, kDropWidth, Edit2.height());
        break;
    default:
        break;
    }
    return false;
}

void TfUninstall::AdvUninstallClick()
{
    // The pointer stays set after the post has ended, so one form posts at most once.
    if (post_thread_)
        return;  // already posting
    url1 = feedback_url();
    issue1 = trimmed(Edit2.text());
    email1 = trimmed(Edit1.text());
    QString comment = Memo1.toPlainText().trimmed();
    // The limit counts UTF-16 units, not bytes, so the posted UTF-8 text can be longer than 1024
    // bytes.
    if (comment.size() > kCommentLimit) {
        comment.truncate(kCommentLimit);
        // A character made of two units, the 1024th and the 1025th, would leave its first half at
        // the end; dropping it leaves 1023 units.
        if (comment.back().isHighSurrogate())
            comment.chop(1);  // never half a character
    }
    comment1 = comment.toStdString();
    // With nothing to send, the form closes at once with the exit code for going on.
    if (issue1.empty() && email1.empty() && comment1.empty()) {
        res = 0;
        close();
        return;
    }
    Memo2 = {"qelUninstall=Tervalon8", "user name=", "email=" + email1, "reason=" + issue1, "comment=" + comment1};
    TFormFields fields;
    for (const std::string& line : Memo2) {
        // Splits at the first '=', so "comment=a=b" gives the value "a=b". Each line above
        // contains one, so find() succeeds.
        const size_t eq = line.find('=');
        fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    // Hiding sends no close event, so finished is not emitted until the post is over.
    hide();
    // Off the user-interface thread, so that the program stays responsive
    // while the wait lasts.
    post_thread_.reset(QThread::create([this, url = url1, fields = std::move(fields), limit = post_timeout_ms] {
        post_result_ = post_form(url, fields, limit);
    }));
    // Connected before the start, so that even a very quick post is noticed. The signal comes from
    // the worker, and Qt queues it to this object's own thread.
    connect(post_thread_.get(), &QThread::finished, this, &TfUninstall::post_done);
    post_thread_->start();
}

void TfUninstall::post_done()
{
    // Set before the result is looked at, so a failed post still lets the uninstaller go on.
    res = 0;
    if (post_result_.ok) {
        close();
        return;
    }
    // The uninstaller goes on either way; the user learns that the answer
    // did not arrive.
    message_ = std::make_unique<QMessageBox>(
        QMessageBox::Warning, "Uninstall Tervalon",
        QString::fromStdString("Your feedback could not be sent: " + post_result_.error + "."), QMessageBox::Ok);
    message_->setObjectName("PostFailed");
    // open() returns at once, so the box is kept in a member, and the form closes only when the
    // user dismisses it.
    connect(message_.get(), &QMessageBox::finished, this, [this] { close(); });
    message_->open();
}

// Qt sends this event to a hidden window too, so it also runs after a post. Closing the form
// without pressing the button reports 1.
void TfUninstall::closeEvent(QCloseEvent* e)
{
    fPopupIssue.close();
    e->accept();
    emit finished(res);
}

} // namespace tv
