/*
 * Carries out the operator's exports of results: a picture of one view, the PDF report (written,
 * then printed if the operator wants), and the tables as CSV. Each export asks through the prompts
 * for a file and a filter, settles the final path and suffix, asks before replacing files already
 * there, then pulls the data from the host and writes it, showing any error through the prompts.
 * Report identities are kept per trimmed project name in identities_, and the operator last typed
 * is offered for projects without one. WriteReport runs AskIdentity before Content, so the report
 * carries what was just typed.
 */
#include "microstage/report/TResultExport.h"

#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/report/IResultHost.h"
#include "microstage/report/MeasurementReport.h"
#include "microstage/report/ResultTables.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <cmath>

namespace {

// One title shared by both CSV prompts, the file dialog and the layout choice.
const QString CsvTitle = QStringLiteral("Export the tables as CSV");

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The name the operator logged in with, as the report's first operator.
QString LoginName() {
    // Tries USER, then USERNAME, then LOGNAME; the first that is not empty after trimming wins,
    // and the home folder's name is used when all three are empty.
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QDir::home().dirName();
}

} // namespace

TResultExport::TResultExport(IResultHost& host, platform::IPrompts& prompts)
    : host_(host)
    , prompts_(prompts) {}

// Label and pattern pairs separated by "|"; index 0 is PNG, 1 SVG, 2 PDF, the same order as
// ByFilter in SaveViewPicture.
QString TResultExport::PictureFilter() {
    return QStringLiteral("PNG picture|*.png|SVG drawing|*.svg|PDF document|*.pdf");
}

// Both entries write .pdf; WriteReport maps index 1 to Letter and every other index to A4.
QString TResultExport::ReportFilter() {
    return QStringLiteral("PDF report, A4 pages|*.pdf|PDF report, Letter pages|*.pdf");
}

QString TResultExport::CsvFilter() {
    return QStringLiteral("CSV, comma separated, decimal point|*.csv|"
                          "CSV, semicolon separated, decimal comma|*.csv|"
                          "CSV, semicolon separated, decimal point|*.csv");
}

// Returns the separator first, then the decimal mark, matching the filter labels; index 0 and any
// index outside 1 and 2 give comma and decimal point.
CsvExport::Format TResultExport::CsvFormat(int filterIndex) {
    switch (filterIndex) {
    case 1:
        return {u';', u','};
    case 2:
        return {u';', u'.'};
    default:
        return {u',', u'.'};
    }
}

// Falls back to the folder alone when the project name is blank or ProjectFile::NameProblem
// objects to it. For a project "Run7" and the tail ".pdf" the start is folder + "/Run7.pdf"; the
// name goes in untrimmed.
QString TResultExport::StartFile(const QString& tail) const {
    const QString folder = host_.Folder();
    const QString name = host_.ProjectName();
    if (name.trimmed().isEmpty() || ProjectFile::NameProblem(name))
        return folder;
    return folder + u'/' + name + tail;
}

bool TResultExport::SaveViewPicture(int view) {
    const QString title = host_.ViewTitle(view);
    const auto choice = prompts_.chooseSaveFileAndFilter(
        QStringLiteral("Save a picture of the %1 view").arg(title),
        StartFile(u' ' + title + ViewPicture::Suffix(PictureFormat::Png)), PictureFilter(), 0);
    if (!choice)
        return false;
    constexpr PictureFormat ByFilter[] = {PictureFormat::Png, PictureFormat::Svg,
                                          PictureFormat::Pdf};
    // A suffix the operator typed outranks the chosen filter; the filter index is clamped to 0..2
    // so it always picks one of the three formats.
    const PictureFormat format = ViewPicture::FormatOf(choice->fileName)
                                     .value_or(ByFilter[qBound(0, choice->filterIndex, 2)]);
    const QString path = ViewPicture::WithSuffix(choice->fileName, format);
    // A path equal to the chosen file name is not asked about here, so the operator is only asked
    // when a suffix had to be added and that file exists.
    if (!MayReplace({path}, choice->fileName))
        return false;

    // SVG and PDF keep scale 1; only PNG asks for a pixel size.
    double scale = 1;
    if (format == PictureFormat::Png) {
        const QSize shown = host_.ViewSize(view);
        QStringList sizes;
        // One choice per entry of PictureScales, each showing the pixel size it gives; scale 1 is
        // marked as the size shown.
        for (double s : PictureScales) {
            const QSize pixels = ViewPicture::PixelSize(shown, s);
            sizes.append(QStringLiteral("%1 x %2 pixels%3")
                             .arg(pixels.width())
                             .arg(pixels.height())
                             .arg(s == 1 ? QStringLiteral(" (as shown)") : QString()));
        }
        const auto chosen = prompts_.chooseItem(
            QStringLiteral("Picture size"),
            QStringLiteral("Size of the picture of the %1 view:").arg(title), sizes, 0);
        if (!chosen)
            return false;
        // The chosen index is clamped into PictureScales, so an out-of-range answer takes the
        // first or last scale.
        scale = PictureScales[qBound(0, *chosen, int(std::size(PictureScales)) - 1)];
    }

    QString error;
    if (host_.SaveViewPicture(view, path, format, scale, error))
        return true;
    prompts_.showError(error);
    return false;
}

// Returns the identity kept for the trimmed project name; otherwise a new one with only the
// operator filled in, from the last operator typed or else the login name.
ReportIdentity TResultExport::Identity() const {
    const auto kept = identities_.constFind(host_.ProjectName().trimmed());
    if (kept != identities_.cend())
        return *kept;
    ReportIdentity identity;
    identity.operatorName = lastOperator_.isEmpty() ? LoginName() : lastOperator_;
    return identity;
}

bool TResultExport::AskIdentity() {
    const ReportIdentity offered = Identity();
    const auto texts = prompts_.askTexts(
        QStringLiteral("Measurement report"),
        QStringLiteral("Who measured, and what. Kept for the reports of this project."),
        {QStringLiteral("Operator:"), QStringLiteral("Part:"), QStringLiteral("Drawing:"),
         QStringLiteral("Serial number:")},
        {offered.operatorName, offered.part, offered.drawing, offered.serialNumber});
    if (!texts)
        return false;
    // Missing answers become empty strings via value(), and every answer is trimmed; empty answers
    // are stored as given.
    const ReportIdentity given{texts->value(0).trimmed(), texts->value(1).trimmed(),
                               texts->value(2).trimmed(), texts->value(3).trimmed()};
    // Keyed by the trimmed name, the same key Identity looks up.
    identities_.insert(host_.ProjectName().trimmed(), given);
    lastOperator_ = given.operatorName;
    return true;
}

// The labels of the views: each recorded point's number at its position.
QList<PointLabel> TResultExport::PointLabels() const {
    // A row becomes a label only when columns 1 to 3 all parse as numbers: a row "3", "1.5",
    // "abc", "0" is passed over.
    QList<PointLabel> labels;
    for (const QStringList& row : ResultTables::Rows(host_.Table(TableKind::Coordinates))) {
        bool x = false, y = false, z = false;
        const PointLabel label{row.value(0), row.value(1).toDouble(&x), row.value(2).toDouble(&y),
                               row.value(3).toDouble(&z)};
        if (x && y && z)
            labels.append(label);
    }
    return labels;
}

// The tables are pointers into the host's own tables, so the content and any report built from it
// must not outlive them.
ReportContent TResultExport::Content() const {
    ReportContent content;
    content.projectName = host_.ProjectName();
    content.madeAt = QDateTime::currentDateTime();
    content.header = host_.ReportFacts();
    // The identity kept in this class replaces whatever ReportFacts put in the header.
    content.header.identity = Identity();
    if (content.header.software.isEmpty())
        content.header.software =
            QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
    content.calibrated = host_.Calibrated();
    content.parameters = host_.Parameters();
    content.inspection = host_.Inspection();
    for (std::size_t t = 0; t < content.tables.size(); ++t)
        content.tables[t] = &host_.Table(AllTableKinds[t]);
    content.uncertainty = host_.ResultUncertainty();
    content.moreTables = host_.MoreTables();
    const QList<PointLabel> labels = PointLabels();
    // The host numbers the views 1 to 4 and the arrays hold them at 0 to 3; a picture is only
    // fetched for a view that has no drawing.
    for (int view = 1; view <= int(content.views.size()); ++view) {
        content.drawings[view - 1] = host_.ViewDrawing(view, labels);
        content.viewSizes[view - 1] = host_.ViewSize(view);
        if (content.drawings[view - 1].isEmpty())
            content.views[view - 1] = host_.ViewPicture(view, ReportViewScale);
    }
    return content;
}

bool TResultExport::WriteReport() {
    // Letter where the locale (the system's unless set) measures the US way, A4 elsewhere.
    const int letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem ? 1 : 0;
    const auto choice =
        prompts_.chooseSaveFileAndFilter(QStringLiteral("Save the measurement report"),
                                         StartFile(QStringLiteral(".pdf")), ReportFilter(), letter);
    if (!choice)
        return false;
    const QString path = ViewPicture::WithSuffix(choice->fileName, PictureFormat::Pdf);
    // Filter index 1 is Letter; anything else is A4.
    const QPageSize pageSize(choice->filterIndex == 1 ? QPageSize::Letter : QPageSize::A4);
    // The identity is only asked for once the replace question is settled; cancelling either step
    // writes nothing.
    if (!MayReplace({path}, choice->fileName) || !AskIdentity())
        return false;

    const TMeasurementReport report(Content());
    QString error;
    if (report.WritePdf(path, pageSize, error) == 0) {
        prompts_.showError(error);
        return false;
    }
    // The report is printed only after the PDF has been written, on the same page size.
    if (prompts_.askYesNo(
            platform::DialogKind::Confirmation,
            QStringLiteral("The report has been written to %1.\rPrint it now?").arg(Native(path))))
        Print(report, pageSize);
    return true;
}

// No prompts: always A4, the serial number given replaces the kept one, and `error` may be null
// when the caller does not want the reason.
bool TResultExport::WriteReportTo(const QString& path, const QString& serial,
                                  QString* error) const {
    ReportContent content = Content();
    content.header.identity.serialNumber = serial;
    const TMeasurementReport report(content);
    QString why;
    if (report.WritePdf(path, QPageSize(QPageSize::A4), why) == 0) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void TResultExport::Print(const TMeasurementReport& report, const QPageSize& pageSize) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.HeaderText());
    printer.setPageLayout(TMeasurementReport::PageLayout(pageSize));
    // Cancelling the printer dialog ends here without a message.
    if (!prompts_.choosePrinter(printer))
        return;
    // The layout's own resolution, as for the PDF file: the views' recorded
    // drawings play back with their fonts and lengths as drawn. The printer
    // still gets vectors and text, so nothing prints coarser.
    printer.setResolution(TMeasurementReport::LayoutResolution);
    // When the output goes to a file its native path names the target in the message, otherwise
    // the printer's name does.
    if (report.Paint(printer) == 0 || printer.printerState() == QPrinter::Error) {
        const QString name = printer.outputFileName().isEmpty() ? printer.printerName()
                                                                : Native(printer.outputFileName());
        prompts_.showError(QStringLiteral("The report could not be printed on %1.\rCheck that the "
                                          "printer is ready, or print the PDF file instead.")
                               .arg(name));
    }
}

// Collects the files that already exist, except the one the operator chose: two of them give
// "a.csv, b.csv already exist.\rDo you want to replace them?", one gives "exists" and "it".
bool TResultExport::MayReplace(const QStringList& paths, const QString& asked) {
    QStringList existing;
    for (const QString& path : paths) {
        if (path != asked && QFileInfo::exists(path))
            existing.append(FileName(path));
    }
    if (existing.isEmpty())
        return true;
    const bool one = existing.size() == 1;
    return prompts_.askYesNo(platform::DialogKind::Warning,
                             QStringLiteral("%1 already exist%2.\rDo you want to replace %3?")
                                 .arg(existing.join(QStringLiteral(", ")),
                                      one ? QStringLiteral("s") : QString(),
                                      one ? QStringLiteral("it") : QStringLiteral("them")));
}

// On failure the codec's message is shown, and the caller gets false.
bool TResultExport::Write(const QString& path, const QStringList& lines) {
    QString error;
    if (TextFileCodec::WriteLines(path, lines, error))
        return true;
    prompts_.showError(error);
    return false;
}

bool TResultExport::ExportCsv() {
    // The semicolon and the decimal comma where the locale writes numbers so.
    const int comma = QLocale().decimalPoint() == QStringLiteral(",") ? 1 : 0;
    const auto choice = prompts_.chooseSaveFileAndFilter(
        CsvTitle, StartFile(QStringLiteral(".csv")), CsvFilter(), comma);
    if (!choice)
        return false;
    const QString path = CsvExport::WithSuffix(choice->fileName);
    const auto layout = prompts_.chooseItem(
        CsvTitle, QStringLiteral("Write the three tables"),
        {QStringLiteral("into this one file, one section per table"),
         QStringLiteral("into one file per table: %1, %2, %3")
             .arg(FileName(CsvExport::TableFilePath(path, TableKind::Coordinates)),
                  FileName(CsvExport::TableFilePath(path, TableKind::Distances)),
                  FileName(CsvExport::TableFilePath(path, TableKind::Angles)))},
        0);
    if (!layout)
        return false;
    const CsvExport::Format format = CsvFormat(choice->filterIndex);
    const auto context = host_.ResultUncertainty();
    // Points into `context`, which lives until the function returns; null makes the tables go out
    // without uncertainties.
    const Uncertainty::TResultContext* uncertainty = context ? &*context : nullptr;
    QStringList paths{path};
    const ReportInspection inspection = host_.Inspection();
    // In the one-file-per-table layout the files checked for replacing are the three table files,
    // plus the inspection file only when there is an inspection.
    if (*layout == 1) {
        paths.clear();
        for (const TableKind kind : AllTableKinds)
            paths.append(CsvExport::TableFilePath(path, kind));
        if (!inspection.IsEmpty())
            paths.append(InspectionExport::CsvFilePath(path));
    }
    if (!MayReplace(paths, choice->fileName))
        return false;
    // The one file holds the project's three tables, then MoreTables, then the inspection lines;
    // the per-table layout writes no MoreTables.
    if (*layout == 0) {
        return Write(path, CsvExport::ProjectLines(host_.ProjectName(),
                                                   {&host_.Table(TableKind::Coordinates),
                                                    &host_.Table(TableKind::Distances),
                                                    &host_.Table(TableKind::Angles)},
                                                   format, uncertainty) +
                               CsvExport::MoreTableLines(host_.MoreTables(), format) +
                               InspectionExport::CsvLines(inspection, format));
    }
    // Stops at the first file that fails; files written before it stay on disk.
    for (const TableKind kind : AllTableKinds) {
        if (!Write(CsvExport::TableFilePath(path, kind),
                   CsvExport::TableLines(kind, host_.Table(kind), format, uncertainty)))
            return false;
    }
    if (!inspection.IsEmpty())
        return Write(InspectionExport::CsvFilePath(path),
                     InspectionExport::CsvLines(inspection, format).mid(2));
    return true;
}
