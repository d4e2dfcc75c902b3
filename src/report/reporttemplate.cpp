/*
 * Turns a report template's XML into a ReportTemplate. parseReportTemplate caps the input size and
 * hands a stream reader to Loader, which walks the root's children and dispatches each to a reader
 * for page, font, text, band or rule. Text elements are only collected while reading and are
 * turned into TextObjects after the whole document is read, so the default font in force is the
 * one left by the last font element. Attributes writes the first fault it meets into the loader's
 * shared fault string, and every reading loop stops once that string is non-empty. compileContent
 * splits a text into literal and bracketed expression segments, both when loading and when
 * setTemplateText replaces a text later.
 */
#include "report/reporttemplate.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace report {

namespace {

// One byte more than this is read from a file, so that a larger file shows up as oversized instead
// of being cut off silently.
constexpr qint64 MaxTemplateBytes = 1024 * 1024;
// Counts text elements of the whole template, page-level and in bands together; lines in bands are
// not counted.
constexpr int MaxObjects = 2000;
// Upper bound for every number read through Attributes::mm, which includes font sizes in points as
// well as lengths.
constexpr qreal MaxMm = 5000;
// Glyphs the template's own family lacks (Chinese, for one) are taken from this family.
const QString FallbackFamily = QStringLiteral("Noto Sans CJK SC");

// The family, then what the system puts in its place when it is not installed (Arial is
// rarely there), then the Chinese fallback. Without the middle entry the Chinese family
// would also set the Latin text, whose digits it shapes into glyphs a PDF reader cannot map back.
QStringList fontFamilies(const QString &family)
{
    // Without a running GUI application no font lookup is made, and the list is just the given
    // family and the fallback.
    QStringList families{family};
    if (qGuiApp) {
        // Caches the system's substitute per requested family, so the QFontInfo lookup happens
        // once per family name for the life of the process.
        static QHash<QString, QString> substitutes;
        auto it = substitutes.find(family);
        if (it == substitutes.end())
            it = substitutes.insert(family, QFontInfo(QFont(family)).family());
        // An empty answer, or one naming the requested family itself, adds nothing.
        if (!it->isEmpty() && !families.contains(*it))
            families.append(*it);
    }
    if (!families.contains(FallbackFamily))
        families.append(FallbackFamily);
    return families;
}

// Values of a band's kind attribute are matched exactly, with case, against these keys.
const QHash<QString, BandKind> &bandKinds()
{
    static const QHash<QString, BandKind> kinds = {
        {QStringLiteral("reportTitle"), BandKind::ReportTitle},
        {QStringLiteral("pageHeader"), BandKind::PageHeader},
        {QStringLiteral("yearHeader"), BandKind::YearHeader},
        {QStringLiteral("monthHeader"), BandKind::MonthHeader},
        {QStringLiteral("detail"), BandKind::Detail},
        {QStringLiteral("monthFooter"), BandKind::MonthFooter},
        {QStringLiteral("yearFooter"), BandKind::YearFooter},
        {QStringLiteral("reportSummary"), BandKind::ReportSummary},
        {QStringLiteral("pageFooter"), BandKind::PageFooter},
    };
    return kinds;
}

// Matching lowercases the expression and drops spaces only, so "Sum( JE , Report)" becomes
// "sum(je,report)" and matches, while tabs or other whitespace make it unknown. The bool marks the
// report-wide forms of count, sum and average.
std::optional<Segment> expressionSegment(const QString &expression)
{
    static const QHash<QString, std::pair<Segment::Kind, bool>> known = {
        {QStringLiteral("y"), {Segment::Year, false}},
        {QStringLiteral("m"), {Segment::Month, false}},
        {QStringLiteral("mdate"), {Segment::EntryDate, false}},
        {QStringLiteral("sname"), {Segment::ItemName, false}},
        {QStringLiteral("je"), {Segment::Amount, false}},
        {QStringLiteral("bz"), {Segment::Remark, false}},
        {QStringLiteral("count"), {Segment::Count, false}},
        {QStringLiteral("sum(je)"), {Segment::Sum, false}},
        {QStringLiteral("avg(je)"), {Segment::Average, false}},
        {QStringLiteral("count(report)"), {Segment::Count, true}},
        {QStringLiteral("sum(je,report)"), {Segment::Sum, true}},
        {QStringLiteral("avg(je,report)"), {Segment::Average, true}},
        {QStringLiteral("date"), {Segment::PrintDate, false}},
        {QStringLiteral("time"), {Segment::PrintTime, false}},
        {QStringLiteral("page#"), {Segment::PageNumber, false}},
        {QStringLiteral("totalpages#"), {Segment::PageCount, false}},
    };
    QString key = expression.toLower();
    key.remove(QLatin1Char(' '));
    const auto it = known.constFind(key);
    if (it == known.cend())
        return std::nullopt;
    Segment segment;
    segment.kind = it->first;
    segment.wholeReport = it->second;
    return segment;
}

// Reads the attributes of one element, refusing malformed values; the first fault wins.
class Attributes final
{
public:
    // The fault pointer must stay valid for the object's lifetime; every failed read writes
    // through it.
    Attributes(const QXmlStreamAttributes &attributes, QString *fault)
        : m_attributes(attributes), m_fault(fault)
    {
    }

    bool has(const QString &name) const { return m_attributes.hasAttribute(name); }
    QString text(const QString &name, const QString &fallback = QString()) const
    {
        return has(name) ? m_attributes.value(name).toString() : fallback;
    }

    // A missing required attribute records a fault but still returns the fallback, so callers keep
    // going and the fault is checked later. Accepts 0 to MaxMm inclusive: "12.5" gives 12.5, while
    // "-1", "abc" or "inf" record a fault.
    qreal mm(const QString &name, qreal fallback, bool required = false) const
    {
        if (!has(name)) {
            if (required)
                fail(QStringLiteral("missing attribute ") + name);
            return fallback;
        }
        bool ok = false;
        const qreal value = m_attributes.value(name).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0 || value > MaxMm) {
            fail(QStringLiteral("bad number in ") + name);
            return fallback;
        }
        return value;
    }

    // Only the exact strings true, 1, false and 0 are accepted; "True" or "yes" record a fault.
    bool flag(const QString &name, bool fallback) const
    {
        if (!has(name))
            return fallback;
        const QString value = text(name);
        if (value == QLatin1String("true") || value == QLatin1String("1"))
            return true;
        if (value == QLatin1String("false") || value == QLatin1String("0"))
            return false;
        fail(QStringLiteral("bad flag in ") + name);
        return fallback;
    }

    // Only the six-digit #RRGGBB form is accepted; "#fff", "red" or "#ff0000ff" record a fault and
    // give the fallback.
    QColor color(const QString &name, const QColor &fallback) const
    {
        if (!has(name))
            return fallback;
        static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        const QString value = text(name);
        if (!form.match(value).hasMatch()) {
            fail(QStringLiteral("bad colour in ") + name);
            return fallback;
        }
        return QColor(value);
    }

private:
    // Keeps the first message, so later faults of the same element or document do not overwrite
    // the one that stopped the load.
    void fail(const QString &message) const
    {
        if (m_fault->isEmpty())
            *m_fault = message;
    }

    const QXmlStreamAttributes m_attributes;
    QString *m_fault;
};

// Values a text object takes when it lacks family, size, bold or colour; each font element
// overrides only the attributes it gives.
struct DefaultFont
{
    QString family = QStringLiteral("Arial");
    qreal size = 9;
    bool bold = false;
    QColor color = Qt::black;
};

// A text element as read; its font is resolved once the default font is known.
struct PendingText
{
    QXmlStreamAttributes attributes;
    QString content;
    int band = -1; // -1: a page-level variable
};

// An unknown value sets ok to false and still returns left, so the caller must check ok.
int horizontalAlignment(const QString &value, bool *ok)
{
    *ok = true;
    if (value == QLatin1String("left"))
        return Qt::AlignLeft;
    if (value == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (value == QLatin1String("right"))
        return Qt::AlignRight;
    *ok = false;
    return Qt::AlignLeft;
}

int verticalAlignment(const QString &value, bool *ok)
{
    *ok = true;
    if (value == QLatin1String("top"))
        return Qt::AlignTop;
    if (value == QLatin1String("center"))
        return Qt::AlignVCenter;
    if (value == QLatin1String("bottom"))
        return Qt::AlignBottom;
    *ok = false;
    return Qt::AlignVCenter;
}

// Builds one TextObject from a pending element. Name and x, y, w, h are required. Size is in
// points and is converted to a pixel size in hundredths of a millimetre (one point is 2540/72 of
// those): the default 9 points gives qRound(317.5) = 318. Alignment defaults to left and
// vertically centred.
bool resolveText(const PendingText &pending, const DefaultFont &font, TextObject *object, QString *fault)
{
    const Attributes a(pending.attributes, fault);
    object->name = a.text(QStringLiteral("name"));
    if (object->name.isEmpty()) {
        *fault = QStringLiteral("text object without a name");
        return false;
    }
    object->rectMm = QRectF(a.mm(QStringLiteral("x"), 0, true), a.mm(QStringLiteral("y"), 0, true),
                            a.mm(QStringLiteral("w"), 0, true), a.mm(QStringLiteral("h"), 0, true));
    const qreal points = a.mm(QStringLiteral("size"), font.size);
    const int pixelSize = qRound(points * 2540.0 / 72.0);
    // Sizes below about 0.014 points, 0 among them, round to zero pixels and are refused.
    if (pixelSize < 1) {
        *fault = QStringLiteral("font size too small in ") + object->name;
        return false;
    }
    object->font.setFamilies(fontFamilies(a.text(QStringLiteral("family"), font.family)));
    object->font.setPixelSize(pixelSize);
    object->font.setBold(a.flag(QStringLiteral("bold"), font.bold));
    object->font.setHintingPreference(QFont::PreferNoHinting);
    object->color = a.color(QStringLiteral("color"), font.color);
    // Without a background attribute the colour is an invalid QColor.
    object->background = a.color(QStringLiteral("background"), QColor());
    bool okH = true;
    bool okV = true;
    object->alignment = horizontalAlignment(a.text(QStringLiteral("align"), QStringLiteral("left")), &okH) |
                        verticalAlignment(a.text(QStringLiteral("valign"), QStringLiteral("center")), &okV);
    if (!okH || !okV) {
        *fault = QStringLiteral("bad alignment in ") + object->name;
        return false;
    }
    object->visible = a.flag(QStringLiteral("visible"), true);
    object->expressions = a.flag(QStringLiteral("expressions"), true);
    object->clip = a.flag(QStringLiteral("clip"), true);
    object->text = pending.content;
    // With expressions switched off, the whole content becomes one literal segment and brackets
    // print as written.
    if (object->expressions && !compileContent(object->text, &object->segments)) {
        *fault = QStringLiteral("unknown expression in ") + object->name;
        return false;
    }
    if (!object->expressions)
        object->segments = {Segment{Segment::Literal, false, object->text}};
    // Attribute faults do not stop the steps above, so they surface only here, after all fields
    // have been filled.
    return fault->isEmpty();
}

class Loader final
{
public:
    explicit Loader(QXmlStreamReader &xml) : m_xml(xml) {}

    // The root must be a report element; a version attribute is optional, but when given it must
    // be exactly "1". XML syntax errors are reported only when no fault of the loader's own came
    // first.
    std::optional<ReportTemplate> run(QString *error)
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("report")) {
            *error = QStringLiteral("not a report template");
            return std::nullopt;
        }
        if (m_xml.attributes().hasAttribute(QStringLiteral("version")) &&
            m_xml.attributes().value(QStringLiteral("version")) != QLatin1String("1")) {
            *error = QStringLiteral("unknown template version");
            return std::nullopt;
        }
        // Each top-level reader must consume its element up to the end tag, so that the next
        // readNextStartElement lands on the following sibling.
        while (m_fault.isEmpty() && m_xml.readNextStartElement())
            readTopLevel();
        if (m_fault.isEmpty() && m_xml.hasError())
            m_fault = m_xml.errorString();
        // Texts are resolved only after all elements are read, so a font element placed after the
        // texts still applies to them.
        if (m_fault.isEmpty())
            resolveTexts();
        if (!m_fault.isEmpty()) {
            *error = m_fault;
            return std::nullopt;
        }
        return std::move(m_template);
    }

private:
    void readTopLevel()
    {
        const auto name = m_xml.name();
        if (name == QLatin1String("page"))
            readPage();
        else if (name == QLatin1String("font"))
            readFont();
        else if (name == QLatin1String("text"))
            readText(-1);
        else if (name == QLatin1String("band"))
            readBand();
        else if (name == QLatin1String("rule"))
            readRule();
        else
            m_fault = QStringLiteral("unknown element ") + name.toString();
    }

    // Missing values give A4 (210 by 297 mm) with 10 mm margins. When several page elements occur,
    // the last one sets the page.
    void readPage()
    {
        const Attributes a(m_xml.attributes(), &m_fault);
        m_template.paperMm = QSizeF(a.mm(QStringLiteral("width"), 210), a.mm(QStringLiteral("height"), 297));
        m_template.leftMm = a.mm(QStringLiteral("left"), 10);
        m_template.topMm = a.mm(QStringLiteral("top"), 10);
        m_template.rightMm = a.mm(QStringLiteral("right"), 10);
        m_template.bottomMm = a.mm(QStringLiteral("bottom"), 10);
        if (m_template.paperMm.width() - m_template.leftMm - m_template.rightMm <= 0 ||
            m_template.printableHeightMm() <= 0)
            m_fault = QStringLiteral("margins leave no room on the page");
        // Child elements of page are skipped without any check.
        m_xml.skipCurrentElement();
    }

    void readFont()
    {
        const Attributes a(m_xml.attributes(), &m_fault);
        m_font.family = a.text(QStringLiteral("family"), m_font.family);
        // The size goes through mm(), so a bad size is reported as a bad number and is bounded by
        // MaxMm.
        m_font.size = a.mm(QStringLiteral("size"), m_font.size);
        m_font.bold = a.flag(QStringLiteral("bold"), m_font.bold);
        m_font.color = a.color(QStringLiteral("color"), m_font.color);
        m_xml.skipCurrentElement();
    }

    // The limit is checked before appending, so at most MaxObjects texts are kept. A child element
    // inside a text becomes a stream error, which run reports after the loop.
    void readText(int band)
    {
        if (m_pending.size() >= MaxObjects) {
            m_fault = QStringLiteral("too many objects");
            return;
        }
        PendingText pending;
        pending.attributes = m_xml.attributes();
        pending.band = band;
        pending.content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        m_pending.append(pending);
    }

    // Each kind may appear once and needs a height. Child reading stops at the band's end tag, or
    // at the first fault, which also ends the top-level loop.
    void readBand()
    {
        const Attributes a(m_xml.attributes(), &m_fault);
        const auto kind = bandKinds().constFind(a.text(QStringLiteral("kind")));
        if (kind == bandKinds().cend()) {
            m_fault = QStringLiteral("unknown band kind");
            return;
        }
        // A reference into the template's band table, filled in place.
        Band &band = m_template.band(*kind);
        if (band.present) {
            m_fault = QStringLiteral("band given twice");
            return;
        }
        band.present = true;
        band.heightMm = a.mm(QStringLiteral("height"), 0, true);
        band.visible = a.flag(QStringLiteral("visible"), true);
        while (m_fault.isEmpty() && m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("text"))
                readText(int(*kind));
            else if (m_xml.name() == QLatin1String("line"))
                band.lines.append(readLine());
            else
                m_fault = QStringLiteral("unknown element in band: ") + m_xml.name().toString();
        }
    }

    // Ends at the start point plus w and h; as mm() refuses negatives, a line runs only rightwards
    // and downwards from x, y. Thickness defaults to 0.25 mm and the colour to black.
    LineObject readLine()
    {
        const Attributes a(m_xml.attributes(), &m_fault);
        LineObject line;
        line.fromMm = QPointF(a.mm(QStringLiteral("x"), 0, true), a.mm(QStringLiteral("y"), 0, true));
        line.toMm = line.fromMm + QPointF(a.mm(QStringLiteral("w"), 0), a.mm(QStringLiteral("h"), 0));
        line.thicknessMm = a.mm(QStringLiteral("thickness"), 0.25);
        line.color = a.color(QStringLiteral("color"), Qt::black);
        m_xml.skipCurrentElement();
        return line;
    }

    // At most one rule per template. Its object attribute names the text object that the rule
    // refers to, and its children must all be mode elements.
    void readRule()
    {
        if (!m_template.ruleObject.isEmpty()) {
            m_fault = QStringLiteral("rule given twice");
            return;
        }
        m_template.ruleObject = m_xml.attributes().value(QStringLiteral("object")).toString();
        if (m_template.ruleObject.isEmpty())
            m_fault = QStringLiteral("rule without an object");
        while (m_fault.isEmpty() && m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("mode")) {
                m_fault = QStringLiteral("unknown element in rule: ") + m_xml.name().toString();
                return;
            }
            readMode();
        }
    }

    // Each mode needs an integer value; its children set band visibility or an object's text for
    // that mode.
    void readMode()
    {
        ModeRule mode;
        bool ok = false;
        mode.value = m_xml.attributes().value(QStringLiteral("value")).toInt(&ok);
        if (!ok) {
            m_fault = QStringLiteral("mode without a number");
            return;
        }
        while (m_fault.isEmpty() && m_xml.readNextStartElement()) {
            const Attributes a(m_xml.attributes(), &m_fault);
            if (m_xml.name() == QLatin1String("band")) {
                const auto kind = bandKinds().constFind(a.text(QStringLiteral("kind")));
                // visible is required here because a missing flag would silently fall back to
                // true.
                if (kind == bandKinds().cend() || !a.has(QStringLiteral("visible"))) {
                    m_fault = QStringLiteral("bad band entry in mode");
                    return;
                }
                mode.bandVisibility.append({*kind, a.flag(QStringLiteral("visible"), true)});
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == QLatin1String("set")) {
                const QString object = a.text(QStringLiteral("object"));
                // The element text is read before the object check so that the reader always
                // leaves the set element at its end tag.
                const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                if (object.isEmpty())
                    m_fault = QStringLiteral("set without an object");
                mode.texts.append({object, text});
            } else {
                m_fault = QStringLiteral("unknown element in mode: ") + m_xml.name().toString();
            }
        }
        m_template.modes.append(mode);
    }

    // Texts are resolved in document order, and the first failure stops the load. Every object is
    // appended to the template's texts, and a band stores only indices into that list; page-level
    // texts live in the list alone.
    void resolveTexts()
    {
        for (const PendingText &pending : std::as_const(m_pending)) {
            TextObject object;
            if (!resolveText(pending, m_font, &object, &m_fault))
                return;
            // Names are compared without case through findText, so "Total" and "TOTAL" count as
            // duplicates.
            if (m_template.findText(object.name) >= 0) {
                m_fault = QStringLiteral("duplicate object name ") + object.name;
                return;
            }
            m_template.texts.append(object);
            if (pending.band >= 0)
                m_template.bands[size_t(pending.band)].texts.append(m_template.texts.size() - 1);
        }
    }

    QXmlStreamReader &m_xml;
    ReportTemplate m_template;
    DefaultFont m_font;
    QVector<PendingText> m_pending;
    QString m_fault;
};

} // namespace

// Linear search without regard to case; returns the first match, or -1 when none matches.
int ReportTemplate::findText(const QString &name) const
{
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Splits content at bracketed expressions, merging the text between them into literal segments.
// "Total: [sum(je)] in all" gives the literal "Total: ", a Sum segment and the literal " in all".
// An unclosed '[' or an unknown expression returns false and leaves segments partly filled; a ']'
// without a '[' stays literal text, and brackets have no escape.
bool compileContent(const QString &content, QVector<Segment> *segments)
{
    segments->clear();
    QString literal;
    int pos = 0;
    while (pos < content.size()) {
        const int open = content.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            literal += content.mid(pos);
            break;
        }
        const int close = content.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            return false;
        literal += content.mid(pos, open - pos);
        const std::optional<Segment> segment = expressionSegment(content.mid(open + 1, close - open - 1));
        if (!segment)
            return false;
        if (!literal.isEmpty())
            segments->append(Segment{Segment::Literal, false, literal});
        literal.clear();
        segments->append(*segment);
        pos = close + 1;
    }
    if (!literal.isEmpty())
        segments->append(Segment{Segment::Literal, false, literal});
    return true;
}

// Never fails: if expressions are off or the text does not compile, the raw text is shown as one
// literal segment.
void setTemplateText(TextObject &object, const QString &text)
{
    object.text = text;
    if (!object.expressions || !compileContent(text, &object.segments))
        object.segments = {Segment{Segment::Literal, false, text}};
}

// error may be null, in which case faults go to a local string. No more than MaxTemplateBytes + 1
// bytes are read, enough for parseReportTemplate to reject an oversized file.
std::optional<ReportTemplate> loadReportTemplate(const QString &path, QString *error)
{
    QString ignored;
    QString &fault = error ? *error : ignored;
    if (path.isEmpty()) {
        fault = QStringLiteral("no template file");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fault = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(MaxTemplateBytes + 1);
    return parseReportTemplate(bytes, &fault);
}

// Checks the size before parsing, so oversized input never reaches the XML reader.
std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, QString *error)
{
    QString ignored;
    QString &fault = error ? *error : ignored;
    if (bytes.size() > MaxTemplateBytes) {
        fault = QStringLiteral("template too large");
        return std::nullopt;
    }
    QXmlStreamReader xml(bytes);
    return Loader(xml).run(&fault);
}

} // namespace report
