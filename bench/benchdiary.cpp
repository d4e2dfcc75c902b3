/*
 * Builds, once and then reuses, an encrypted diary of 10,000 RTF entries for one user, and times
 * the diary paths on it. These are the headings query, the tab's tree build and entry selection,
 * loading and reading an entry, saving one (split into RTF writing and storing) and the two
 * searches. It then compares the RTF reader and writer with QTextDocument's HTML parser and writer
 * on the same 500 text entries, and checks that hostile RTF input scales linearly. The diary is
 * drawn from fixed seeds and written under a ".part" name, renamed only when complete, so an
 * interrupted build is simply made again on the next run.
 */
#include "benchdiary.h"

#include "benchledger.h"
#include "benchutil.h"

#include "ledger/diary.h"
#include "ledger/session.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/diarytab.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

constexpr int kEntries = 10000;
// With i % 50 == 7, the entries 7, 57, 107 and so on carry the picture: 200 of the 10,000.
constexpr int kPictureEvery = 50; // one entry in 50 carries the 200 KB picture
constexpr int kUser = 1;
const QDate kFirstDay(1999, 1, 1);

// This gives "diary-10000-v2.db"; the count in the name keeps a diary of another size from being
// reused.
QString diaryFileName()
{
    return QStringLiteral("diary-%1-v2.db").arg(kEntries);
}

// A photo-like picture of about 200 KB as PNG: noise does not compress.
QByteArray pictureBytes()
{
    // 256 × 256 pixels of three random bytes each make 196,608 bytes of colour that PNG cannot
    // shrink much, hence about 200 KB. The fixed seed gives the same picture every time.
    QImage image(256, 256, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A diary page of about `targetBytes` of RTF: Chinese paragraphs with some English, runs in
// bold, colour and other sizes, now and then a centred heading or a bullet list.
QByteArray makeEntry(std::mt19937 &rng, int targetBytes, const QByteArray &picture)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    const QStringList fonts = {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("Arial")};
    const QColor colors[] = {Qt::black, Qt::red, Qt::blue, QColor(0, 128, 0)};
    // Draws n characters from 0x4E00 to 0x9F9F (0x4E00 + 0x519F at most) and closes them with a
    // full stop.
    auto chinese = [&rng](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(char16_t(0x4E00 + rng() % 0x51A0));
        return s + QStringLiteral("。");
    };
    // The picture is registered as a document resource named "photo" and inserted by that name. A
    // new block follows so the text starts below it.
    if (!picture.isEmpty()) {
        QImage image;
        image.loadFromData(picture);
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("photo")), image);
        c.insertImage(QStringLiteral("photo"));
        c.insertBlock();
    }
    // Nine bytes of RTF a Chinese character, on average, with the formatting words.
    int budget = targetBytes / 9;
    while (budget > 0) {
        // About one paragraph in 8 is centred, and about one in 10 starts a disc list.
        QTextBlockFormat bf;
        if (rng() % 8 == 0)
            bf.setAlignment(Qt::AlignHCenter);
        c.insertBlock(bf);
        if (rng() % 10 == 0)
            c.createList(QTextListFormat::ListDisc);
        // A paragraph gets at most four runs. Each run has 10 to 49 characters in its own font, a
        // size of 9 to 16 pt and a colour; one run in five is bold, and one in three adds an
        // English sentence.
        for (int run = 0; run < 4 && budget > 0; ++run) {
            QTextCharFormat f;
            f.setFontFamilies({fonts[rng() % fonts.size()]});
            f.setFontPointSize(double(9 + rng() % 8));
            if (rng() % 5 == 0)
                f.setFontWeight(QFont::Bold);
            f.setForeground(colors[rng() % 4]);
            const int n = 10 + int(rng() % 40);
            c.insertText(chinese(n) + (rng() % 3 == 0 ? QStringLiteral(" Today was fine. ") : QString()), f);
            budget -= n;
        }
    }
    return writeRtf(doc);
}

bool makeDiary(const QString &path)
{
    // Stale parts and their journal from an interrupted build are removed first, so the build
    // starts on an empty file.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    std::printf("making a diary of %d entries in %s ...\n", kEntries, qPrintable(path));
    std::fflush(stdout);
    Database db;
    QString error;
    if (!db.create(partial, benchLedgerKey(), &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(partial), qPrintable(error));
        return false;
    }
    createLedgerSchema(db);
    const QByteArray picture = pictureBytes();
    // With a fixed seed, the entry sizes, texts and times repeat on every build.
    std::mt19937 rng(20091110);
    std::uniform_int_distribution<int> size(2 * 1024, 20 * 1024);
    // All 10,000 inserts go into one transaction, and the indexes are made only after them.
    Transaction tx(db);
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray rtf = makeEntry(rng, size(rng), i % kPictureEvery == 7 ? picture : QByteArray());
        const QDateTime when(kFirstDay.addDays(i), QTime(int(rng() % 24), int(rng() % 60)));
        // Every 97th entry (i = 0, 97, … 9,991, which is 104 entries) gets the title the title
        // search later looks for. The appended number keeps each title distinct.
        const QString title =
            (i % 97 == 0 ? QStringLiteral("旅行") : QStringLiteral("日记")) + QString::number(i);
        // noteT holds the title and noteType the RTF bytes. noteDate is day i after 1 January
        // 1999, with a random hour and minute.
        db.execute(
            QStringLiteral("insert into note_tab (logid, noteT, noteType, noteDate) values (?, ?, ?, ?)"),
            {kUser, title, rtf, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    tx.commit();
    ensureIndexes(db);
    db.close();
    // An older file of the same name gives way to the finished one only now.
    QFile::remove(path);
    return QFile::rename(partial, path);
}

// The median time the disk takes to flush a 4 KB write: a stored entry waits for a few of these
// (journal, database file), whatever the size of the entry.
double fsyncMs(const QString &folder)
{
    // Returns -1 when the probe file cannot be opened. Each of the 15 runs appends one more 4 KB
    // page and forces it to disk, and the file is removed afterwards.
    QFile f(QDir(folder).filePath(QStringLiteral("fsync-probe")));
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray page(4096, 'x');
    const double ms = medianMs(15, [&] {
        f.write(page);
        f.flush();
        ::fsync(f.handle());
    });
    f.close();
    f.remove();
    return ms;
}

// Hostile inputs at n and 10n: the reader's time should grow ten-fold, not a hundred-fold.
void printBadInputScaling(int runs)
{
    struct Case
    {
        const char *name;
        QByteArray (*make)(int n);
    };
    // Each maker repeats one pattern to about n bytes. The nested case, for example, has n opening
    // and n closing braces, and the GBK case repeats an 8-byte escaped pair n/8 times.
    const Case cases[] = {
        {"nested groups",
         [](int n) { return "{\\rtf1 " + QByteArray(n, '{') + "x" + QByteArray(n, '}') + "}"; }},
        {"groups never closed", [](int n) { return "{\\rtf1 " + QByteArray(n, '{') + "x"; }},
        {"GBK text, one paragraph",
         [](int n) { return "{\\rtf1\\ansicpg936 " + QByteArray("\\'c4\\'e3").repeated(n / 8) + "}"; }},
        {"empty paragraphs", [](int n) { return "{\\rtf1 " + QByteArray("\\par ").repeated(n / 5) + "}"; }},
        {"unknown control words",
         [](int n) { return "{\\rtf1 " + QByteArray("\\zz ").repeated(n / 4) + "}"; }},
        {"ignorable groups",
         [](int n) { return "{\\rtf1 " + QByteArray("{\\*\\q a}").repeated(n / 9) + "}"; }},
        {"u with uc16 fallbacks",
         [](int n) { return "{\\rtf1\\uc16 " + QByteArray("\\u20320 ab").repeated(n / 10) + "}"; }},
    };
    std::printf("\nreader on hostile input           1 MB ms    10 MB ms    ratio\n");
    for (const Case &c : cases) {
        // 1 << 20 and 10 << 20 are 1 MiB and 10 MiB. A reader that works in linear time shows a
        // ratio near 10; a quadratic one shows a ratio near 100.
        const QByteArray small = c.make(1 << 20), large = c.make(10 << 20);
        auto read = [](const QByteArray &data) {
            QTextDocument doc;
            readRtf(data, &doc);
            keep(doc.characterCount());
        };
        const double a = medianMs(runs, [&] { read(small); });
        // The large input is read runs / 3 times, at least once: runs 5 give 1 read, runs 9 give
        // 3.
        const double b = medianMs(qMax(1, runs / 3), [&] { read(large); });
        std::printf("%-32s %10.1f %11.1f %8.1f\n", c.name, a, b, b / a);
    }
}

void printTarget(const char *what, bool met, const QString &detail)
{
    std::printf("%-44s %-7s %s\n", what, met ? "MET" : "MISSED", qPrintable(detail));
}

} // namespace

int runDiaryBench(int argc, char **argv, const QString &folder, int runs)
{
    // The application object has to exist before DiaryTab and the QTextEdit below are made.
    QApplication app(argc, argv);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(diaryFileName());
    // An existing diary is reused; only a missing file triggers the build.
    if (!QFile::exists(path) && !makeDiary(path))
        return 1;
    Database db;
    QString error;
    if (!db.open(path, benchLedgerKey(), &error, {QStringLiteral("note_tab")})) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }

    // The entries nearest 20 KB and the largest (a picture entry).
    qint64 entry20k = 0, pictureEntry = 0;
    qint64 size20k = 0, totalBytes = 0, pictureBytesTotal = 0;
    {
        // One pass over the user's entries finds the RTF length closest to 20,480 bytes and the
        // longest one. The comparison is strict, so the first such entry wins a tie.
        Statement s(db, QStringLiteral("select noteID, length(noteType) from note_tab where logid=?"));
        s.bind(1, kUser);
        qint64 best = 1 << 30, largest = 0;
        while (s.next()) {
            const qint64 id = s.int64(0), len = s.int64(1);
            totalBytes += len;
            if (std::abs(len - 20480) < best) {
                best = std::abs(len - 20480);
                entry20k = id;
                size20k = len;
            }
            if (len > largest) {
                largest = len;
                pictureEntry = id;
                pictureBytesTotal = len;
            }
        }
    }
    std::printf("diary: %d entries of account %d, %.1f MB of RTF; timed entries: %lld (%lld bytes), "
                "%lld (%lld bytes, with picture); median of %d runs\n\n",
                int(diaryHeadings(db, kUser).size()), kUser, totalBytes / 1048576.0, entry20k, size20k,
                pictureEntry, pictureBytesTotal, runs);

    // A logged-in session for the diary's user, so that the tab works on that user's entries.
    Session session;
    session.CurrentUserId = kUser;
    session.LoggedIn = true;
    DiaryTab tab(db, session);
    // The tab is shown at a fixed size so the tree and the editor lay out and paint.
    tab.resize(1000, 700);
    tab.show();
    const double headingsMs = medianMs(runs, [&] { keep(diaryHeadings(db, kUser).size()); });
    const double treeMs = medianMs(runs, [&] {
        tab.BuildDiaryTree();
        QCoreApplication::processEvents(); // the tree paints its first rows
    });
    // Selecting the entry's node in the tab: the leave rule, the load and the editor's layout.
    QVector<double> opens;
    // This makes runs + 1 rounds, and the first is discarded. The figure kept is element size / 2
    // of the sorted times, for example index 2 of 5.
    for (int i = 0; i <= runs; ++i) {
        tab.BuildDiaryTree(); // nothing selected before each run
        QElapsedTimer timer;
        timer.start();
        tab.LocateDiaryEntry(entry20k);
        // Pending events are processed inside the timed span, so the load started by the selection
        // and the editor's painting are counted.
        QCoreApplication::processEvents();
        if (i > 0) // the first run warms the caches
            opens.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(opens.begin(), opens.end());
    const double tabOpenMs = opens[opens.size() / 2];
    QTextEdit editor;
    // Loads the entry and reads its RTF into the single editor, so each open replaces the previous
    // document.
    auto open = [&](qint64 id) {
        const std::optional<DiaryEntry> e = loadDiaryEntry(db, kUser, id);
        readRtf(e->content, editor.document());
        keep(editor.document()->characterCount());
    };
    const double openMs = medianMs(runs, [&] { open(entry20k); });
    const double openPictureMs = medianMs(runs, [&] { open(pictureEntry); });
    // Leaves the 20 KB entry in the editor, so the save timings below write that document.
    open(entry20k);
    DiaryEntry toSave = *loadDiaryEntry(db, kUser, entry20k);
    // Each run writes the editor's document back to RTF and stores it over the same entry. The
    // next two timings time each half on its own.
    const double saveMs = medianMs(runs, [&] {
        toSave.content = writeRtf(*editor.document());
        keep(saveDiaryEntry(db, toSave).noteId);
    });
    const double writeMs = medianMs(runs, [&] { keep(writeRtf(*editor.document()).size()); });
    const double storeMs = medianMs(runs, [&] { keep(saveDiaryEntry(db, toSave).noteId); });
    const double titleMs =
        medianMs(runs, [&] { keep(findDiaryByTitle(db, kUser, QStringLiteral("旅行")).size()); });
    const double dayMs =
        medianMs(runs, [&] { keep(findDiaryByDay(db, kUser, kFirstDay.addDays(5000)).size()); });

    // Figures of a shared machine move with its load; it is printed beside them.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("Load average now: %s\n", load.readLine().trimmed().constData());
    std::printf("%-44s %10s\n", "step", "ms");
    std::printf("%-44s %10.3f\n", "headings query (10,000 rows)", headingsMs);
    std::printf("%-44s %10.3f\n", "tree build (BuildDiaryTree, 10,000 nodes)", treeMs);
    std::printf("%-44s %10.3f\n", "open 20 KB entry in the tab (select + paint)", tabOpenMs);
    std::printf("%-44s %10.3f\n", "open 20 KB entry (load + RTF read)", openMs);
    std::printf("%-44s %10.3f\n", "open picture entry (load + RTF read)", openPictureMs);
    std::printf("%-44s %10.3f\n", "save 20 KB entry (RTF write + store)", saveMs);
    std::printf("%-44s %10.3f\n", "  of it RTF write", writeMs);
    std::printf("%-44s %10.3f\n", "  of it store (one transaction)", storeMs);
    std::printf("%-44s %10.3f\n", "  (one fsync of this disk, for scale)", fsyncMs(folder));
    std::printf("%-44s %10.3f\n", "title search (LIKE, 10,000 titles)", titleMs);
    std::printf("%-44s %10.3f\n", "day search", dayMs);

    // Throughput on 500 text entries: our RTF reader and writer beside QTextDocument's HTML
    // parser and writer, each on the same documents.
    QVector<QByteArray> rtfs;
    QVector<QString> htmls;
    qint64 rtfBytes = 0, htmlBytes = 0;
    {
        // The length limit leaves out the picture entries. Each of the first 500 entries by ID is
        // also turned into HTML through the RTF reader, so both parsers get the same content.
        Statement s(db,
                    QStringLiteral("select noteType from note_tab where logid=? and length(noteType) < 100000"
                                   " order by noteID limit 500"));
        s.bind(1, kUser);
        while (s.next()) {
            const QByteArray rtf = s.blob(QStringLiteral("noteType"));
            QTextDocument doc;
            readRtf(rtf, &doc);
            rtfs.append(rtf);
            htmls.append(doc.toHtml());
            rtfBytes += rtf.size();
            // HTML is counted in UTF-8 bytes, so its MB/s figure is measured the same way as the
            // RTF bytes.
            htmlBytes += htmls.last().toUtf8().size();
        }
    }
    const double rtfReadMs = medianMs(runs, [&] {
        for (const QByteArray &r : rtfs) {
            QTextDocument doc;
            readRtf(r, &doc);
            keep(doc.characterCount());
        }
    });
    const double htmlReadMs = medianMs(runs, [&] {
        for (const QString &h : htmls) {
            QTextDocument doc;
            doc.setHtml(h);
            keep(doc.characterCount());
        }
    });
    // The documents for the write timings are parsed beforehand, so only writing is timed;
    // qDeleteAll frees them afterwards.
    QVector<QTextDocument *> docs;
    for (const QByteArray &r : rtfs) {
        docs.append(new QTextDocument);
        readRtf(r, docs.last());
    }
    const double rtfWriteMs = medianMs(runs, [&] {
        for (QTextDocument *d : docs)
            keep(writeRtf(*d).size());
    });
    const double htmlWriteMs = medianMs(runs, [&] {
        for (QTextDocument *d : docs)
            keep(d->toHtml().size());
    });
    qDeleteAll(docs);
    // Bytes in MiB over seconds: 5,242,880 bytes in 250 ms give 20 MB/s.
    auto mbs = [](qint64 bytes, double ms) { return bytes / 1048576.0 / (ms / 1000.0); };
    std::printf("\n%d text entries: %.2f MB as RTF, %.2f MB as HTML\n", int(rtfs.size()),
                rtfBytes / 1048576.0, htmlBytes / 1048576.0);
    std::printf("%-28s %10s %12s %16s\n", "", "ms", "MB/s", "entries/s");
    std::printf("%-28s %10.1f %12.1f %16.0f\n", "RTF read (readRtf)", rtfReadMs, mbs(rtfBytes, rtfReadMs),
                rtfs.size() / (rtfReadMs / 1000));
    std::printf("%-28s %10.1f %12.1f %16.0f\n", "HTML read (setHtml)", htmlReadMs, mbs(htmlBytes, htmlReadMs),
                htmls.size() / (htmlReadMs / 1000));
    std::printf("%-28s %10.1f %12.1f %16.0f\n", "RTF write (writeRtf)", rtfWriteMs, mbs(rtfBytes, rtfWriteMs),
                rtfs.size() / (rtfWriteMs / 1000));
    std::printf("%-28s %10.1f %12.1f %16.0f\n", "HTML write (toHtml)", htmlWriteMs,
                mbs(htmlBytes, htmlWriteMs), htmls.size() / (htmlWriteMs / 1000));

    printBadInputScaling(runs);

    std::printf("\n");
    printTarget("tree build <= 100 ms", treeMs <= 100, QStringLiteral("%1 ms").arg(treeMs, 0, 'f', 1));
    printTarget("open a 20 KB entry <= 10 ms", openMs <= 10, QStringLiteral("%1 ms").arg(openMs, 0, 'f', 2));
    printTarget("save a 20 KB entry <= 10 ms", saveMs <= 10, QStringLiteral("%1 ms").arg(saveMs, 0, 'f', 2));
    // This is the only relative target: on the same entries, the RTF reader must not be slower
    // than setHtml.
    printTarget("RTF read at least as fast as setHtml", rtfReadMs <= htmlReadMs,
                QStringLiteral("%1 ms vs %2 ms for the same %3 entries")
                    .arg(rtfReadMs, 0, 'f', 1)
                    .arg(htmlReadMs, 0, 'f', 1)
                    .arg(rtfs.size()));
    return 0;
}
