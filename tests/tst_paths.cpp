#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the data root is, and how a program tells an install layout (and a packaged copy)
// from a build folder or a portable copy. The layouts are laid out as folders and empty
// files in a temporary folder; the program file itself is never run here.

namespace {

void makeFile(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv final
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestPaths final : public QObject
{
    Q_OBJECT

private slots:
    void installLayouts_data();
    void installLayouts();
    void dataRootFromEnvironment();
    void dataRootPerUser();
};

void TestPaths::installLayouts_data()
{
    QTest::addColumn<QStringList>("files"); // laid out below the temporary folder; "x/" is a folder
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("dataDir"); // expected installedDataDir(), empty for none
    QTest::addColumn<bool>("packaged");

    QTest::newRow("cmake install") << QStringList{"usr/bin/tallivo", "usr/share/tallivo/templates/rep1.xml"}
                                   << "usr/bin/tallivo"
                                   << "usr/share/tallivo/" << false;
    QTest::newRow("package") << QStringList{"usr/bin/tallivo", "usr/share/tallivo/packaged"}
                             << "usr/bin/tallivo"
                             << "usr/share/tallivo/" << true;
    QTest::newRow("package, program reached by a relative path")
        << QStringList{"usr/bin/tallivo", "usr/share/tallivo/packaged"} << "usr/bin/../bin/tallivo"
        << "usr/share/tallivo/" << true;
    QTest::newRow("build folder") << QStringList{"build/tallivo", "build/db/"} << "build/tallivo"
                                  << "" << false;
    QTest::newRow("portable copy beside another install's data")
        << QStringList{"apps/tallivo", "share/tallivo/packaged"} << "apps/tallivo"
        << "" << false;
    QTest::newRow("bin without share/tallivo")
        << QStringList{"opt/bin/tallivo", "opt/share/other/"} << "opt/bin/tallivo"
        << "" << false;
    QTest::newRow("share/tallivo is a file")
        << QStringList{"opt/bin/tallivo", "opt/share/tallivo"} << "opt/bin/tallivo"
        << "" << false;
    QTest::newRow("marker is a folder")
        << QStringList{"usr/bin/tallivo", "usr/share/tallivo/packaged/"} << "usr/bin/tallivo"
        << "usr/share/tallivo/" << false;
}

void TestPaths::installLayouts()
{
    QFETCH(QStringList, files);
    QFETCH(QString, program);
    QFETCH(QString, dataDir);
    QFETCH(bool, packaged);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(root.filePath(file)));
        else
            makeFile(root.filePath(file));
    }
    const QString programPath = root.filePath(program);
    QCOMPARE(installedDataDir(programPath),
             dataDir.isEmpty() ? QString() : root.path() + QLatin1Char('/') + dataDir);
    QCOMPARE(isPackagedCopy(programPath), packaged);
}

void TestPaths::dataRootFromEnvironment()
{
    QTemporaryDir home;
    ScopedEnv env("TALLIVO_HOME", home.path().toUtf8());
    QCOMPARE(GetAppDir(), home.path() + QStringLiteral("/"));
    ScopedEnv withSlash("TALLIVO_HOME", (home.path() + QStringLiteral("/")).toUtf8());
    QCOMPARE(GetAppDir(), home.path() + QStringLiteral("/"));
}

void TestPaths::dataRootPerUser()
{
    // The test program's folder holds no "db" folder, so without TALLIVO_HOME the data root
    // is the per-user data folder.
    QVERIFY(!QDir(QCoreApplication::applicationDirPath()).exists(QStringLiteral("db")));
    QTemporaryDir data;
    ScopedEnv noHome("TALLIVO_HOME", QByteArray());
    ScopedEnv xdg("XDG_DATA_HOME", data.path().toUtf8());
    QCOMPARE(GetAppDir(), data.path() + QStringLiteral("/Tallivo/"));
    // Not installed: the test program sits in the build folder.
    QCOMPARE(installedDataDir(), QString());
    QVERIFY(!isPackagedCopy());
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
