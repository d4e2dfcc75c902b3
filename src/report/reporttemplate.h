#pragma once

// Record report templates: a small XML format of our own.
//
//   <report version="1">
//     <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>   paper and margins, mm
//     <font family="Arial" size="9" bold="false" color="#000000"/>   default font of every text object
//     <text .../>            a text object outside any band: a named variable, never printed (Mtype10)
//     <band kind="..." height="6"> <text .../> <line .../> </band>
//     <rule object="Mtype10"> <mode value="3"> ... </mode> </rule>
//   </report>
//
// Band kinds, each at most once, in print order: reportTitle (first page only, above the page
// header), pageHeader (top of every page), yearHeader / monthHeader (whenever the entry's year /
// month differs from the previous entry's; a new year opens a new month group too), detail (once
// per entry), monthFooter, yearFooter, reportSummary (once, after the last entry), pageFooter
// (bottom of every page). A band may carry visible="false". A missing band prints nothing.
//
// <text name="..." x y w h (mm, relative to the band's top left, x from the left margin)
//       family size bold color background   (override the default font; colours "#RRGGBB")
//       align="left|center|right" valign="top|center|bottom"   (defaults: left, center)
//       visible="true|false" expressions="true|false"
//       clip="true|false">content</text>   (clip="false" lets a text longer than its box run out
//                                         of it, as an amount must never lose digits)
// The content is literal text with bracketed expressions, unless expressions="false":
//   [y] [m] [mdate] [Sname] [je] [bz]   fields of the entry ("yyyy-MM-dd" dates, "￥#,##0.00" money);
//                                       in a group footer the last entry of the group, in a group
//                                       header its first
//   [COUNT] [SUM(je)] [AVG(je)]          over the band's group (year or month header/footer) or,
//                                       in any other band, over the whole report
//   [COUNT(report)] [SUM(je,report)] [AVG(je,report)]   always over the whole report
//   [Date] [Time]                        when the report was prepared ("yyyy-MM-dd", "HH:mm:ss")
//   [Page#] [TotalPages#]                the page number and the page count
// Names in brackets ignore case. Sums are exact in cents; an average is rounded half away from
// zero to the cent; the average of no entries is 0.
//
// <line x y w h thickness color/>   a straight line from (x, y) to (x + w, y + h), all in mm.
//
// <rule object="NAME"> holds <mode value="N"> entries. Before layout the named object's text is
// read as a number; the mode with that value, if any, applies its
//   <band kind="..." visible="true|false"/>   and   <set object="NAME">text</set>
// entries. Any other number leaves the design as it is.
//
// A file that breaks any of this (unknown element, attribute value, band kind or expression,
// a duplicate object name) is refused as a whole.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace report {

enum class BandKind : quint8 {
    ReportTitle,
    PageHeader,
    YearHeader,
    MonthHeader,
    Detail,
    MonthFooter,
    YearFooter,
    ReportSummary,
    PageFooter,
};
constexpr int BandKindCount = 9;

// One piece of a text object's content.
struct Segment
{
    enum Kind : quint8 {
        Literal,
        Year,
        Month,
        EntryDate,
        ItemName,
        Amount,
        Remark,
        Count,
        Sum,
        Average,
        PrintDate,
        PrintTime,
        PageNumber,
        PageCount,
    };
    Kind kind = Literal;
    bool wholeReport = false; // aggregates only
    QString text;             // literals only
};

struct TextObject
{
    QString name;
    QRectF rectMm;
    QFont font; // pixel size in hundredths of a millimetre, the unit paintPage draws in
    QColor color;
    QColor background; // invalid: transparent
    int alignment = 0; // Qt::Alignment flags
    bool visible = true;
    bool expressions = true;
    bool clip = true;
    QString text;
    QVector<Segment> segments;
};

struct LineObject
{
    QPointF fromMm;
    QPointF toMm;
    qreal thicknessMm = 0.25;
    QColor color;
};

struct Band
{
    bool present = false;
    bool visible = true;
    qreal heightMm = 0;
    QVector<int> texts; // indexes into ReportTemplate::texts
    QVector<LineObject> lines;
};

struct ModeRule
{
    int value = 0;
    QVector<std::pair<BandKind, bool>> bandVisibility;
    QVector<std::pair<QString, QString>> texts; // object name, text
};

struct ReportTemplate
{
    QSizeF paperMm{210, 297};
    qreal leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    std::array<Band, BandKindCount> bands;
    QVector<TextObject> texts; // band objects and page-level variables
    QString ruleObject;
    QVector<ModeRule> modes;

    Band &band(BandKind kind) { return bands[size_t(kind)]; }
    const Band &band(BandKind kind) const { return bands[size_t(kind)]; }
    qreal printableHeightMm() const { return paperMm.height() - topMm - bottomMm; }
    int findText(const QString &name) const; // case-insensitive; -1 when absent
};

// Reads a template; nullopt (and *error set) when the file is missing or malformed.
std::optional<ReportTemplate> loadReportTemplate(const QString &path, QString *error = nullptr);
// The same for the bytes of a template file.
std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, QString *error = nullptr);

// Splits content into literal and expression segments; false on an unknown expression.
bool compileContent(const QString &content, QVector<Segment> *segments);

// Sets an object's text, recompiling it unless the object shows its text literally. An
// expression that does not compile is shown as written.
void setTemplateText(TextObject &object, const QString &text);

} // namespace report
