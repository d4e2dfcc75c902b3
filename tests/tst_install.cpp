#include "core/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The program as a user gets it: `cmake --install` into a temporary prefix, then the
// installed program started offscreen (scripted messages, the run ends at the login window),
// the menu entry and the AppStream file checked by their validators, and the Debian package
// built into a temporary folder.

namespace {

const QStringList IconSizes = {"16", "22", "24", "32", "48", "64", "128", "256"};
const char AppStreamFile[] = "share/metainfo/org.tallivo.tallivo.metainfo.xml";
const char LoginShown[] = "window TForm_Login [Tallivo-登录]";

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and standard error together
};

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
        int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    Run result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        process.kill();
    process.waitForFinished();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in the [Desktop Entry] group of a desktop file.
QString desktopValue(const QString &path, const QString &key)
{
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

class TestInstall final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void iconSizes_data();
    void iconSizes();
    void menuEntry();
    void validators_data();
    void validators();
    void firstRunToLogin();
    void perUserDataFolder();
    void portableCopy();
    void debianPackage();

private:
    // The scripted, offscreen environment of a program run; the per-user data folder and
    // configuration are inside `user`, so that no run touches the real ones.
    QProcessEnvironment programEnvironment(const QString &user) const;
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install =
        run(QStringLiteral(CMAKE_COMMAND), {"--install", TALLIVO_BUILD_DIR, "--prefix", m_prefix.path()},
            QProcessEnvironment::systemEnvironment());
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
}

QProcessEnvironment TestInstall::programEnvironment(const QString &user) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TALLIVO_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TALLIVO_SCRIPTED_MESSAGES", "1");
    env.insert("TALLIVO_SPLASH_MS", "1");
    env.insert("HOME", user);
    env.insert("XDG_DATA_HOME", user + "/data");
    env.insert("XDG_CONFIG_HOME", user + "/config");
    return env;
}

void TestInstall::layout()
{
    const QFileInfo program(installed("bin/tallivo"));
    QVERIFY(program.isFile());
    QVERIFY(program.isExecutable());
    for (const char *name : {"rep1.xml", "rep2.xml"}) {
        const QByteArray shipped =
            readFile(QStringLiteral(TALLIVO_SOURCE_DIR "/src/report/templates/") + name);
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(readFile(installed(QStringLiteral("share/tallivo/templates/") + name)), shipped);
    }
    const QByteArray icon = readFile(QStringLiteral(TALLIVO_SOURCE_DIR "/src/ui/icons/tallivo.svg"));
    QVERIFY(icon.startsWith("<svg"));
    QCOMPARE(readFile(installed("share/tallivo/icons/tallivo.svg")), icon);
    QCOMPARE(readFile(installed("share/icons/hicolor/scalable/apps/tallivo.svg")), icon);
    QVERIFY(QFileInfo(installed("share/applications/tallivo.desktop")).isFile());
    QVERIFY(readFile(installed(AppStreamFile))
                .contains("<launchable type=\"desktop-id\">tallivo.desktop</launchable>"));

    // The program knows its layout; a plain install is not a package's copy.
    QCOMPARE(installedDataDir(program.filePath()), installed("share/tallivo/"));
    QVERIFY(!QFile::exists(installed("share/tallivo/") + PackageMarkerName));
    QVERIFY(!isPackagedCopy(program.filePath()));

    // Nothing else of the build (tests, bench, the icon renderer) is installed.
    QDirIterator all(installed("bin"), QDir::Files);
    QStringList programs;
    while (all.hasNext())
        programs << QFileInfo(all.next()).fileName();
    QCOMPARE(programs, QStringList{"tallivo"});
}

void TestInstall::iconSizes_data()
{
    QTest::addColumn<int>("size");
    for (const QString &size : IconSizes)
        QTest::newRow(qPrintable(size)) << size.toInt();
}

void TestInstall::iconSizes()
{
    QFETCH(int, size);
    const QImage image(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/tallivo.png").arg(size)));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // Painted: the corners are clear (rounded tile), the middle is not.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

void TestInstall::menuEntry()
{
    const QString entry = installed("share/applications/tallivo.desktop");
    QCOMPARE(desktopValue(entry, "Exec"), installed("bin/tallivo"));
    QCOMPARE(desktopValue(entry, "TryExec"), installed("bin/tallivo"));
    QCOMPARE(desktopValue(entry, "Icon"), QStringLiteral("tallivo"));
    QCOMPARE(desktopValue(entry, "Type"), QStringLiteral("Application"));
    QCOMPARE(desktopValue(entry, "Terminal"), QStringLiteral("false"));

    // Started as the menu starts it: the command of Exec, without arguments.
    QTemporaryDir user;
    const Run started = run(desktopValue(entry, "Exec"), {}, programEnvironment(user.path()));
    QVERIFY2(started.finished && started.exitCode == 0, qPrintable(started.output));
    QVERIFY2(started.output.contains(QString::fromUtf8(LoginShown)), qPrintable(started.output));
}

void TestInstall::validators_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop-file-validate")
        << "desktop-file-validate" << QStringList() << "share/applications/tallivo.desktop";
    QTest::newRow("appstreamcli validate")
        << "appstreamcli" << QStringList{"validate", "--no-net"} << QString::fromLatin1(AppStreamFile);
}

void TestInstall::validators()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    const QString found = QStandardPaths::findExecutable(tool);
    if (found.isEmpty())
        QSKIP("the validator is not installed (scripts/deps installs it)");
    const Run check = run(found, args << installed(file), QProcessEnvironment::systemEnvironment());
    QVERIFY2(check.finished && check.exitCode == 0, qPrintable(check.output));
    // desktop-file-validate reports hints with exit status 0; none are expected either.
    QVERIFY2(!check.output.contains(QStringLiteral("warning")) &&
                 !check.output.contains(QStringLiteral("hint")),
             qPrintable(check.output));
}

void TestInstall::firstRunToLogin()
{
    // The installed program takes the report templates from its installed data folder: one of
    // them is changed there for this run, and the new data root gets the changed one.
    const QString shared = installed("share/tallivo/templates/rep1.xml");
    const QByteArray original = readFile(shared);
    const auto restore = qScopeGuard([&] {
        QFile file(shared);
        if (file.open(QIODevice::WriteOnly))
            file.write(original);
    });
    const QByteArray changed = original + "<!-- installed copy -->\n";
    {
        QFile file(shared);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(changed) == changed.size());
    }

    QTemporaryDir user;
    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(user.path());
    env.insert("TALLIVO_HOME", home.path());
    const Run started = run(installed("bin/tallivo"), {}, env);
    QVERIFY2(started.finished && started.exitCode == 0, qPrintable(started.output));
    // The first-run message (answered), then the login window (closed by the scripted run).
    const qsizetype created = started.output.indexOf(QStringLiteral("已创建新的帐本。"));
    const qsizetype login = started.output.indexOf(QString::fromUtf8(LoginShown));
    QVERIFY2(created >= 0 && login > created, qPrintable(started.output));
    QVERIFY(started.output.contains(QStringLiteral("管理员帐户: 管理员 初始密码: 888")));

    QVERIFY(QFileInfo(home.filePath("db/data_1")).size() > 0);
    QCOMPARE(readFile(home.filePath("db/report/rep1.xml")), changed);
    QCOMPARE(readFile(home.filePath("db/report/rep2.xml")),
             readFile(installed("share/tallivo/templates/rep2.xml")));
    // The installed tree is not the data root: nothing was written there.
    QVERIFY(!QDir(installed("bin/db")).exists());
    QVERIFY(!QDir(user.filePath("data/Tallivo")).exists());
}

void TestInstall::perUserDataFolder()
{
    // Without TALLIVO_HOME and with no "db" beside the program, the data lives in the user's
    // data folder, and a second start finds the ledger the first one made.
    QTemporaryDir user;
    const QProcessEnvironment env = programEnvironment(user.path());
    const Run first = run(installed("bin/tallivo"), {}, env);
    QVERIFY2(first.finished && first.exitCode == 0, qPrintable(first.output));
    QVERIFY2(first.output.contains(QStringLiteral("已创建新的帐本。")), qPrintable(first.output));
    const QString root = user.filePath("data/Tallivo/");
    QVERIFY(QFileInfo(root + "db/data_1").size() > 0);
    QVERIFY(QFileInfo(root + "db/report/rep1.xml").isFile());
    QVERIFY(QFileInfo(root + "tallivo.ini").isFile());
    QCOMPARE(QFileInfo(root + "tallivo.ini").permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    QVERIFY(!QDir(installed("bin/db")).exists());

    const Run second = run(installed("bin/tallivo"), {}, env);
    QVERIFY2(second.finished && second.exitCode == 0, qPrintable(second.output));
    QVERIFY2(!second.output.contains(QStringLiteral("已创建新的帐本。")), qPrintable(second.output));
    QVERIFY2(second.output.contains(QString::fromUtf8(LoginShown)), qPrintable(second.output));
}

void TestInstall::portableCopy()
{
    // A portable copy is the program file in a folder of its own with "db" beside it: that
    // folder is the data root, and the per-user data folder is left alone.
    QTemporaryDir folder;
    QTemporaryDir user;
    const QString program = folder.filePath("tallivo");
    QVERIFY(QFile::copy(installed("bin/tallivo"), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    QVERIFY(!isPackagedCopy(program));
    QCOMPARE(installedDataDir(program), QString());

    // Its ledger is made by a first run with TALLIVO_HOME pointing at the same folder.
    QProcessEnvironment env = programEnvironment(user.path());
    env.insert("TALLIVO_HOME", folder.path());
    const Run made = run(program, {}, env);
    QVERIFY2(made.finished && made.exitCode == 0, qPrintable(made.output));
    QVERIFY(QFileInfo(folder.filePath("db/data_1")).size() > 0);
    // Not installed: the templates built into the program.
    QCOMPARE(readFile(folder.filePath("db/report/rep2.xml")),
             readFile(QStringLiteral(TALLIVO_SOURCE_DIR "/src/report/templates/rep2.xml")));

    const Run started = run(program, {}, programEnvironment(user.path()));
    QVERIFY2(started.finished && started.exitCode == 0, qPrintable(started.output));
    QVERIFY2(!started.output.contains(QStringLiteral("已创建新的帐本。")), qPrintable(started.output));
    QVERIFY2(started.output.contains(QString::fromUtf8(LoginShown)), qPrintable(started.output));
    QVERIFY(!QDir(user.filePath("data/Tallivo")).exists());

    // A "db" folder without a ledger is refused, not replaced by a new one.
    QVERIFY(QFile::remove(folder.filePath("db/data_1")));
    const Run refused = run(program, {}, programEnvironment(user.path()));
    QVERIFY(refused.finished);
    QVERIFY2(refused.output.contains(QStringLiteral("连接数据库失败!")), qPrintable(refused.output));
    QVERIFY(refused.exitCode != 0);
    QVERIFY(!QFile::exists(folder.filePath("db/data_1")));
    QVERIFY(!QDir(user.filePath("data/Tallivo")).exists());
}

void TestInstall::debianPackage()
{
    const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
    if (dpkgDeb.isEmpty() || QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty())
        QSKIP("dpkg-deb and dpkg-shlibdeps are needed (scripts/deps installs them)");
    QTemporaryDir out;
    const Run packed =
        run(QStringLiteral(CPACK_COMMAND),
            {"-G", "DEB", "--config", TALLIVO_BUILD_DIR "/CPackConfig.cmake", "-B", out.path()},
            QProcessEnvironment::systemEnvironment(), 300000);
    QVERIFY2(packed.finished && packed.exitCode == 0, qPrintable(packed.output));
    const QStringList debs = QDir(out.path()).entryList({"tallivo_*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out.filePath(debs[0]);

    const Run fields = run(dpkgDeb, {"-f", deb}, QProcessEnvironment::systemEnvironment());
    QVERIFY2(fields.finished && fields.exitCode == 0, qPrintable(fields.output));
    QVERIFY(fields.output.contains(QStringLiteral("Package: tallivo\n")));
    QVERIFY(fields.output.contains(QStringLiteral("Version: ") + QStringLiteral(TALLIVO_VERSION) + "\n"));
    const QString depends = fields.output.section(QStringLiteral("Depends: "), 1).section('\n', 0, 0);
    // Declared from Debian's packages: the linked libraries and the run-time needs.
    for (const char *package : {"libqt6widgets6", "libqt6charts6", "libqt6svg6", "libsqlcipher0", "libssl3",
                                "libxlsxwriter", "qt6-qpa-plugins", "fonts-noto-cjk", "fonts-dejavu-core"})
        QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(package + (": " + depends)));

    // No maintainer scripts: installing and removing the package only adds and removes its own
    // files, so a user's data folder outlives it.
    QTemporaryDir control;
    const Run extractedControl =
        run(dpkgDeb, {"-e", deb, control.path()}, QProcessEnvironment::systemEnvironment());
    QVERIFY2(extractedControl.finished && extractedControl.exitCode == 0,
             qPrintable(extractedControl.output));
    for (const char *script : {"preinst", "postinst", "prerm", "postrm"})
        QVERIFY2(!QFile::exists(control.filePath(script)), script);

    QTemporaryDir root;
    const Run extracted = run(dpkgDeb, {"-x", deb, root.path()}, QProcessEnvironment::systemEnvironment());
    QVERIFY2(extracted.finished && extracted.exitCode == 0, qPrintable(extracted.output));
    QDirIterator files(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        QVERIFY2(file.startsWith(root.filePath("usr/bin/")) || file.startsWith(root.filePath("usr/share/")),
                 qPrintable(file));
    }
    const QString program = root.filePath("usr/bin/tallivo");
    QVERIFY(isPackagedCopy(program));
    QCOMPARE(desktopValue(root.filePath("usr/share/applications/tallivo.desktop"), "Exec"),
             QStringLiteral("/usr/bin/tallivo"));

    // The packaged files run as they are.
    QTemporaryDir user;
    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(user.path());
    env.insert("TALLIVO_HOME", home.path());
    const Run started = run(program, {}, env);
    QVERIFY2(started.finished && started.exitCode == 0, qPrintable(started.output));
    QVERIFY2(started.output.contains(QString::fromUtf8(LoginShown)), qPrintable(started.output));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
