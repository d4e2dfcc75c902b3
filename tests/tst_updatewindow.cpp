// The update window against a local update server: its controls and states, the messages
// of each outcome, the progress line, cancelling, and the program file after each ending.

#include "testupdate.h"
#include "testwindows.h"
#include "ui/updatewindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Tests drive the update window (TFrmUpdateExe) against the local server of an Installation. Each
// test sets the server's answers, waits until "更新" is offered or the window closes, then checks
// the labels, the recorded messages, the requested paths and the program file bytes. WindowFixture
// builds the window from the installation's config, which a test may change before the window
// exists. It connects spies for finished and programReplaced before showing the window. The check
// starts only after the window's 500 ms timer, so answers set just after the fixture is built are
// still in place in time. Answer and MessageKind are declared as metatypes so QTest data columns
// can carry them.
Q_DECLARE_METATYPE(LocalHttpServer::Answer)
Q_DECLARE_METATYPE(MessageKind)

namespace {

using Answer = LocalHttpServer::Answer;
using Behaviour = LocalHttpServer::Behaviour;

const QByteArray Newer = versionFileFor(QStringLiteral("3.0.0.3"), NewProgram);

// The window over an installation, shown as its owner shows it, with its messages answered.
struct WindowFixture
{
    // Owns the local server, the program file and its folder; declared first, so it is destroyed
    // after the window and the spies.
    Installation inst;
    // Holds each message the window shows and the answers given to them.
    MessageLog messages;
    std::unique_ptr<TFrmUpdateExe> window;
    // The spies are declared after the window, so they are destroyed first, while the window they
    // watch still exists.
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> replaced;

    // The adjust function edits a copy of inst.config() before the window is constructed, so a
    // changed base URL, key or program path is in force from the start.
    explicit WindowFixture(const std::function<void(Updater::Config &)> &adjust = {})
    {
        Updater::Config config = inst.config();
        if (adjust)
            adjust(config);
        window = std::make_unique<TFrmUpdateExe>(config);
        finished = std::make_unique<QSignalSpy>(window.get(), &QDialog::finished);
        // Both spies connect before show(), so no signal emitted after the window appears can be
        // missed.
        replaced = std::make_unique<QSignalSpy>(window.get(), &TFrmUpdateExe::programReplaced);
        window->show();
    }

    template <typename T> T *child(const char *name) const { return control<T>(window.get(), name); }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    // True once finished has been emitted at least once, whether accepted or rejected.
    bool closed() const { return !finished->isEmpty(); }
    // Waits for the check to end with "更新" offered.
    bool offered() const
    {
        auto *update = child<QPushButton>("btn_Update");
        // Returns false if the window closes within the five seconds before the button appears,
        // and also if neither happens in time.
        return QTest::qWaitFor([&] { return update->isVisible() || closed(); }, 5000) && !closed();
    }
};

} // namespace

class TestUpdateWindow final : public QObject
{
    Q_OBJECT

private slots:
    void controlsUntilTheCheck();
    void checkOutcomes_data();
    void checkOutcomes();
    void updateInstalls();
    void updateRefused_data();
    void updateRefused();
    void cancelDuringDownload_data();
    void cancelDuringDownload();
    void cancelBeforeTheCheck();
    void packagedCopy();
};

// Every control as it is before the check, then the state in which "更新" is offered.
void TestUpdateWindow::controlsUntilTheCheck()
{
    WindowFixture f;
    f.inst.server.setFile(VersionPath, Newer);

    QCOMPARE(f.window->windowTitle(), QStringLiteral("自动升级程序"));
    QCOMPARE(f.text("Label1"), QStringLiteral("您当前软件版本"));
    QCOMPARE(f.text("LabLocal"), LocalVersion);
    QVERIFY(f.child<QLabel>("LabLocal")->font().bold());
    QCOMPARE(f.text("Label2"), QStringLiteral("最新软件版本"));
    QCOMPARE(f.text("LabServer"), QStringLiteral("正在检测..."));
    QVERIFY(f.child<QLabel>("LabServer")->font().bold());
    QVERIFY(!f.child<QWidget>("PaneUp")->isVisible());
    QCOMPARE(f.text("lbllazt"), QStringLiteral("准备更新..."));
    QCOMPARE(f.text("lbl1"), QStringLiteral("更新数据大小(byte)"));
    auto *update = f.child<QPushButton>("btn_Update");
    QCOMPARE(update->text(), QStringLiteral("更新"));
    QCOMPARE(update->toolTip(), QStringLiteral("开始更新"));
    QVERIFY(update->isDefault());
    QVERIFY(!update->isVisible());
    auto *cancel = f.child<QPushButton>("btn_Cancle");
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("取消退出"));
    // The check is started from this timer, not from the constructor, which is why no request has
    // reached the server yet.
    auto *timer = f.child<QTimer>("tmr1");
    QCOMPARE(timer->interval(), 500);
    QVERIFY(timer->isActive());
    QVERIFY(f.inst.server.requests().isEmpty());

    // After the check, the timer is stopped and only the version file has been fetched. The pane
    // stays hidden and the program is untouched until "更新" is pressed.
    QVERIFY(f.offered());
    QVERIFY(!timer->isActive());
    QCOMPARE(f.text("LabServer"), QStringLiteral("3.0.0.3"));
    QVERIFY(update->isEnabled());
    QVERIFY(!f.child<QWidget>("PaneUp")->isVisible());
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.inst.server.requests(), QStringList{VersionPath});
    QCOMPARE(fileBytes(f.inst.programPath), OldProgram);
}

// Each way a check can end: a message and the window closed, or "更新" offered.
void TestUpdateWindow::checkOutcomes_data()
{
    QTest::addColumn<Answer>("versionFile");
    QTest::addColumn<QString>("setting"); // "unreachable", "no key" or empty
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("message"); // empty: "更新" is offered
    QTest::addColumn<QString>("serverVersion");

    // The "equal" and "without the key" rows both end with this warning. A version file lacking
    // the key is treated like one naming the local version, and LabServer shows LocalVersion.
    const QString same = QStringLiteral("当前版本:3.0.0.2\r最新版本:3.0.0.2\r您的版本是最新的,不用更新!");
    const Answer equal{200, versionFileFor(LocalVersion, NewProgram)};
    // With an unreachable base URL, nothing reaches the local server, and LabServer keeps its
    // placeholder text.
    QTest::newRow("no server") << equal << "unreachable" << MessageKind::Error
                               << "\r\r连接服务器失败,不能更新!"
                               << "正在检测...";
    QTest::newRow("version file 404")
        << Answer{404, "gone"} << "" << MessageKind::Error << "\r\r下载文件失败!"
        << "正在检测...";
    // A stalled answer ends with the same download failure message as a 404.
    QTest::newRow("version file stalls")
        << Answer{200, Newer, Behaviour::Stall, -1, 10} << "" << MessageKind::Error << "\r\r下载文件失败!"
        << "正在检测...";
    QTest::newRow("equal") << equal << "" << MessageKind::Warning << same << LocalVersion;
    QTest::newRow("without the key") << Answer{200, "[newver]\n"} << "" << MessageKind::Warning << same
                                     << LocalVersion;
    // When message is empty, the kind column is not compared, so Error here is not checked.
    QTest::newRow("newer") << Answer{200, Newer} << "" << MessageKind::Error << ""
                           << "3.0.0.3";
    // An older server version is offered too, so the window does not require the server version to
    // be greater.
    QTest::newRow("older") << Answer{200, versionFileFor(QStringLiteral("3.0.0.1"), NewProgram)} << ""
                           << MessageKind::Error << ""
                           << "3.0.0.1";
    QTest::newRow("wrong signature") << Answer{200, versionFileFor(QStringLiteral("3.0.0.3"), NewProgram,
                                                                   otherKey())}
                                     << "" << MessageKind::Error << "\r\r版本文件的签名无效,不能更新!"
                                     << "3.0.0.3";
    QTest::newRow("no public key set")
        << Answer{200, Newer} << "no key" << MessageKind::Error << "\r\r没有设置升级签名公钥,不能更新!"
        << "3.0.0.3";
    // A body that is not a version file leaves LabServer at its placeholder.
    QTest::newRow("not a version file")
        << Answer{200, "<html></html>"} << "" << MessageKind::Error << "\r\r版本文件无效,不能更新!"
        << "正在检测...";
}

void TestUpdateWindow::checkOutcomes()
{
    QFETCH(Answer, versionFile);
    QFETCH(QString, setting);
    QFETCH(MessageKind, kind);
    QFETCH(QString, message);
    QFETCH(QString, serverVersion);

    WindowFixture f([&](Updater::Config &config) {
        if (setting == QLatin1String("unreachable"))
            config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        if (setting == QLatin1String("no key"))
            config.publicKey.clear();
    });
    // Set after construction but before the 500 ms timer fires the check.
    f.inst.server.setAnswer(VersionPath, versionFile);

    if (message.isEmpty()) {
        QVERIFY(f.offered());
        QVERIFY(f.messages.shown.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(f.closed(), 5000);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().kind, kind);
        QCOMPARE(f.messages.lastText(), message);
        QVERIFY(!f.child<QPushButton>("btn_Update")->isVisible());
    }
    QCOMPARE(f.text("LabServer"), serverVersion);
    if (setting == QLatin1String("unreachable"))
        QVERIFY(f.inst.server.requests().isEmpty());
    // Warning endings leave no temporary folder behind.
    if (kind == MessageKind::Warning)
        QVERIFY(!QFileInfo::exists(f.inst.tempFolder));
    QCOMPARE(fileBytes(f.inst.programPath), OldProgram);
    QVERIFY(f.replaced->isEmpty());
}

// "更新": the progress panel follows the transfer; the verified file replaces the program, and
// only then come the success message and the request to end the program.
void TestUpdateWindow::updateInstalls()
{
    // 120000 bytes sent with Behaviour::Trickle, slowly enough for the progress line to be read
    // while the transfer runs.
    const QByteArray big = programBytes('b', 120000);
    WindowFixture f;
    f.inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), big));
    f.inst.server.setAnswer(ProgramPath, Answer{200, big, Behaviour::Trickle});
    QString programWhenToldSuccess;
    f.messages.answers = {1};
    // The hook records each message and snapshots the first 20 bytes of the program file at that
    // moment. It answers 1, so the test can prove the file was replaced before success was
    // announced.
    setMessageHook([&](const MessageRecord &m) {
        f.messages.shown.append(m);
        programWhenToldSuccess = QString::fromLatin1(fileBytes(f.inst.programPath).left(20));
        return 1;
    });
    QVERIFY(f.offered());

    QTest::mouseClick(f.child<QPushButton>("btn_Update"), Qt::LeftButton);
    // At once after the click: the button is disabled, the progress pane is visible and a wait
    // cursor is set.
    QVERIFY(!f.child<QPushButton>("btn_Update")->isEnabled());
    QVERIFY(f.child<QWidget>("PaneUp")->isVisible());
    QVERIFY(QApplication::overrideCursor());
    // The total is fixed at 120000, the size of big. The captured count must lie strictly between
    // 0 and that total.
    const QRegularExpression line(QStringLiteral("^当前已下载:(\\d+)Bytes 共:120000Bytes$"));
    QTRY_VERIFY_WITH_TIMEOUT(line.match(f.text("lbl1")).hasMatch(), 5000);
    const qint64 shown = line.match(f.text("lbl1")).captured(1).toLongLong();
    QVERIFY(shown > 0 && shown < big.size()); // caught while the transfer runs
    QCOMPARE(f.text("lbllazt"), QStringLiteral("正在下载文件..."));
    QCOMPARE(f.child<QProgressBar>("PB1")->maximum(), 120000);
    QVERIFY(f.child<QProgressBar>("PB1")->value() > 0);

    QTRY_VERIFY_WITH_TIMEOUT(f.closed(), 10000);
    // A successful update closes the window with Accepted, unlike packagedCopy, which closes with
    // Rejected.
    QCOMPARE(f.finished->first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.first().kind, MessageKind::Warning);
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r更新成功;请重新运行程序!"));
    // Equal only if the new bytes were already in place when the success message was shown.
    QCOMPARE(programWhenToldSuccess, QString::fromLatin1(big.left(20)));
    QCOMPARE(f.replaced->count(), 1);
    QCOMPARE(f.text("lbllazt"), QStringLiteral("更新下载完成!"));
    QCOMPARE(f.text("LabLocal"), QStringLiteral("3.0.0.3"));
    QCOMPARE(fileBytes(f.inst.programPath), big);
    // The replaced file keeps its executable bit, leaves no temporary files and restores the
    // cursor.
    QVERIFY(QFileInfo(f.inst.programPath).isExecutable());
    QCOMPARE(f.inst.strayFiles(), QStringList());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Every refused update closes the window with the program file byte for byte as it was.
void TestUpdateWindow::updateRefused_data()
{
    QTest::addColumn<Answer>("program");
    QTest::addColumn<bool>("lockFolder");
    QTest::addColumn<QString>("message"); // empty: closed without a word

    QByteArray tampered = NewProgram;
    // One byte changed at index 100 of a same-length file, so only the signature check can catch
    // it.
    tampered[100] = '!';
    QTest::newRow("tampered") << Answer{200, tampered} << false
                              << "\r\r下载的程序文件与签名不符,程序没有改变!";
    QTest::newRow("truncated") << Answer{200, NewProgram.left(1000)} << false
                               << "\r\r下载的程序文件与签名不符,程序没有改变!";
    // A 404 or a stalled download closes the window without any message.
    QTest::newRow("404") << Answer{404, "gone"} << false << "";
    QTest::newRow("stalls") << Answer{200, NewProgram, Behaviour::Stall, -1, 5000} << false << "";
    // 1LL << 40 is 1,099,511,627,776 bytes; this is refused silently, like the other failed
    // downloads.
    QTest::newRow("huge Content-Length")
        << Answer{200, NewProgram, Behaviour::Stall, 1LL << 40, 10} << false << "";
    // "folder" only marks the row as expecting a message; the test replaces it with the full text
    // including the path.
    QTest::newRow("folder not writable") << Answer{200, NewProgram} << true << "folder";
}

void TestUpdateWindow::updateRefused()
{
    QFETCH(Answer, program);
    QFETCH(bool, lockFolder);
    QFETCH(QString, message);

    WindowFixture f;
    f.inst.server.setFile(VersionPath, Newer);
    f.inst.server.setAnswer(ProgramPath, program);
    QVERIFY(f.offered());
    const QString folder = f.inst.dir.filePath(QStringLiteral("app"));
    std::optional<UnwritableFolder> locked;
    if (lockFolder) {
        // UnwritableFolder locks the app folder for the rest of this test; the test is skipped
        // where locking fails.
        locked.emplace(folder);
        if (!locked->ok())
            QSKIP("this system cannot make a folder unwritable for the test (chattr)");
        message = QStringLiteral("\r\r程序所在的文件夹不能写入,程序没有改变:\r") + folder;
    }

    clickButton(f.window.get(), "btn_Update");
    QTRY_VERIFY_WITH_TIMEOUT(f.closed(), 5000);
    if (message.isEmpty()) {
        QVERIFY(f.messages.shown.isEmpty());
    } else {
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().kind, MessageKind::Error);
        QCOMPARE(f.messages.lastText(), message);
    }
    // With a locked folder, the program is never requested, so writability is checked before the
    // download starts.
    QCOMPARE(f.inst.server.requests().contains(ProgramPath), !lockFolder);
    QVERIFY(f.replaced->isEmpty());
    // LabLocal keeps the old version whenever the update is refused.
    QCOMPARE(f.text("LabLocal"), LocalVersion);
    QCOMPARE(fileBytes(f.inst.programPath), OldProgram);
    QCOMPARE(f.inst.strayFiles(), QStringList());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// "取消" or Esc in the middle of the download: closed at once, nothing more said or written.
void TestUpdateWindow::cancelDuringDownload_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Esc") << true;
}

void TestUpdateWindow::cancelDuringDownload()
{
    QFETCH(bool, escape);
    // 400000 bytes trickled, so the download is still running when it is cancelled.
    const QByteArray big = programBytes('b', 400000);
    WindowFixture f;
    f.inst.server.setFile(VersionPath, versionFileFor(QStringLiteral("3.0.0.3"), big));
    f.inst.server.setAnswer(ProgramPath, Answer{200, big, Behaviour::Trickle});
    QVERIFY(f.offered());
    clickButton(f.window.get(), "btn_Update");
    // Waits for some progress, so the cancel lands mid-transfer.
    QTRY_VERIFY_WITH_TIMEOUT(f.child<QProgressBar>("PB1")->value() > 0, 5000);

    if (escape)
        QTest::keyClick(f.window.get(), Qt::Key_Escape);
    else
        clickButton(f.window.get(), "btn_Cancle");
    // Checked without waiting: cancelling closes the window synchronously.
    QVERIFY(f.closed());
    const QString progressLine = f.text("lbl1");
    // If the transfer continued after closing, the progress line would have changed during this
    // wait.
    QTest::qWait(300); // several more pieces would have come by now
    QCOMPARE(f.text("lbl1"), progressLine);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.replaced->isEmpty());
    QCOMPARE(fileBytes(f.inst.programPath), OldProgram);
    QCOMPARE(f.inst.strayFiles(), QStringList());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Closed before the half second is up: the check never starts.
void TestUpdateWindow::cancelBeforeTheCheck()
{
    WindowFixture f;
    f.inst.server.setFile(VersionPath, Newer);
    clickButton(f.window.get(), "btn_Cancle");
    QVERIFY(f.closed());
    // 700 ms passes the 500 ms timer interval, so a check that still ran would have fetched the
    // version file.
    QTest::qWait(700);
    QVERIFY(f.inst.server.requests().isEmpty());
    QVERIFY(f.messages.shown.isEmpty());
}

// A copy installed from a system package: once the check finds a new version, the window
// says where to get its package and closes; "更新" is never offered, nothing is downloaded.
void TestUpdateWindow::packagedCopy()
{
    QString packaged;
    // packagedCopyOf makes a packaged copy of the program and returns its path, and the window is
    // pointed at that path.
    WindowFixture f([&](Updater::Config &config) {
        packaged = packagedCopyOf(config.programPath);
        config.programPath = packaged;
    });
    QVERIFY(!packaged.isEmpty());
    f.inst.server.setFile(VersionPath, Newer);
    // The program is available on the server, yet must not be requested.
    f.inst.server.setFile(ProgramPath, NewProgram);

    QTRY_VERIFY_WITH_TIMEOUT(f.closed(), 5000);
    QCOMPARE(f.finished->first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(f.text("LabServer"), QStringLiteral("3.0.0.3"));
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.first().kind, MessageKind::Warning);
    // The message includes the server's base URL with "update/" appended and the version found by
    // the check.
    QCOMPARE(f.messages.lastText(),
             QStringLiteral("\r\r此程序是由系统软件包安装的,只能用软件包管理器更新,程序没有改变。"
                            "\r请从更新服务器下载新版本 3.0.0.3 的软件包 tallivo_3.0.0.3_*.deb:\r") +
                 f.inst.server.baseUrl().toString() +
                 QStringLiteral("update/\r然后运行 sudo apt-get install ./tallivo_3.0.0.3_*.deb 安装。"));
    QVERIFY(!f.child<QPushButton>("btn_Update")->isVisible());
    QCOMPARE(f.inst.server.requests(), QStringList{VersionPath});
    QVERIFY(f.replaced->isEmpty());
    // Neither the packaged copy nor the original program file is changed.
    QCOMPARE(fileBytes(packaged), OldProgram);
    QCOMPARE(fileBytes(f.inst.programPath), OldProgram);
}

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
