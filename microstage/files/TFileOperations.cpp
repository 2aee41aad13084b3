#include "microstage/files/TFileOperations.h"

#include "microstage/files/IFileHost.h"
#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TTextTable.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <algorithm>

namespace {

const QString NoProjectName = QStringLiteral("Please enter a project name");

QString TableName(TableKind kind) {
    switch (kind) {
    case TableKind::Coordinates:
        return QStringLiteral("coordinate");
    case TableKind::Distances:
        return QStringLiteral("distance");
    case TableKind::Angles:
        return QStringLiteral("angle");
    }
    return {};
}

} // namespace

TFileOperations::TFileOperations(IFileHost& host, platform::IPrompts& prompts, Folders folders)
    : host_(host)
    , prompts_(prompts)
    , folders_(std::move(folders)) {}

bool TFileOperations::Write(const QString& path, const QStringList& lines) {
    QString error;
    if (TextFileCodec::WriteLines(path, lines, error))
        return true;
    prompts_.showError(error);
    return false;
}

std::optional<QString> TFileOperations::ChooseAndRead(QStringList& lines) {
    const auto path =
        prompts_.chooseOpenFile(QString(), folders_.dialogFolder, folders_.dialogFilter);
    if (!path)
        return std::nullopt;
    QString error;
    if (TextFileCodec::ReadLines(*path, lines, error))
        return path;
    prompts_.showError(error);
    return std::nullopt;
}

bool TFileOperations::SaveTable(TableKind kind) {
    const auto path = prompts_.chooseSaveFile(TableFiles::SaveDialogTitle(kind),
                                              folders_.dialogFolder, folders_.dialogFilter);
    if (!path)
        return false;
    return Write(*path, TableFiles::RowLines(host_.Table(kind)));
}

void TFileOperations::SaveAllTables() {
    for (const TableKind kind : AllTableKinds)
        SaveTable(kind);
}

void TFileOperations::Fill(TableKind kind, const QStringList& rows) {
    TTextTable& table = host_.Table(kind);
    const bool coordinates = kind == TableKind::Coordinates;
    int row = 1;
    for (const QString& line : rows) {
        TableFiles::FillRow(table, row, line);
        if (coordinates) {
            host_.PlotPointFromText(table.Cell(1, row), table.Cell(2, row), table.Cell(3, row));
            host_.SetPointCounter(host_.PointCounter() + 1);
        }
        ++row;
    }
    host_.ScrollToFirstRow(kind);
}

void TFileOperations::ReportLeftOut(int leftOut, int capacity, const QString& what) {
    if (leftOut <= 0)
        return;
    prompts_.showMessage(QStringLiteral("The %1 table holds at most %2 rows: %3 more line%4 of the "
                                        "file %5 not loaded.")
                             .arg(what)
                             .arg(capacity)
                             .arg(leftOut)
                             .arg(leftOut == 1 ? QString() : QStringLiteral("s"))
                             .arg(leftOut == 1 ? QStringLiteral("was") : QStringLiteral("were")));
}

void TFileOperations::LoadTable(TableKind kind) {
    QStringList lines;
    const auto path = ChooseAndRead(lines);
    if (!path)
        return;
    if (kind == TableKind::Coordinates) {
        host_.ClearAllSeries();
        host_.ClearTable(kind);
        host_.SetPointCounter(0);
    } else {
        host_.ClearTable(kind);
    }
    const int capacity = TableFiles::Capacity(host_.Table(kind));
    const int leftOut = std::max<int>(0, lines.size() - capacity);
    lines.resize(lines.size() - leftOut);
    Fill(kind, lines);
    ReportLeftOut(leftOut, capacity, TableName(kind));
}

void TFileOperations::NewProject() {
    host_.SetProjectName(QString());
    host_.ClearAll();
    if (!host_.ProjectNamePresent())
        prompts_.showMessage(NoProjectName);
}

QString TFileOperations::ProjectPath() const {
    return folders_.project + u'/' + host_.ProjectName() + QStringLiteral(".prj");
}

bool TFileOperations::SaveProject() {
    if (!host_.ProjectNamePresent()) {
        prompts_.showMessage(NoProjectName);
        return false;
    }
    if (const auto problem = ProjectFile::NameProblem(host_.ProjectName())) {
        prompts_.showMessage(*problem);
        return false;
    }
    std::array<QStringList, 3> rows;
    for (const TableKind kind : AllTableKinds)
        rows[static_cast<size_t>(kind)] = TableFiles::RowLines(host_.Table(kind));
    return Write(ProjectPath(),
                 ProjectFile::Lines(host_.ProjectName(), host_.MakeTimestampName(), rows));
}

void TFileOperations::LoadProject() {
    QStringList lines;
    const auto path = ChooseAndRead(lines);
    if (!path)
        return;
    if (!ProjectFile::LooksLikeProject(lines)) {
        prompts_.showMessage(QStringLiteral("%1 is not a project file: it must begin with the "
                                            "lines [General] and, on line 4, [Coordinates].")
                                 .arg(QFileInfo(*path).fileName()));
        return;
    }
    std::array<int, 3> capacity{};
    for (const TableKind kind : AllTableKinds)
        capacity[static_cast<size_t>(kind)] = TableFiles::Capacity(host_.Table(kind));
    const ProjectFile::Content content = ProjectFile::Parse(lines, capacity);

    host_.SetPointCounter(0);
    host_.ClearAllSeries();
    for (const TableKind kind : AllTableKinds)
        host_.ClearTable(kind);
    host_.SetProjectName(content.name);
    for (const TableKind kind : AllTableKinds)
        Fill(kind, content.rows[static_cast<size_t>(kind)]);
    for (const TableKind kind : AllTableKinds) {
        const auto s = static_cast<size_t>(kind);
        ReportLeftOut(content.leftOut[s], capacity[s], TableName(kind));
    }
}
