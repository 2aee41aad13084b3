// The table and project files of the main window. The work is done by
// TFileOperations; these handlers only delegate.

#include "microstage/TTavlinForm.h"

#include "microstage/features/FeatureFile.h"
#include "microstage/files/IFileHost.h"
#include "microstage/files/TFileOperations.h"
#include "microstage/inspection/InspectionFile.h"
#include "microstage/measure/TStringGrid.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

// The window as the file operations see it, and the operations themselves.
// Owned by the window; the folders and the dialog filter are read at each
// operation, since start-up prepares them after the controls exist.
class TFormFiles : public QObject, public IFileHost {
public:
    explicit TFormFiles(TTavlinForm* form)
        : QObject(form)
        , form_(*form)
        , operations_(*this, form->Prompts()) {}

    TFileOperations& Operations() {
        // Project files always go into the data folder, even when start-up
        // could not prepare the dialogs (they then start where Qt chooses).
        operations_.SetFolders({form_.StartDirectory + QStringLiteral("/Data"), form_.dataFolder_,
                                form_.dialogFilter_});
        return operations_;
    }

    TTextTable& Table(TableKind kind) override { return form_.Project().Table(kind); }
    void ClearTable(TableKind kind) override {
        switch (kind) {
        case TableKind::Coordinates:
            form_.ClearCoordinateTable();
            break;
        case TableKind::Distances:
            form_.ClearDistanceTable();
            break;
        case TableKind::Angles:
            form_.ClearAngleTable();
            break;
        }
    }
    void ClearAllSeries() override { form_.ClearAllSeries(); }
    // The features refer to the tables, so they go with them.
    void ClearAll() override {
        form_.ClearAll();
        form_.LoadFeatureProjectText({});
        form_.LoadInspectionProjectText({});
        otherAfterEnd_.clear();
    }
    void PlotPointFromText(const QString& x, const QString& y, const QString& z) override {
        form_.PlotPointFromText(x, y, z);
    }
    void ScrollToFirstRow(TableKind kind) override { Grid(kind)->SetTopRow(1); }
    int PointCounter() const override { return form_.Project().PointCounter(); }
    void SetPointCounter(int counter) override { form_.Project().SetPointCounter(counter); }
    QString ProjectName() const override { return form_.Project().Name(); }
    void SetProjectName(const QString& name) override { form_.Project().SetName(name); }
    bool ProjectNamePresent() const override { return form_.ProjectNamePresent(); }
    QString MakeTimestampName() const override { return form_.MakeTimestampName(); }
    // Sections after "[End]" that this program does not know are saved again
    // as they were read.
    QStringList ProjectLinesAfterEnd() const override {
        return form_.FeatureProjectLines() + form_.InspectionProjectLines() + otherAfterEnd_;
    }
    void LoadProjectTextAfterEnd(QStringView text) override {
        otherAfterEnd_ =
            InspectionFile::LinesOutsideSection(FeatureFile::LinesOutsideSection(text));
        form_.LoadFeatureProjectText(text);
        form_.LoadInspectionProjectText(text);
    }

private:
    TStringGrid* Grid(TableKind kind) const {
        switch (kind) {
        case TableKind::Distances:
            return form_.sgDistance;
        case TableKind::Angles:
            return form_.sgAngles;
        case TableKind::Coordinates:
            break;
        }
        return form_.sgData;
    }

    TTavlinForm& form_;
    QStringList otherAfterEnd_;
    TFileOperations operations_;
};

namespace {

// The fixed layout places "Save to File" and "Load from file" where the charts lie
// at run time. They go instead into the strip between the Graph View and
// Actual Position groups and the charts (which start at top 130), one line
// each, side by side: the caption at the left inside the frame, the buttons
// after it.
constexpr int StripHeight = 22;
constexpr int ButtonHeight = 18;

// Lays out one group from `left` with `padding` pixels around each button
// text; returns the group's right edge.
int PlaceInStrip(QGroupBox* group, int left, int top, int padding,
                 std::initializer_list<QPushButton*> buttons) {
    group->setStyleSheet(
        QStringLiteral("QGroupBox { margin: 0px; padding: 0px; border: 1px solid #A0A0A0; }"
                       "QGroupBox::title { subcontrol-origin: border; subcontrol-position: left "
                       "center; padding-left: 4px; }"));
    int x = group->fontMetrics().horizontalAdvance(group->title()) + 12;
    for (QPushButton* button : buttons) {
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + padding;
        button->setGeometry(x, (StripHeight - ButtonHeight) / 2, width, ButtonHeight);
        x += width + 2;
    }
    group->setGeometry(left, top, x + 1, StripHeight);
    return group->geometry().right();
}

} // namespace

void TTavlinForm::CreateFileControls() {
    files_ = new TFormFiles(this);

    // Narrower buttons where the font leaves too little room for the usual ones.
    const int top = gbGraphView->geometry().bottom() + 1;
    const int right = gbActualPosition->geometry().right();
    for (int padding = 14; padding >= 4; padding -= 2) {
        const int saveRight =
            PlaceInStrip(gbSaveToFile, gbGraphView->x(), top, padding,
                         {btnSaveCoordinates, btnSaveDistances, btnSaveAngles, Button1});
        if (PlaceInStrip(gbLoad, saveRight + 6, top, padding,
                         {btnLoadCoordinates, btnLoadDistances, btnLoadAngles, Button3}) <= right)
            break;
    }

    connect(btnClear, &QPushButton::clicked, this, &TTavlinForm::btnClearClick);
    connect(btnNew, &QPushButton::clicked, this, &TTavlinForm::btnNewClick);
    connect(btnLoadAll, &QPushButton::clicked, this, &TTavlinForm::btnLoadAllClick);
    connect(btnSaveAll, &QPushButton::clicked, this, &TTavlinForm::btnSaveAllClick);
    for (QPushButton* save : {btnSave, Button1, Button3})
        connect(save, &QPushButton::clicked, this, &TTavlinForm::btnSaveClick);
    connect(btnSaveCoordinates, &QPushButton::clicked, this, &TTavlinForm::btnSaveCoordinatesClick);
    connect(btnSaveDistances, &QPushButton::clicked, this, &TTavlinForm::btnSaveDistancesClick);
    connect(btnSaveAngles, &QPushButton::clicked, this, &TTavlinForm::btnSaveAnglesClick);
    connect(btnLoadCoordinates, &QPushButton::clicked, this, &TTavlinForm::btnLoadCoordinatesClick);
    connect(btnLoadDistances, &QPushButton::clicked, this, &TTavlinForm::btnLoadDistancesClick);
    connect(btnLoadAngles, &QPushButton::clicked, this, &TTavlinForm::btnLoadAnglesClick);
}

bool TTavlinForm::SaveProject() {
    return files_->Operations().SaveProject();
}

void TTavlinForm::btnClearClick() {
    files_->Operations().ClearAll();
}

void TTavlinForm::btnNewClick() {
    files_->Operations().NewProject();
}

void TTavlinForm::btnLoadAllClick() {
    files_->Operations().LoadProject();
}

void TTavlinForm::btnSaveAllClick() {
    SaveProject();
}

void TTavlinForm::btnSaveClick() {
    files_->Operations().SaveAllTables();
}

void TTavlinForm::btnSaveCoordinatesClick() {
    SaveCoordinateTable();
}

void TTavlinForm::btnSaveDistancesClick() {
    SaveDistanceTable();
}

void TTavlinForm::btnSaveAnglesClick() {
    SaveAngleTable();
}

void TTavlinForm::SaveCoordinateTable() {
    files_->Operations().SaveTable(TableKind::Coordinates);
}

void TTavlinForm::SaveDistanceTable() {
    files_->Operations().SaveTable(TableKind::Distances);
}

void TTavlinForm::SaveAngleTable() {
    files_->Operations().SaveTable(TableKind::Angles);
}

void TTavlinForm::btnLoadCoordinatesClick() {
    files_->Operations().LoadTable(TableKind::Coordinates);
}

void TTavlinForm::btnLoadDistancesClick() {
    files_->Operations().LoadTable(TableKind::Distances);
}

void TTavlinForm::btnLoadAnglesClick() {
    files_->Operations().LoadTable(TableKind::Angles);
}
