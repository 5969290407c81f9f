// Ombrel8's form driven offscreen against a local HTTP server the test runs:
// what it posts, when it posts nothing, its exit codes, the failed post and
// the reason list.
#include "feedback/uninstall.h"

#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

/// A one-thread HTTP server on 127.0.0.1 that records each request and
/// answers 200, answers 500, or never answers.
class TestServer {
public:
    // Silent still reads and records the request, but keeps the connection open without a reply,
    // so the client has to give up by its own time limit.
    enum class Mode { Answer, Error, Silent };
    struct Request {
        std::string head, body;
    };

    // The port is left at 0, so the system picks a free one and getsockname reads it back; tests
    // never compete for a fixed port.
    explicit TestServer(Mode mode) : mode_(mode)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("test server: no socket");
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is listening and every member is built, since run() uses
        // them at once.
        thread_ = std::thread([this] { run(); });
    }
    // The thread must be joined before anything is closed: until then it may still accept on fd_
    // or add to held_, which has no lock. Both loops look at stop_ at least every 20 ms while
    // idle, so the join is short.
    ~TestServer()
    {
        stop_ = true;
        thread_.join();
        for (int c : held_)
            ::close(c);
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/src/scripts/feedback"; }
    int port() const { return port_; }
    // Returns a copy made under the lock, as the server thread may be adding a request meanwhile.
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

private:
    // Serves one connection at a time, reading a request to its end before accepting the next. The
    // short poll stands in for a blocking accept, which would not notice stop_.
    void run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            Request r = read_request(c);
            {
                // Recorded before the answer is written, so a client that has its reply can count
                // on requests() holding the request already.
                std::lock_guard<std::mutex> l(m_);
                requests_.push_back(r);
            }
            if (mode_ == Mode::Silent) {
                held_.push_back(c);
                continue;
            }
            // Each answer gives its exact body length, 2 for "ok" and 0 for the error, and
            // announces the close that follows.
            const std::string answer = mode_ == Mode::Answer
                                           ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
                                           : "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        }
    }
    // Collects data until the head and the announced body are in, the client closes, or the server
    // stops. With the head ending at 200 and a length of 30, it reads on until 200 + 4 + 30 = 234
    // bytes are there.
    Request read_request(int c)
    {
        std::string data;
        char buf[4096];
        size_t head_end = std::string::npos, want = 0;
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            data.append(buf, static_cast<size_t>(n));
            // The search covers all the data so far, not just the latest read, because the blank
            // line may be split between two reads.
            if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                // A match inside the body, or none at all (npos), is not below head_end and counts
                // as no body. The 16 skips "Content-Length: ", and stoul stops at the line's end.
                const size_t cl = data.find("Content-Length: ");
                want = cl < head_end ? std::stoul(data.substr(cl + 16)) : 0;
            }
            if (head_end != std::string::npos && data.size() >= head_end + 4 + want)
                break;
        }
        // The head never ended: what came is returned as the head, with an empty body.
        if (head_end == std::string::npos)
            return {data, {}};
        return {data.substr(0, head_end), data.substr(head_end + 4)};
    }

    Mode mode_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards requests_ only; mutable, so that the const requests() can lock it.
    mutable std::mutex m_;
    std::vector<Request> requests_;
    std::vector<int> held_;
};

/// The fields of an urlencoded form body, decoded, in order.
std::vector<std::pair<QString, QString>> decode_form(const std::string& body)
{
    // Plus signs become spaces before the percent codes are decoded. The other way round, "a%2Bb"
    // would turn into "a+b" and then wrongly into "a b".
    const auto decode = [](QByteArray s) {
        s.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
    };
    std::vector<std::pair<QString, QString>> out;
    // Splitting comes before decoding, so an "&" or "=" typed by the user, still escaped here,
    // stays inside its value.
    for (const QByteArray& part : QByteArray::fromStdString(body).split('&')) {
        const qsizetype eq = part.indexOf('=');
        out.emplace_back(decode(part.left(eq)), decode(part.mid(eq + 1)));
    }
    return out;
}

// Gives null while no message box is visible, so a test can call it repeatedly until one appears.
QMessageBox* shown_message()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one named like it with
// "_data". The tests drive the form by its widgets and read the outcome from its finished signal:
// 0 after the uninstall button, even if the post failed, and 1 after closing the window.
class UninstallTest : public QObject {
    Q_OBJECT
private slots:
    void postsTheFiveFieldsInOrder();
    void blankInputSendsNothing();
    void closingTheWindowAnswersNo();
    void aFailedPostTellsTheUser_data();
    void aFailedPostTellsTheUser();
    void theReasonListFillsTheReasonBox();
    void grabs();
};

void UninstallTest::postsTheFiveFieldsInOrder()
{
    TestServer server(TestServer::Mode::Answer);
    // Set before the form is made, so the address is in place whenever the form reads it.
    qputenv("TERVALON_FEEDBACK_URL", QByteArray::fromStdString(server.url()));
    tv::TfUninstall w;
    QSignalSpy finished(&w, &tv::TfUninstall::finished);
    w.show();
    // The blanks around this text and the two below must be gone from what is posted.
    w.Edit2.setText("  Conversion was too slow ");
    w.Edit1.setText(" a+b@example.com");
    // 5000 characters, with some that the form encoding must escape.
    QString comment = QString("x&y=z \xC3\xA9 ") + QString(5000, QChar('c'));
    // The opening part is 8 characters, the accented letter counting as one, so 5008 are cut back
    // to 5000.
    comment.truncate(5000);
    w.Memo1.setPlainText("\n  " + comment + "  \n");
    QTest::mouseClick(&w.AdvUninstall, Qt::LeftButton);
    QVERIFY(!w.isVisible());  // hidden while it posts
    // Waiting runs the event loop, which lets the post and its reply be handled; it gives up after
    // 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(w.res, 0);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(1));
    const auto& r = requests[0];
    // rfind with position 0 matches only at the very start, so this is a "starts with" test.
    QVERIFY2(r.head.rfind("POST /src/scripts/feedback HTTP/1.1\r\n", 0) == 0, r.head.c_str());
    for (const std::string& h : {std::string("Content-Type: application/x-www-form-urlencoded"),
                                 std::string("Accept: text/html, */*"),
                                 std::string("User-Agent: Mozilla/3.0 (compatible; Indy Library)"),
                                 "Referer: http://127.0.0.1:" + std::to_string(server.port()) + "/"})
        QVERIFY2(r.head.find("\r\n" + h + "\r\n") != std::string::npos, (h + "\n" + r.head).c_str());
    // Checked in raw form, since decoding would hide how it was escaped: a space in a name as "+",
    // a typed "+" as %2B, and the empty user name still sent.
    QVERIFY2(r.body.rfind("qelUninstall=Tervalon8&user+name=&email=a%2Bb%40example.com&reason=", 0) == 0,
             r.body.c_str());
    const auto fields = decode_form(r.body);
    // A list of pairs and not a map, so the order counts too. Of the 5000 characters of comment
    // only the first 1024 are expected.
    const std::vector<std::pair<QString, QString>> want = {
        {"qelUninstall", "Tervalon8"},
        {"user name", ""},
        {"email", "a+b@example.com"},
        {"reason", "Conversion was too slow"},
        {"comment", comment.left(1024)},
    };
    QCOMPARE(fields, want);
    qunsetenv("TERVALON_FEEDBACK_URL");
}

void UninstallTest::blankInputSendsNothing()
{
    TestServer server(TestServer::Mode::Answer);
    qputenv("TERVALON_FEEDBACK_URL", QByteArray::fromStdString(server.url()));
    tv::TfUninstall w;
    QSignalSpy finished(&w, &tv::TfUninstall::finished);
    w.show();
    // Spaces, a tab and line breaks count as blank, each in a different box.
    w.Edit2.setText("   ");
    w.Edit1.setText("\t");
    w.Memo1.setPlainText(" \n \n");
    QTest::mouseClick(&w.AdvUninstall, Qt::LeftButton);
    // At once, without a request.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QVERIFY(w.Memo2.empty());
    QCOMPARE(server.requests().size(), size_t(0));
    qunsetenv("TERVALON_FEEDBACK_URL");
}

void UninstallTest::closingTheWindowAnswersNo()
{
    tv::TfUninstall w;
    QSignalSpy finished(&w, &tv::TfUninstall::finished);
    w.show();
    // A reason already typed in makes no difference: closing the window still gives 1.
    w.Edit2.setText("Blocked by antivirus");
    w.close();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
}

void UninstallTest::aFailedPostTellsTheUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("why");
    // The texts in this column leave out first letters so that either case matches: "onnect" is
    // found in both "connect" and "Connection". A mode of -1 stands for no server at all.
    QTest::newRow("refused") << -1 << "onnect";  // "Couldn't connect", "Connection refused"
    QTest::newRow("silent") << int(TestServer::Mode::Silent) << "imed out";
    QTest::newRow("error status") << int(TestServer::Mode::Error) << "status 500";
}

void UninstallTest::aFailedPostTellsTheUser()
{
    QFETCH(int, mode);
    QFETCH(QString, why);
    std::unique_ptr<TestServer> server;
    std::string url;
    if (mode < 0) {
        // A port nobody listens on any more.
        server = std::make_unique<TestServer>(TestServer::Mode::Answer);
        // The server is started only to obtain a free port, then destroyed, so a connection to its
        // address is refused.
        url = server->url();
        server.reset();
    } else {
        server = std::make_unique<TestServer>(TestServer::Mode(mode));
        url = server->url();
    }
    qputenv("TERVALON_FEEDBACK_URL", QByteArray::fromStdString(url));
    tv::TfUninstall w;
    // Keeps the silent row short: the form gives up after 1.5 seconds, well within the 10 the test
    // waits for the message.
    w.post_timeout_ms = 1500;
    QSignalSpy finished(&w, &tv::TfUninstall::finished);
    w.show();
    w.Edit1.setText("me@example.com");
    QTest::mouseClick(&w.AdvUninstall, Qt::LeftButton);
    // The wait is bounded: the message comes, then the program ends with 0.
    QTRY_VERIFY_WITH_TIMEOUT(shown_message() != nullptr, 10000);
    QMessageBox* box = shown_message();
    QVERIFY2(box->text().startsWith("Your feedback could not be sent: "), qPrintable(box->text()));
    QVERIFY2(box->text().contains(why), qPrintable(box->text()));
    // The program must not end while the message is open; finished comes only after OK is clicked,
    // and with 0 despite the failure.
    QCOMPARE(finished.count(), 0);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    qunsetenv("TERVALON_FEEDBACK_URL");
}

void UninstallTest::theReasonListFillsTheReasonBox()
{
    tv::TfUninstall w;
    w.show();
    // The hint follows the keyboard focus, and focus changes only take effect in an active window,
    // so both waits come first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The hint shows on the empty box, hides while it has the focus, and
    // shows again when it is left empty.
    QVERIFY(w.Label7.isVisible());
    w.Edit2.setFocus();
    QVERIFY(!w.Label7.isVisible());
    w.Edit1.setFocus();
    QVERIFY(w.Label7.isVisible());

    // A click on the box's text part opens nothing; one on its right part does.
    QTest::mouseClick(&w.Edit2, Qt::LeftButton, {}, QPoint(10, w.Edit2.height() / 2));
    QVERIFY(!w.fPopupIssue.isVisible());
    QTest::mouseClick(&w.Edit2, Qt::LeftButton, {}, QPoint(w.Edit2.width() - 10, w.Edit2.height() / 2));
    QVERIFY(w.fPopupIssue.isVisible());
    // Compared in screen coordinates, as local positions in the two widgets have different
    // origins. The list starts 4 pixels under the box, so at y = 34 for a box 30 high.
    QCOMPARE(w.fPopupIssue.AddFiles.mapToGlobal(QPoint(0, 0)), w.Edit2.mapToGlobal(QPoint(0, w.Edit2.height() + 4)));
    QCOMPARE(w.fPopupIssue.labels[1].y() - w.fPopupIssue.labels[0].y(), tv::TfPopupIssue::kRowHeight);
    for (size_t i = 0; i < w.fPopupIssue.labels.size(); ++i)
        QCOMPARE(w.fPopupIssue.labels[i].text(), QString(tv::TfPopupIssue::kReasons[i]));
    // Index 4 is the fifth row. Choosing it closes the list and puts its text in the box with the
    // cursor at the start, and the hint stays hidden because the box is no longer empty.
    QTest::mouseClick(&w.fPopupIssue.labels[4], Qt::LeftButton);
    QVERIFY(!w.fPopupIssue.isVisible());
    QCOMPARE(w.Edit2.text(), QString("Conversion was too slow"));
    QCOMPARE(w.Edit2.cursorPosition(), 0);
    QVERIFY(!w.Label7.isVisible());

    // From the keyboard: Alt+Down opens it, Down and Enter choose.
    w.activateWindow();
    w.Edit2.setFocus();
    QTest::keyClick(&w.Edit2, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(w.fPopupIssue.isVisible());
    QTest::keyClick(&w.fPopupIssue.labels[0], Qt::Key_Down);
    // Sent to whatever has the focus after Down, so this also checks that the key moved on from
    // the first row. The new reason replaces the one chosen by mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(w.Edit2.text(), QString("Could not convert files properly"));
}

// Pictures of the form and its open list, for a look at every scale:
// TERVALON_GRAB_DIR names where they go (QT_SCALE_FACTOR sets the scale).
void UninstallTest::grabs()
{
    const QByteArray dir = qgetenv("TERVALON_GRAB_DIR");
    if (dir.isEmpty())
        QSKIP("TERVALON_GRAB_DIR is not set");
    // Part of each file name, so that runs at different scales into one folder don't overwrite
    // each other: a factor of 2 gives "ombrel8_x2.png".
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    tv::TfUninstall w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // save returns false when the picture can't be written, for example into a folder that doesn't
    // exist, and the test then fails.
    QVERIFY(w.grab().save(dir + "/ombrel8_x" + scale + ".png"));
    w.Edit2.setText("Input file not supported");
    w.Edit1.setText("someone@example.com");
    w.Memo1.setPlainText("The batch stopped on a large multi-page TIFF; everything else converted fine. "
                         "It would help to skip such files and carry on with the rest of the list.");
    w.show_issue_list();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fPopupIssue));
    QVERIFY(w.grab().save(dir + "/ombrel8_filled_x" + scale + ".png"));
    // The list gets its own picture, since grabbing a widget draws just that widget and its
    // children.
    QVERIFY(w.fPopupIssue.grab().save(dir + "/ombrel8_list_x" + scale + ".png"));
}

// Supplies main with the application object. The .moc include after it is needed because a class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(UninstallTest)
#include "uninstall_test.moc"
