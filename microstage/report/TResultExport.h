#pragma once
// What leaves the program besides the table and project files: a picture of a
// view, the measurement report (PDF, then printing if the operator wants it) and
// the tables as spreadsheet files. Asks through platform::IPrompts and works on
// the window through IResultHost, so tests drive it without a window.

#include "microstage/report/CsvExport.h"
#include "microstage/report/ReportHeader.h"

#include "microstage/views/ViewPicture.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class IResultHost;
class QPageSize;
struct ReportContent;
namespace platform {
class IPrompts;
}

class TResultExport {
public:
    TResultExport(IResultHost& host, platform::IPrompts& prompts);

    // The picture scales offered for PNG, 1 being the size shown.
    static constexpr double PictureScales[] = {1, 2, 3, 4};
    // How many pixels each way the report's views have per pixel shown.
    static constexpr double ReportViewScale = 2;

    // Asks for a file (the format by its suffix, or by the filter chosen) and, for
    // PNG, the size; writes a picture of view 1..4. False when cancelled or failed.
    bool SaveViewPicture(int view);

    // Asks for a PDF file (A4 or Letter by the filter chosen) and the report's
    // operator, part, drawing and serial number, writes the report and offers to
    // print it. False when cancelled or failed.
    bool WriteReport();
    // Writes the report (A4) to `path` without asking, with the identity last
    // given and `serial` as the part's serial number: a batch's report for
    // each part. False, with `error` in words, when it could not be written.
    bool WriteReportTo(const QString& path, const QString& serial, QString* error) const;
    // The content of the report as the window stands now, with the operator,
    // part, drawing and serial number last given for this project.
    ReportContent Content() const;

    // The operator, part, drawing and serial number the report of this project
    // offers: those last given for it, else the operator last given (the login
    // name at first) and the rest empty.
    ReportIdentity Identity() const;
    // Asks for them (offering Identity()) and keeps them for this project;
    // false when cancelled.
    bool AskIdentity();

    // Asks for a CSV file (the separator by the filter chosen) and whether the three
    // tables go into that one file or one file each, and writes them. False when
    // cancelled or failed.
    bool ExportCsv();

    // The filters of the dialogs, "description|pattern" pairs.
    static QString PictureFilter();
    static QString ReportFilter();
    static QString CsvFilter();
    // The CSV formats in the order of CsvFilter.
    static CsvExport::Format CsvFormat(int filterIndex);

private:
    // The folder of the dialogs with a file named after the project in it, when the
    // project name can name a file.
    QString StartFile(const QString& suffix) const;
    void Print(const class TMeasurementReport& report, const QPageSize& pageSize);
    QList<PointLabel> PointLabels() const;
    bool Write(const QString& path, const QStringList& lines);
    // Whether the files may be written: those of `paths` that exist, besides
    // `asked` (the file dialog has asked about that one), after one question.
    bool MayReplace(const QStringList& paths, const QString& asked);

    IResultHost& host_;
    platform::IPrompts& prompts_;
    // What was given, by project name, for as long as the program runs; the
    // project file stays as it is.
    QHash<QString, ReportIdentity> identities_;
    QString lastOperator_;
};
