#include "microstage/report/MeasurementReport.h"

#include "microstage/calibrate/FieldText.h"
#include "microstage/report/ResultTables.h"
#include "microstage/report/UncertaintyColumns.h"
#include "microstage/views/ViewPicture.h"
#include "platform/RegularFile.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double PageMarginMm = 15;
constexpr double BodyFontPt = 8.5;
constexpr double HeaderFontPt = 8;
// Lengths of the layout (tab stops, images, spacing) are pixels at 96 per inch.
constexpr double LayoutDpi = TMeasurementReport::LayoutResolution;
// The share of the body's width each view takes, two side by side: small
// enough that a short project with the whole header fits on one page.
constexpr double ViewShare = 0.34;
// Width of a point-number column ("Pt", "Pt 1"), in layout pixels.
constexpr double PointColumnWidth = 56;
const QColor HeaderRowColour(0xE4, 0xE4, 0xF0);

QFont ReportFont(double pointSize, bool bold = false) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QString ViewUrl(int view) {
    return QStringLiteral("view%1.png").arg(view + 1);
}

// The views' drawings are objects of their own in the text, drawn by
// TViewDrawings at the size the layout gave them: vectors on any device.
constexpr int ViewObjectType = QTextFormat::UserObject + 1;
constexpr int ViewProperty = QTextFormat::UserProperty + 1;
constexpr int ViewSizeProperty = QTextFormat::UserProperty + 2;

class TViewDrawings : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    TViewDrawings(const std::array<QByteArray, 4>& drawings, const std::array<QSize, 4>& sizes)
        : sizes_(sizes) {
        for (std::size_t view = 0; view < drawings.size(); ++view)
            pictures_[view] = ViewPicture::FromDrawing(drawings[view]);
    }

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        return format.property(ViewSizeProperty).toSizeF();
    }

    // The drawing played back into the rectangle, scaled from the size shown.
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        const int view = format.property(ViewProperty).toInt();
        if (view < 0 || view >= int(pictures_.size()) || pictures_[view].isNull() ||
            sizes_[view].isEmpty())
            return;
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / sizes_[view].width(), rect.height() / sizes_[view].height());
        painter->setClipRect(QRectF(QPointF(0, 0), QSizeF(sizes_[view])));
        painter->drawPicture(0, 0, pictures_[view]);
        painter->restore();
    }

private:
    std::array<QPicture, 4> pictures_;
    std::array<QSize, 4> sizes_;
};

// What a block of the body is to the pagination.
enum class Part { Text, Heading, TableHeader, TableRow };
// Tables whose header row repeats over a page break: the three results tables,
// room for more, and the characteristics.
struct BlockInfo {
    Part part = Part::Text;
    int table = -1; // for table header and rows
};

// Builds the body block by block and records what each block is.
class Composer {
public:
    Composer(QTextDocument& document, double width)
        : cursor_(&document)
        , width_(width) {
        // One change for the whole body, not one per block.
        cursor_.beginEditBlock();
    }
    // Ends the composition; what each block is, in order.
    std::vector<BlockInfo> finish() {
        cursor_.endEditBlock();
        return std::move(blocks_);
    }

    void heading(const QString& text, double pointSize) {
        QTextBlockFormat format;
        format.setTopMargin(pointSize);
        format.setBottomMargin(3);
        add(text, format, ReportFont(pointSize, true), {Part::Heading});
    }

    void text(const QString& text) { add(text, {}, ReportFont(BodyFontPt), {Part::Text}); }

    // "Name   value" with the values lined up.
    void fact(const QString& name, const QString& value) {
        QTextBlockFormat format;
        format.setTabPositions({QTextOption::Tab(130, QTextOption::LeftTab)});
        QTextCharFormat bold;
        bold.setFont(ReportFont(BodyFontPt, true));
        newBlock(format, {Part::Text});
        cursor_.insertText(name, bold);
        QTextCharFormat plain;
        plain.setFont(ReportFont(BodyFontPt));
        cursor_.insertText(u'\t' + value, plain);
    }

    // A table: narrow point-number columns (their headers begin with "Pt"), the
    // others sharing the rest; every cell right-aligned at its column's end.
    void table(int index, const QStringList& headers, const QList<QStringList>& rows) {
        const int pointColumns =
            int(std::count_if(headers.begin(), headers.end(),
                              [](const QString& h) { return h.startsWith(QStringLiteral("Pt")); }));
        const double valueWidth = (width_ - pointColumns * PointColumnWidth) /
                                  std::max<qsizetype>(1, headers.size() - pointColumns);
        QList<QTextOption::Tab> tabs;
        double right = 0;
        for (qsizetype c = 0; c < headers.size(); ++c) {
            right += c < pointColumns ? PointColumnWidth : valueWidth;
            tabs.append(QTextOption::Tab(right - 6, QTextOption::RightTab));
        }
        QTextBlockFormat format;
        format.setTabPositions(tabs);
        QTextBlockFormat headerFormat = format;
        headerFormat.setBackground(HeaderRowColour);
        add(u'\t' + headers.join(u'\t'), headerFormat, ReportFont(BodyFontPt, true),
            {Part::TableHeader, index});
        const QFont font = ReportFont(BodyFontPt);
        for (const QStringList& row : rows)
            add(u'\t' + row.join(u'\t'), format, font, {Part::TableRow, index});
    }

    // The views two by two, each ViewShare of the body wide, so that a short
    // project fits on one page: the drawing of a view where there is one, else
    // its picture.
    void views(const ReportContent& content) {
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignHCenter);
        format.setBottomMargin(4);
        const double width = width_ * ViewShare;
        int placed = 0;
        for (int view = 0; view < int(content.views.size()); ++view) {
            const bool drawn =
                !content.drawings[view].isEmpty() && !content.viewSizes[view].isEmpty();
            const QImage& image = content.views[view];
            if (!drawn && image.isNull())
                continue;
            const QSizeF shown = content.viewSizes[view].isEmpty()
                                     ? image.deviceIndependentSize()
                                     : QSizeF(content.viewSizes[view]);
            const double height = shown.width() > 0 ? width * shown.height() / shown.width() : 0;
            if (placed % 2 == 0)
                newBlock(format, {Part::Text});
            else
                cursor_.insertText(QStringLiteral("  "));
            if (drawn) {
                QTextCharFormat drawing;
                drawing.setObjectType(ViewObjectType);
                drawing.setProperty(ViewProperty, view);
                drawing.setProperty(ViewSizeProperty, QSizeF(width, height));
                cursor_.insertText(QString(QChar::ObjectReplacementCharacter), drawing);
            } else {
                QTextImageFormat picture;
                picture.setName(ViewUrl(view));
                picture.setWidth(width);
                picture.setHeight(height);
                cursor_.insertImage(picture);
            }
            ++placed;
        }
    }

private:
    void newBlock(const QTextBlockFormat& format, BlockInfo info) {
        if (blocks_.empty())
            cursor_.setBlockFormat(format);
        else
            cursor_.insertBlock(format);
        blocks_.push_back(info);
    }
    void add(const QString& text, const QTextBlockFormat& format, const QFont& font,
             BlockInfo info) {
        newBlock(format, info);
        QTextCharFormat chars;
        chars.setFont(font);
        cursor_.insertText(text, chars);
    }

    QTextCursor cursor_;
    double width_;
    std::vector<BlockInfo> blocks_;
};

// One page: blocks first..last, under the repeated header row of `table` when the
// page begins inside a table.
struct Page {
    std::size_t first = 0;
    std::size_t last = 0;
    int table = -1;
};

std::vector<Page> Paginate(const std::vector<QRectF>& rects, const std::vector<BlockInfo>& blocks,
                           const std::vector<std::size_t>& headers, double height) {
    std::vector<Page> pages;
    if (rects.empty())
        return pages;
    Page page{0, 0, -1};
    for (std::size_t i = 1; i < rects.size(); ++i) {
        // A heading stays with what follows it, a table header with its first row.
        std::size_t last = i;
        while (last + 1 < rects.size() &&
               (blocks[last].part == Part::Heading || blocks[last].part == Part::TableHeader))
            ++last;
        const double header = page.table >= 0 ? rects[headers[page.table]].height() : 0;
        if (rects[last].bottom() - rects[page.first].top() + header > height) {
            page.last = i - 1;
            pages.push_back(page);
            page = Page{i, 0, blocks[i].part == Part::TableRow ? blocks[i].table : -1};
        }
    }
    page.last = rects.size() - 1;
    pages.push_back(page);
    return pages;
}

// Draws blocks first..last (layout coordinates) with the top of `first` at `y`.
// Each block whole and nothing beside it, so that a PDF's text holds every row
// once.
void DrawBlocks(QPainter& painter, const QTextDocument& document, const std::vector<QRectF>& rects,
                std::size_t first, std::size_t last, double y) {
    const double shift = y - rects[first].top();
    for (std::size_t i = first; i <= last; ++i) {
        const QTextBlock block = document.findBlockByNumber(int(i));
        const QBrush background = block.blockFormat().background();
        if (background.style() != Qt::NoBrush)
            painter.fillRect(rects[i].translated(0, shift), background);
        block.layout()->draw(&painter, QPointF(0, shift));
    }
}

// ---- sections of the body, in their order ----

QString OrNotGiven(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("(not given)") : text;
}

// Who measured what, with which instrument and software.
void ComposeHeader(Composer& compose, const ReportContent& content) {
    const ReportHeader& h = content.header;
    compose.fact(QStringLiteral("Project"), content.projectName.trimmed().isEmpty()
                                                ? QStringLiteral("(no name)")
                                                : content.projectName);
    compose.fact(QStringLiteral("Date and time"),
                 content.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    compose.fact(QStringLiteral("Operator"), OrNotGiven(h.identity.operatorName));
    compose.fact(QStringLiteral("Part"), OrNotGiven(h.identity.part));
    compose.fact(QStringLiteral("Drawing"), OrNotGiven(h.identity.drawing));
    compose.fact(QStringLiteral("Serial number"), OrNotGiven(h.identity.serialNumber));
    QString instrument = OrNotGiven(h.port);
    if (!h.device.isEmpty())
        instrument += QStringLiteral(" (") + h.device + u')';
    instrument += h.controller.isEmpty() ? QStringLiteral(", controller identity not known")
                                         : QStringLiteral(", controller ") + h.controller;
    compose.fact(QStringLiteral("Instrument"), instrument);
    compose.fact(QStringLiteral("Software"), OrNotGiven(h.software));
}

// Where the parameters came from, whether they are applied, and their values
// as the parameter fields show them.
void ComposeCalibration(Composer& compose, const ReportContent& content) {
    const ReportHeader& h = content.header;
    compose.fact(QStringLiteral("Calibration source"), OrNotGiven(h.calibration));
    compose.fact(QStringLiteral("Calibration date"),
                 h.calibrationDate.isValid()
                     ? h.calibrationDate.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                     : QStringLiteral("(not known)"));
    compose.fact(QStringLiteral("Coordinates"),
                 content.calibrated ? QStringLiteral("Calibrated (the parameters below applied)")
                                    : QStringLiteral("Raw (the parameters below not applied)"));
    compose.heading(QStringLiteral("Calibration parameters in force"), 10);
    const CalibrationParameters& p = content.parameters;
    const std::pair<const char*, float> parameters[] = {
        {"alpha x", p.AlphaX},           {"alpha y", p.AlphaY},
        {"alpha z", p.AlphaZ},           {"theta x (degrees)", p.ThetaX},
        {"theta y (degrees)", p.ThetaY}, {"theta z (degrees)", p.ThetaZ}};
    for (const auto& [name, value] : parameters)
        compose.fact(QLatin1String(name), Calibrate::FieldText(value));
}

void ComposeViews(Composer& compose, const ReportContent& content) {
    bool any = false;
    for (std::size_t view = 0; view < content.views.size(); ++view)
        any = any || !content.drawings[view].isEmpty() || !content.views[view].isNull();
    if (!any)
        return;
    compose.heading(QStringLiteral("Views"), 10);
    compose.views(content);
}

void ComposeTables(Composer& compose, const ReportContent& content) {
    if (content.uncertainty)
        compose.text(UncertaintyColumns::Explanation(*content.uncertainty));
    for (std::size_t t = 0; t < content.tables.size(); ++t) {
        const TableKind kind = AllTableKinds[t];
        compose.heading(ResultTables::Title(kind), 10);
        QList<QStringList> rows =
            content.tables[t] ? ResultTables::Rows(*content.tables[t]) : QList<QStringList>();
        QStringList headers = ResultTables::Headers(kind);
        QStringList weak;
        if (content.uncertainty && content.tables[t])
            UncertaintyColumns::Add(kind, *content.tables[t], *content.uncertainty,
                                    UncertaintyColumns::Names::Short, headers, rows, weak);
        if (rows.isEmpty())
            compose.text(QStringLiteral("No entries."));
        else
            compose.table(int(t), headers, rows);
        for (const QString& words : weak)
            compose.text(QStringLiteral("Weak: ") + words);
    }
}

// The tables after the three, those with rows only.
void ComposeMoreTables(Composer& compose, const ReportContent& content) {
    int index = int(content.tables.size());
    for (const ReportTable& table : content.moreTables) {
        if (table.rows.isEmpty())
            continue;
        compose.heading(table.title, 10);
        compose.table(index++, table.headers, table.rows);
    }
}

// The part's verdict on the first page, under the header.
void ComposeInspectionSummary(Composer& compose, const ReportContent& content) {
    const ReportInspection& inspection = content.inspection;
    if (inspection.IsEmpty())
        return;
    compose.fact(QStringLiteral("Part verdict"), inspection.summary);
    compose.fact(QStringLiteral("Coordinate system"), inspection.system);
    compose.text(inspection.rule);
}

void ComposeInspection(Composer& compose, const ReportContent& content) {
    const ReportInspection& inspection = content.inspection;
    if (inspection.IsEmpty())
        return;
    compose.heading(QStringLiteral("Characteristics"), 10);
    compose.text(inspection.rule);
    // The notes, which run long, below the table instead of in a column.
    const auto withoutNote = [](const QStringList& cells) {
        return cells.mid(0, cells.size() - 1);
    };
    QList<QStringList> rows;
    QStringList notes;
    for (const QStringList& row : inspection.rows) {
        rows.append(withoutNote(row));
        if (!row.isEmpty() && !row.last().isEmpty())
            notes.append(row.first() + QStringLiteral(": ") + row.last());
    }
    // After the three tables and those that follow them.
    const int index = int(content.tables.size() + std::size_t(content.moreTables.size()));
    compose.table(index, withoutNote(inspection.headers), rows);
    for (const QString& note : notes)
        compose.text(note);
}

// A line to sign on: name, date and signature, each with room to write.
void ComposeApproval(Composer& compose) {
    const QString blank(18, u'_');
    compose.fact(QStringLiteral("Approval"),
                 QStringLiteral("Name: %1   Date: %1   Signature: %1").arg(blank));
}

// ---- end sections ----

} // namespace

TMeasurementReport::TMeasurementReport(ReportContent content)
    : content_(std::move(content)) {}

QPageLayout TMeasurementReport::PageLayout(const QPageSize& pageSize) {
    return QPageLayout(pageSize, QPageLayout::Portrait,
                       QMarginsF(PageMarginMm, PageMarginMm, PageMarginMm, PageMarginMm),
                       QPageLayout::Millimeter);
}

QString TMeasurementReport::HeaderText() const {
    const QString name = content_.projectName.trimmed();
    return QStringLiteral("TavlinSoft measurement report") +
           (name.isEmpty() ? QString() : QStringLiteral(": ") + name);
}

int TMeasurementReport::Paint(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device))
        return 0;

    // Device pixels; the painter's origin is the top left corner inside the margins.
    const QRectF area(0, 0, device.width(), device.height());
    const QFont headerFont = ReportFont(HeaderFontPt);
    const QFontMetricsF headerMetrics(headerFont, &device);
    const double headerHeight = headerMetrics.height() * 2;
    const QRectF body(0, headerHeight, area.width(), area.height() - 2 * headerHeight);
    // The layout works in pixels at 96 per inch, scaled to the device when drawn.
    const double scale = device.logicalDpiX() / LayoutDpi;
    const double layoutWidth = body.width() / scale;

    // Text measured at 96 pixels per inch whatever the screen, so that a report
    // has the same pages on every machine.
    QImage metrics(1, 1, QImage::Format_RGB32);
    metrics.setDotsPerMeterX(qRound(LayoutDpi / 0.0254));
    metrics.setDotsPerMeterY(qRound(LayoutDpi / 0.0254));
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&metrics);
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(ReportFont(BodyFontPt));
    for (int view = 0; view < int(content_.views.size()); ++view) {
        if (!content_.views[view].isNull())
            document.addResource(QTextDocument::ImageResource, QUrl(ViewUrl(view)),
                                 QVariant(content_.views[view]));
    }

    TViewDrawings drawings(content_.drawings, content_.viewSizes);
    document.documentLayout()->registerHandler(ViewObjectType, &drawings);

    Composer compose(document, layoutWidth);
    compose.heading(QStringLiteral("Measurement report"), 14);
    ComposeHeader(compose, content_);
    ComposeInspectionSummary(compose, content_);
    ComposeCalibration(compose, content_);
    ComposeViews(compose, content_);
    ComposeTables(compose, content_);
    ComposeMoreTables(compose, content_);
    ComposeInspection(compose, content_);
    ComposeApproval(compose);

    const std::vector<BlockInfo> blocks = compose.finish();
    document.setTextWidth(layoutWidth);
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    std::vector<QRectF> rects;
    rects.reserve(blocks.size());
    // One slot for each table's header: the three, those after them, the characteristics.
    std::vector<std::size_t> headers(content_.tables.size() +
                                     std::size_t(content_.moreTables.size()) + 1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const BlockInfo& info = blocks[rects.size()];
        if (info.part == Part::TableHeader)
            headers[info.table] = rects.size();
        rects.push_back(layout.blockBoundingRect(block));
    }
    const std::vector<Page> pages = Paginate(rects, blocks, headers, body.height() / scale);

    const int count = int(pages.size());
    const QString header = HeaderText();
    const QString madeAt = content_.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (int n = 0; n < count; ++n) {
        if (n > 0 && !device.newPage()) {
            painter.end();
            return 0;
        }
        painter.setFont(headerFont);
        painter.setPen(Qt::black);
        const QRectF headerLine(0, 0, area.width(), headerMetrics.height());
        const double madeAtWidth = headerMetrics.horizontalAdvance(madeAt) + headerMetrics.height();
        painter.drawText(headerLine, Qt::AlignRight | Qt::AlignVCenter, madeAt);
        painter.drawText(
            headerLine, Qt::AlignLeft | Qt::AlignVCenter,
            headerMetrics.elidedText(header, Qt::ElideRight, area.width() - madeAtWidth));
        const double rule = headerMetrics.height() * 1.3;
        painter.drawLine(QPointF(0, rule), QPointF(area.width(), rule));
        painter.drawText(
            QRectF(0, area.height() - headerMetrics.height(), area.width(), headerMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter,
            QStringLiteral("Page %1 of %2").arg(n + 1).arg(count));

        painter.save();
        painter.translate(body.topLeft());
        painter.scale(scale, scale);
        const Page& page = pages[n];
        double y = 0;
        if (page.table >= 0) {
            const std::size_t header = headers[page.table];
            DrawBlocks(painter, document, rects, header, header, 0);
            y = rects[header].height();
        }
        DrawBlocks(painter, document, rects, page.first, page.last, y);
        painter.restore();
    }
    return painter.end() ? count : 0;
}

int TMeasurementReport::WritePdf(const QString& path, const QPageSize& pageSize,
                                 QString& error) const {
    const auto failed = [&error, &path](const QString& reason) {
        error = QStringLiteral("The report could not be written to %1: %2.\rChoose a folder "
                               "where you may write files, with room for it.")
                    .arg(QDir::toNativeSeparators(path), reason);
        return 0;
    };
    if (!platform::mayReplace(path))
        return failed(platform::notRegularReason());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setTitle(HeaderText());
        writer.setCreator(QStringLiteral("TavlinSoft"));
        writer.setPageLayout(PageLayout(pageSize));
        // The layout's own resolution: the views' recorded drawings play back
        // with their fonts and lengths as drawn.
        writer.setResolution(int(LayoutDpi));
        pages = Paint(writer);
    }
    if (pages == 0) {
        file.cancelWriting();
        return failed(QStringLiteral("the pages could not be drawn"));
    }
    if (!file.flush() || !file.commit())
        return failed(file.errorString());
    return pages;
}

#include "MeasurementReport.moc"
